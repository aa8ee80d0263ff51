// The check build (VEXIL_CHECK_CACHES): a cache whose answer differs from
// the data it stands for ends the process with what differed.
#include "runtime_fixture.h"

#include "core/internal.hpp"

#include <vector>

namespace runtime_test {
namespace {

class CacheCheckTest : public RuntimeTest {};

TEST_F(CacheCheckTest, AStaleAnswerAbortsWithWhatDiffered) {
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    Probe *x = new_probe();
    ASSERT_NE(orn::rt::state_of(x), nullptr);
    orn::rt::LiveCacheSlot &slot = orn::rt::g_live_cache[orn::rt::live_cache_slot(x)];
    ASSERT_EQ(slot.object, x);
    EXPECT_DEATH(
        {
            slot.state = reinterpret_cast<orn::rt::ObjectState *>(&slot); // another state than the table's
            orn::rt::state_of(x);
        },
        "cache check: live objects: .* is cached with state .*, the table has");
    freeobject(x);
}

void count_int(Probe *x, orn_long) {
    x->user = reinterpret_cast<void *>(reinterpret_cast<intptr_t>(x->user) + 1);
}

TEST_F(CacheCheckTest, AStaleRouteOfAClassAborts) {
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    orn_class *c = class_new("counter", nullptr, nullptr, sizeof(Probe), nullptr, 0);
    class_addmethod(c, orn_method_cast(&count_int), "int", ORN_ARG_LONG, 0);
    auto *x = static_cast<Probe *>(object_alloc(c));
    x->user = nullptr;
    orn_atom a = long_atom(1);
    object_method_typed(x, common_symbols_gettable()->s_int, 1, &a, nullptr);
    ASSERT_EQ(x->user, reinterpret_cast<void *>(1));
    ASSERT_EQ(c->route_sel, common_symbols_gettable()->s_int) << "the class keeps the route";
    EXPECT_DEATH(
        {
            c->route.code = ORN_ARG_FLOAT; // another route than the methods give
            object_method_typed(x, common_symbols_gettable()->s_int, 1, &a, nullptr);
        },
        "cache check: class routes: class 'counter' kept another routine for 'int'");
    freeobject(x);
}

// Objects notified in turn, more than the table of recent group plans
// holds, each keep their own; one made stale is caught at its next use.
TEST_F(CacheCheckTest, AStaleGroupPlanKeptByItsObjectAborts) {
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    Probe *a = new_probe(), *b = new_probe(), *other = new_probe();
    std::vector<Probe *> servers;
    for (int i = 0; i < 64; ++i) {
        Probe *s = new_probe();
        object_attach_byptr(a, s);
        object_attach_byptr(b, s);
        servers.push_back(s);
    }
    orn_symbol *msg = gensym("changed");
    for (Probe *s : servers)
        object_notify(s, msg, nullptr);
    for (Probe *s : servers) {
        orn::rt::ObjectRest *rest = orn::rt::state_of(s)->rest_if_made();
        ASSERT_TRUE(rest && rest->group_plan) << "each server keeps the plan of its notification";
        ASSERT_EQ(rest->group_plan->n, 2u);
    }
    EXPECT_DEATH(
        {
            for (Probe *s : servers) // another client than the lists give
                orn::rt::state_of(s)->rest_if_made()->group_plan->d[0].client = &other->ob;
            for (Probe *s : servers)
                object_notify(s, msg, nullptr);
        },
        "cache check: notification group plan: .* delivery 0 planned to .*, now to");
    for (Probe *s : servers)
        freeobject(s);
    freeobject(a);
    freeobject(b);
    freeobject(other);
}

} // namespace
} // namespace runtime_test
