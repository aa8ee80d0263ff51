// The check build (VEXIL_CHECK_CACHES): a cache whose answer differs from
// the data it stands for ends the process with what differed.
#include "runtime_fixture.h"

#include "core/internal.hpp"

#include "patchers/patchers.hpp"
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
    // A caller that puts an object into the cache with a state it kept: a
    // state that is not the table's stops the process there.
    orn::rt::remember_live(x, orn::rt::state_of(x));
    EXPECT_DEATH(orn::rt::remember_live(x, reinterpret_cast<orn::rt::ObjectState *>(&slot)),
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

// A "getvalueof" and "setvalueof" that count their calls in the probe's user
// field (getvalueof: +1, setvalueof: +100).
void *count_getvalueof(Probe *x, long *argc, orn_atom **argv) {
    x->user = reinterpret_cast<void *>(reinterpret_cast<intptr_t>(x->user) + 1);
    *argc = 0;
    *argv = nullptr;
    return nullptr;
}
void *count_setvalueof(Probe *x, long, orn_atom *) {
    x->user = reinterpret_cast<void *>(reinterpret_cast<intptr_t>(x->user) + 100);
    return nullptr;
}
intptr_t calls_of(const Probe *x) { return reinterpret_cast<intptr_t>(x->user); }

class CacheCheckValueMethodsTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        c = class_new("valued", nullptr, nullptr, sizeof(Probe), nullptr, 0);
        class_addmethod(c, orn_method_cast(&count_getvalueof), "getvalueof", ORN_ARG_CODE, 0);
        x = static_cast<Probe *>(object_alloc(c));
        x->user = nullptr;
    }
    void TearDown() override {
        freeobject(x);
        RuntimeTest::TearDown();
    }
    orn_class *c = nullptr;
    Probe *x = nullptr;
};

// The class keeps its value methods for the epoch: a method added later is
// followed at once.
TEST_F(CacheCheckValueMethodsTest, AValueMethodAddedLaterIsFollowed) {
    long n = 0;
    orn_atom *atoms = nullptr;
    orn_atom one = long_atom(1);
    EXPECT_EQ(object_getvalueof(x, &n, &atoms), ORN_ERR_NONE);
    EXPECT_EQ(object_setvalueof(x, 1, &one), ORN_ERR_GENERIC) << "no setvalueof yet";
    EXPECT_EQ(calls_of(x), 1);
    class_addmethod(c, orn_method_cast(&count_setvalueof), "setvalueof", ORN_ARG_CODE, 0);
    EXPECT_EQ(object_setvalueof(x, 1, &one), ORN_ERR_NONE);
    EXPECT_EQ(object_getvalueof(x, &n, &atoms), ORN_ERR_NONE);
    EXPECT_EQ(calls_of(x), 102);
}

TEST_F(CacheCheckValueMethodsTest, AStaleValueMethodOfAClassAborts) {
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    long n = 0;
    orn_atom *atoms = nullptr;
    ASSERT_EQ(object_getvalueof(x, &n, &atoms), ORN_ERR_NONE);
    ASSERT_NE(c->value_stamp, 0u) << "the class keeps its value methods";
    EXPECT_DEATH(
        {
            c->setvalueof = orn_method_cast(&count_setvalueof); // a method the class does not have
            object_getvalueof(x, &n, &atoms);
        },
        "cache check: value methods: class 'valued' kept another routine for 'setvalueof'");
}

// A box asked for once is marked live until an object is freed: asking again
// after a free asks the table of live objects.
TEST_F(CacheCheckTest, AMarkedBoxIsAskedAgainAfterAFree) {
    void *patcher = orn::patcher_new();
    void *box = orn::patcher_newbox(patcher, "number");
    ASSERT_NE(box, nullptr);
    void *object = jbox_get_object(box);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(orn::rt::box_mark_of(box).box, box) << "the box is marked";
    EXPECT_EQ(jbox_get_object(box), object);
    orn::box_free(box);
    EXPECT_EQ(jbox_get_object(box), nullptr) << "a freed box is no box";
    orn::patcher_free(patcher);
}

// A mark names the box's object too: the object freed on its own (the box
// stays), the box is asked for its object again and answers none.
TEST_F(CacheCheckTest, AMarkedBoxWhoseObjectIsFreedAnswersNone) {
    void *patcher = orn::patcher_new();
    void *box = orn::patcher_newbox(patcher, "print out");
    ASSERT_NE(box, nullptr);
    void *object = jbox_get_object(box);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object, box) << "a print box holds an object of its own";
    EXPECT_EQ(orn::rt::box_mark_of(box).box, box) << "the box is marked";
    EXPECT_EQ(orn::box_send(box, gensym("bang"), 0, nullptr), ORN_ERR_NONE);
    object_free(object);
    EXPECT_EQ(jbox_get_object(box), nullptr) << "the box holds no object now";
    EXPECT_EQ(orn::box_send(box, gensym("bang"), 0, nullptr), ORN_ERR_GENERIC);
    orn::patcher_free(patcher);
}

TEST_F(CacheCheckTest, AStaleBoxMarkAborts) {
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    void *patcher = orn::patcher_new();
    void *box = orn::patcher_newbox(patcher, "number");
    ASSERT_NE(jbox_get_object(box), nullptr);
    Probe *x = new_probe();
    EXPECT_DEATH(
        {
            orn::rt::BoxMark &mark = orn::rt::box_mark_of(x);
            mark.box = x; // a live object, but no box
            jbox_get_object(x);
        },
        "cache check: box marks: .* is marked as a live box but is none");
    EXPECT_DEATH(
        {
            orn::rt::box_mark_of(box).object = x; // another object than the box holds
            jbox_get_object(box);
        },
        "cache check: box marks: .* is marked holding .* but holds");
    freeobject(x);
    orn::patcher_free(patcher);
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
