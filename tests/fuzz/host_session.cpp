/*
 * Brackets each fuzz input between a reset and a memory count on one shared host. The constructor
 * starts the host if none runs, resets it and records the live bytes; the decoder then reports
 * faults, patchers and owned objects to the session. finish() releases what was noted, resets
 * again and compares the bytes. The file-level host_running flag carries over from session to
 * session, so a fault in one input makes the next constructor start the host anew.
 */
#include "host_session.h"

#include "support/contract_break.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vexil_fuzz {
namespace {

// The host of the process: started on first use and after an input that
// left it in doubt.
bool host_running = false;

void start_host() {
    orn::runtime_init();
    orn::console_set_echo(false);
    host_running = orn::load_module(VEXIL_MODULE_PATH);
}

void reset_host_state() {
    // The names the host makes for unnamed objects count from the start
    // again, as in a host of its own.
    orn::symbols_restart_unique();
    orn::parameters_set_initialize_at_once(true);
    orn::parameters_set_in_Dovu(false);
    orn::parameters_set_in_orntilde(false);
    orn::console_clear();
    orn::print_log_clear();
    orn::storage_log_clear();
    orn::parameter_log_clear();
}

// The table the instances of a patcher share, named as they name it.
void release_exclusion_table(void *patcher) {
    // The pointer serves only as a number for the name, so a patcher already freed is fine here:
    // address 0x1A2B gives "__exclude_1A2B". Ten characters, at most 16 hex digits and the
    // terminator fit in 64.
    char text[64];
    std::snprintf(text, sizeof text, "__exclude_%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(patcher)));
    void *table = object_findregistered(gensym("nobox"), gensym(text));
    if (!table) return;
    object_unregister(table);
    hashtab_chuck(static_cast<orn_hashtab *>(table));
}

} // namespace

HostSession::HostSession() {
    if (!host_running) start_host();
    if (!host_running) fail("the module did not load");
    reset_host_state();
    // Counted after the reset, as in finish(), so that both counts are taken with the logs
    // cleared.
    bytes_before_ = orn::memory_counters().bytes_live;
}

HostSession::~HostSession() {
    if (!finished_) finish();
}

void HostSession::fail(const std::string &what) {
    if (fault_.empty()) fault_ = what;
}

void HostSession::check_console() {
    for (const orn::ConsoleLine &line : orn::console_lines())
        if (vexil_test::is_contract_break(line)) fail("contract break: " + line.text);
    orn::console_clear();
}

void HostSession::own(void *object) {
    // An object listed twice would be freed on its first entry and reported as freed by another on
    // its second.
    if (std::find(owned_.begin(), owned_.end(), object) == owned_.end()) owned_.push_back(object);
}

void HostSession::note_patchers(const std::vector<void *> &patchers) {
    for (void *patcher : patchers)
        if (std::find(patchers_.begin(), patchers_.end(), patcher) == patchers_.end())
            patchers_.push_back(patcher);
}

std::string HostSession::finish() {
    finished_ = true;
    run_queues();
    for (void *patcher : patchers_)
        release_exclusion_table(patcher);
    for (void *object : owned_) {
        if (!orn::object_is_live(object))
            fail("an object the input owned was freed by another");
        else
            object_free(object);
    }
    // Work queued by the frees above must run before the console check and the count, or its
    // effects would be missed.
    run_queues();
    check_console();
    reset_host_state();
    // With 1000 bytes before and 1048 now, 48 are reported; a negative difference is a fault too.
    int64_t left = orn::memory_counters().bytes_live - bytes_before_;
    if (left != 0) fail("host memory left at the end of the input: " + std::to_string(left) + " bytes");
    if (!fault_.empty()) {
        // The next input starts from a fresh host.
        orn::runtime_shutdown();
        host_running = false;
    }
    return fault_;
}

void end_fuzz_host() {
    if (host_running) orn::runtime_shutdown();
    host_running = false;
}

void run_queues() { orn::service_queues(2000); }

bool tracing() {
    // Read once per process; even an empty value turns tracing on.
    static const bool on = std::getenv("VEXIL_FUZZ_TRACE") != nullptr;
    return on;
}

void trace_detail(const std::string &detail) {
    if (tracing()) std::fprintf(stderr, "fuzz:   %s\n", detail.c_str());
}

void trace(const char *action) {
    if (tracing())
        std::fprintf(stderr, "fuzz: %s (host memory %lld)\n", action,
                     static_cast<long long>(orn::memory_counters().bytes_live));
}

} // namespace vexil_fuzz
