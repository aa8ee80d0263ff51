// The host's life: runtime_init, runtime_shutdown and service_queues.
//
// Shutdown order: quit tasks; the host's subsystems (patchers and what lives
// in them), last registered first; every object still alive, newest first;
// then queues, event contexts, registries and classes are forgotten.
// Symbols stay: they live as long as the process.
#include "classdef/classdef.hpp"
#include "console/console.hpp"
#include "core/core.hpp"
#include "eventcontext/eventcontext.hpp"
#include "loader/loader.hpp"
#include "objects/objects.hpp"
#include "scheduler/scheduler.hpp"
#include "symbols/symbols.hpp"

namespace orn::rt {
void registry_reset();
namespace {

bool initialized = false;

// Frees what is left: objects nothing else frees, newest first, then
// anything still tracked (owned objects whose owner is gone).
void free_remaining_objects() {
    for (int pass = 0; pass < 8 && live_count() > 0; ++pass) {
        std::vector<orn_object *> roots = root_objects();
        if (roots.empty()) break;
        std::vector<std::pair<orn_object *, uint64_t>> order;
        for (orn_object *x : roots)
            order.emplace_back(x, serial_of(x));
        for (auto &[x, serial] : order)
            if (still_live(x, serial)) freeobject(x);
    }
}

} // namespace
} // namespace orn::rt

namespace orn {

ORN_API void runtime_init() {
    using namespace orn::rt;
    if (initialized) return;
    initialized = true;
    console_reset();
    cs();
    hs();
    for (const Subsystem &s : subsystems())
        if (s.init) s.init();
}

ORN_API void runtime_shutdown() {
    using namespace orn::rt;
    if (!initialized) return;
    scheduler_run_quit_tasks();
    const auto &subs = subsystems();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (it->shutdown) it->shutdown();
    free_remaining_objects();
    scheduler_reset();
    eventcontext_reset();
    creation_context_reset();
    registry_reset();
    classes_forget();
    // Objects owned by a class (its attributes) went with the classes.
    free_remaining_objects();
    for_each_symbol([](orn_symbol *s) { s->s_thing = nullptr; });
    loader_reset();
    initialized = false;
}

ORN_API long service_queues(long max_runs) { return orn::rt::scheduler_service(max_runs); }

ORN_API void symbols_restart_unique() { orn::rt::restart_unique_names(); }

} // namespace orn
