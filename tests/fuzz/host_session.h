// One fuzz input's host: a fresh host with the module loaded, console echo
// off, and at the end a shutdown after which nothing of the input is left.
// A fault that does not crash is reported as a text: a contract break the
// host's boundary check caught, host memory still live after shutdown, or a
// broken property a decoder checks.
#pragma once

#include <orn/runtime.h>

#include <string>

namespace vexil_fuzz {

class HostSession {
public:
    HostSession();
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    // Starts the host again (the module loaded anew), as a restart does.
    void restart();
    // Notes a fault; the first one is kept.
    void fail(const std::string &what);
    // Contract breaks found in the console since the last check become a fault.
    void check_console();
    // Shuts the host down and checks that no host memory is left. Returns the
    // first fault, or "" when there was none.
    std::string finish();

private:
    void start();
    void stop();
    std::string fault_;
    int64_t bytes_before_ = 0;
    bool running_ = false;
};

// Runs queued work, bounded so that work that keeps setting itself again ends.
void run_queues();

} // namespace vexil_fuzz
