// The exclusion table: one per patcher, shared by its instances, entries
// added and removed by box name, released when the host quits.
#include "naming_fixture.h"

#include <cstdio>

namespace vexil_test {
namespace {

std::string key_text(void *patcher) {
    char text[64];
    std::snprintf(text, sizeof text, "__exclude_%llX", static_cast<unsigned long long>(uintptr_t(patcher)));
    return text;
}

void *table_of(void *patcher) {
    return object_findregistered(gensym("nobox"), gensym(key_text(patcher).c_str()));
}

// Quit tasks of the tests, run after those installed before them. The first
// checks that the table is gone and registers a marker table under its key;
// the second checks that no later quit task released the marker (so no
// second release was installed for the table), then removes it.
struct QuitProbe {
    void *patcher = nullptr;
    bool released = false;
    bool marker_kept = false;
    void *marker = nullptr;
};
QuitProbe probe;

void probe_first(void *) {
    probe.released = table_of(probe.patcher) == nullptr;
    probe.marker = hashtab_new(0);
    object_register(gensym("nobox"), gensym(key_text(probe.patcher).c_str()), probe.marker);
}

void probe_second(void *) {
    probe.marker_kept = table_of(probe.patcher) == probe.marker;
    if (probe.marker_kept) {
        object_unregister(probe.marker);
        hashtab_chuck(static_cast<orn_hashtab *>(probe.marker));
    }
}

class ExcludeTest : public NamingTest {
  protected:
    // A record of an instance in patcher, as far as the table uses it.
    static vexil_object record(void *patcher) {
        vexil_object x{};
        x.patcher = patcher;
        return x;
    }
    static void *holder(orn_symbol *key, const char *name) {
        auto *t = static_cast<orn_hashtab *>(object_findregistered(gensym("nobox"), key));
        void *v = nullptr;
        if (!t || hashtab_lookup(t, gensym(name), &v) != ORN_ERR_NONE) return nullptr;
        return v;
    }
};

TEST_F(ExcludeTest, KeyIsFormedFromThePatcher) {
    vexil_object x = record(top);
    vexil_exclude_open(&x);
    ASSERT_TRUE(x.exclude_key);
    EXPECT_EQ(std::string(x.exclude_key->s_name), key_text(top));
    EXPECT_TRUE(table_of(top));
}

TEST_F(ExcludeTest, AddAndRemoveByBoxName) {
    vexil_object a = record(top), b = record(top);
    vexil_exclude_open(&a);
    vexil_exclude_open(&b);
    enum Op { Add, Remove };
    struct Step {
        const char *name;
        Op op;
        vexil_object *who;
        const char *boxname;
        long result;
        vexil_object *holder_after; // of boxname
    };
    const Step steps[] = {
        {"a adds foo", Add, &a, "foo", 0, &a},
        {"b takes foo over", Add, &b, "foo", 0, &b},
        {"a cannot remove b's entry", Remove, &a, "foo", -1, &b},
        {"b removes its entry", Remove, &b, "foo", 0, nullptr},
        {"nothing left to remove", Remove, &b, "foo", -1, nullptr},
        {"a adds bar", Add, &a, "bar", 0, &a},
        {"a adds bar again", Add, &a, "bar", 0, &a},
        {"a removes bar", Remove, &a, "bar", 0, nullptr},
        {"no entry without a name", Add, &a, "", -1, nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        orn_symbol *boxname = gensym(s.boxname);
        long r = s.op == Add ? vexil_exclude_add(a.exclude_key, boxname, s.who)
                             : vexil_exclude_remove(a.exclude_key, boxname, s.who);
        EXPECT_EQ(r, s.result);
        EXPECT_EQ(holder(a.exclude_key, s.boxname), s.holder_after);
    }
}

TEST_F(ExcludeTest, WithoutATableNothingIsAddedOrRemoved) {
    vexil_object x = record(top);
    orn_symbol *unopened = gensym(key_text(top).c_str());
    EXPECT_EQ(vexil_exclude_add(unopened, gensym("foo"), &x), -1);
    EXPECT_EQ(vexil_exclude_remove(unopened, gensym("foo"), &x), -1);
    EXPECT_EQ(vexil_exclude_add(nullptr, gensym("foo"), &x), -1);
    EXPECT_EQ(vexil_exclude_remove(nullptr, gensym("foo"), &x), -1);
}

TEST_F(ExcludeTest, ReleaseUnregistersAndFreesTheTable) {
    vexil_object x = record(top);
    vexil_exclude_open(&x);
    vexil_exclude_add(x.exclude_key, gensym("foo"), &x);
    void *table = table_of(top);
    ASSERT_TRUE(table);
    vexil_exclude_release(top);
    EXPECT_FALSE(table_of(top));
    EXPECT_FALSE(orn::object_is_live(table));
    vexil_exclude_release(top); // nothing registered any more: nothing happens
    EXPECT_FALSE(table_of(top));
}

// Instances of the module: the table opened at load.
TEST_F(ExcludeTest, InstancesOfOnePatcherShareOneTableAndOneQuitTask) {
    probe = QuitProbe{};
    probe.patcher = top;
    vexil_object *a = vexil_of(make_box(top, "vexil a"));
    ASSERT_TRUE(a);
    quittask_install(orn_method_cast(probe_first), nullptr);
    vexil_object *b = vexil_of(make_box(top, "vexil b"));
    ASSERT_TRUE(b);
    quittask_install(orn_method_cast(probe_second), nullptr);

    ASSERT_TRUE(a->exclude_key);
    EXPECT_EQ(a->exclude_key, b->exclude_key);
    EXPECT_EQ(std::string(a->exclude_key->s_name), key_text(top));
    EXPECT_TRUE(table_of(top));

    orn::runtime_shutdown();
    EXPECT_TRUE(probe.released);
    EXPECT_TRUE(probe.marker_kept);
}

TEST_F(ExcludeTest, InstancesOfDifferentPatchersUseDifferentTables) {
    void *sub = orn::box_subpatcher(make_box(top, "patcher sub"));
    void *other = fresh_patcher();
    vexil_object *xs[] = {vexil_of(make_box(top, "vexil a")), vexil_of(make_box(sub, "vexil b")),
                          vexil_of(make_box(other, "vexil c"))};
    for (vexil_object *x : xs) {
        ASSERT_TRUE(x);
        EXPECT_EQ(std::string(x->exclude_key->s_name), key_text(x->patcher));
        EXPECT_TRUE(table_of(x->patcher));
    }
    EXPECT_NE(xs[0]->exclude_key, xs[1]->exclude_key);
    EXPECT_NE(xs[0]->exclude_key, xs[2]->exclude_key);
    EXPECT_NE(xs[1]->exclude_key, xs[2]->exclude_key);
}

// Bound instances enter their target box; the last one to attach holds it,
// and the entry goes with the box.
TEST_F(ExcludeTest, BindingEntersTheTargetBox) {
    void *target = make_box(top, "number", "target");
    vexil_object *a = vexil_of(make_box(top, "vexil a target"));
    ASSERT_TRUE(a);
    EXPECT_EQ(holder(a->exclude_key, "target"), a);
    vexil_object *b = vexil_of(make_box(top, "vexil b target"));
    ASSERT_TRUE(b);
    EXPECT_EQ(holder(a->exclude_key, "target"), b);

    orn::box_free(target);
    EXPECT_EQ(holder(a->exclude_key, "target"), nullptr);
    orn::service_queues();
}

} // namespace
} // namespace vexil_test
