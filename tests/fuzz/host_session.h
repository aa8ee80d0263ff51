// One fuzz input's host. The host is started once per process, with the
// module loaded and the console echo off, and every input starts from the
// same state: settings back to their defaults, logs empty, the generated
// names counting from the start. What an input makes it frees again: at the
// end no object of the input is alive and no host memory is left.
//
// A fault that does not crash is reported as a text: a contract break the
// host's boundary check caught, host memory still live at the end, an object
// the input owns freed by someone else, or a broken property a decoder checks.
#pragma once

#include <orn/runtime.h>

#include <string>
#include <vector>

namespace vexil_fuzz {

class HostSession {
  public:
    HostSession();
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    // Notes a fault; the first one is kept.
    void fail(const std::string &what);
    // Contract breaks found in the console since the last check become a fault.
    void check_console();
    // Notes the patchers that exist now: the exclusion tables instances opened
    // for them are released at the end, as a quit would release them.
    void note_patchers(const std::vector<void *> &patchers);
    // Objects the input made and owns (dictionaries, atom arrays, strings,
    // parameter hubs, which their patchers leave behind): still alive at the
    // end, then freed.
    void own(void *object);
    // Ends the input: runs what is queued, frees the owned objects, checks
    // that no host memory is left. Returns the first fault, or "" when there
    // was none. Every patcher must have been freed before.
    std::string finish();

  private:
    std::string fault_;
    int64_t bytes_before_ = 0;
    std::vector<void *> patchers_;
    std::vector<void *> owned_;
    bool finished_ = false;
};

// Shuts down the process's host, when one runs: at the end of a program that
// ran inputs, so that nothing of them is left when the program ends.
void end_fuzz_host();

// Runs queued work, bounded so that work that keeps setting itself again ends.
void run_queues();

// With VEXIL_FUZZ_TRACE set, each decoded action is printed to standard
// error, to follow what a crashing input does.
bool tracing();
void trace(const char *action);
// A detail of the action being decoded, printed the same way. Its text is
// worth building only while tracing.
void trace_detail(const std::string &detail);

} // namespace vexil_fuzz
