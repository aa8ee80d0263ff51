#include "host_session.h"

#include <cctype>

namespace vexil_fuzz {
namespace {

// A console error that the host's boundary check printed: "<call>: <what>",
// tied to no object, where call is a host call. Host calls have an underscore
// in their names, but for the few listed; box texts that name no class
// ("foo_bar: no such object") are the user's mistakes, not contract breaks.
bool is_contract_break(const orn::ConsoleLine &line) {
    if (line.kind != orn::ConsoleKind::Error || line.object) return false;
    const std::string &t = line.text;
    size_t colon = t.find(": ");
    if (colon == std::string::npos || colon == 0) return false;
    std::string call = t.substr(0, colon);
    for (char c : call)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    static const char *const user_errors[] = {": no such object", ": could not be made"};
    for (const char *tail : user_errors) {
        std::string s(tail);
        if (t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0) return false;
    }
    return call.find('_') != std::string::npos || call == "freeobject" || call == "zgetfn" || call == "gensym";
}

} // namespace

HostSession::HostSession() { start(); }

HostSession::~HostSession() {
    if (running_) orn::runtime_shutdown();
}

void HostSession::start() {
    bytes_before_ = orn::memory_counters().bytes_live;
    orn::runtime_init();
    orn::console_set_echo(false);
    running_ = true;
    if (!orn::load_module(VEXIL_MODULE_PATH)) fail("the module did not load");
    orn::console_clear();
}

void HostSession::stop() {
    check_console();
    orn::runtime_shutdown();
    running_ = false;
    int64_t left = orn::memory_counters().bytes_live - bytes_before_;
    if (left != 0) fail("host memory left after shutdown: " + std::to_string(left) + " bytes");
}

void HostSession::restart() {
    stop();
    start();
}

void HostSession::fail(const std::string &what) {
    if (fault_.empty()) fault_ = what;
}

void HostSession::check_console() {
    for (const orn::ConsoleLine &line : orn::console_lines())
        if (is_contract_break(line)) fail("contract break: " + line.text);
    orn::console_clear();
}

std::string HostSession::finish() {
    if (running_) stop();
    return fault_;
}

void run_queues() { orn::service_queues(2000); }

} // namespace vexil_fuzz
