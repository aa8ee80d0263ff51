// The notification plans of runtime/notify/notify.cpp, which the write of an
// attribute whose owner alone hears it (object_attr_setvalueof_alone) asks
// inline.
#pragma once

#include "core/internal.hpp"

#include <cstdint>

namespace orn::rt {

// Whom a recent notification of an object reached: its one client (none: it
// reached nobody), the client's notification routine (none: it has none) and
// the sender named to it. A notification to a few clients keeps a group plan
// instead (notify.cpp), one to more keeps none.
// The answer depends on the client lists, the attribute's owner, the boxes
// holding the object and its owner, the liveness of these and the client
// class's methods: a plan holds while the cache epoch is what it was when the
// plan was made (its stamp). An object that matches a plan is live, as
// nothing was freed since. A plan fills one line, found by a shift.
struct alignas(64) Plan {
    const void *object;
    uint64_t stamp;
    orn_method fn;
    orn_object *client;
    orn_object *sender;
    orn_symbol *sender_name;
};
inline constexpr size_t kPlanSlots = 64;
extern Plan g_plans[kPlanSlots] __attribute__((visibility("hidden")));

// Calls a client's notification routine (a code-9 method of four arguments).
inline void deliver_to(orn_method fn, orn_object *client, orn_object *sender, orn_symbol *sender_name,
                       orn_symbol *msg, void *data) {
    using Notify = void *(*)(void *, void *, void *, void *, void *);
    fn_cast<Notify>(fn)(client, sender_name, msg, sender, data);
}

inline Plan &plan_slot(const void *x) {
    auto a = reinterpret_cast<uintptr_t>(x);
    return g_plans[((a >> 4) ^ (a >> 10)) & (kPlanSlots - 1)];
}

// The check build: the plan p of x against x's reach worked out again.
void check_plan(const Plan &p, void *x);

// notify_unless_only without a plan of x that holds.
bool notify_unless_only_unplanned(void *x, orn_symbol *msg, void *data, const void *client,
                                  const void *sender, orn_method routine);

// object_notify(x, msg, data), except when its one delivery alone would be to
// client, through routine, naming sender: that one is not made, and the
// answer is true. A plan that holds answers inline.
inline bool notify_unless_only(void *x, orn_symbol *msg, void *data, const void *client, const void *sender,
                               orn_method routine) {
    Plan &p = plan_slot(x);
    if (p.object != x || p.stamp != cache_epoch())
        return notify_unless_only_unplanned(x, msg, data, client, sender, routine);
    if constexpr (kCheckCaches) check_plan(p, x);
    if (p.client == client && p.sender == sender && p.fn == routine) return true;
    if (p.fn) deliver_to(p.fn, p.client, p.sender, p.sender_name, msg, data);
    return false;
}

} // namespace orn::rt
