// Creation, `load` and free of an instance.
#include "support/core_helpers.h"

#include <cstring>

namespace vexil_test {
namespace {

class LifecycleTest : public HostTest {
  protected:
    // A vexil made inside a patcher load: its `load` waits for the patcher.
    Probe made_while_loading(const std::string &text) {
        eventcontext_begin(8, 0, 0, top);
        Probe p = make_probe(top, text);
        eventcontext_end();
        return p;
    }
    static void load(vexil_object *x) { object_method_imp(x, gensym("load"), 0, nullptr); }
    static bool is_generated(orn_symbol *s) {
        const char *t = s->s_name;
        if (t[0] != 'u' || std::strlen(t) != 10) return false;
        for (int i = 1; i < 10; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return true;
    }
};

TEST_F(LifecycleTest, NameAndPathFromTheLeadingArguments) {
    struct Case {
        const char *text;
        const char *name; // "<generated>": a unique name
        const char *path;
        const char *path_after_load;
        orn_long thru_after_load;
    } cases[] = {
        {"vexil foo bar", "foo", "bar", "bar", 1},
        {"vexil 5 bar", "<generated>", "bar", "bar", 1},
        {"vexil foo bar baz", "foo", "bar", "bar", 1},
        {"vexil foo 3", "foo", "", "", 1},
        {"vexil @thru 2", "<generated>", "", "", 2},
        {"vexil", "<generated>", "", "", 1},
        {"vexil foo bar @thru 2", "foo", "bar", "bar", 2},
        {"vexil foo bar @bindto baz", "foo", "bar", "baz", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        void *box = orn::patcher_newbox(top, k.text);
        vexil_object *x = vexil_of(box);
        ASSERT_NE(x, nullptr);
        if (std::string(k.name) == "<generated>")
            EXPECT_TRUE(is_generated(x->name)) << x->name->s_name;
        else
            EXPECT_EQ(x->name, gensym(k.name));
        EXPECT_EQ(x->binding.bindto, gensym(k.path));
        EXPECT_EQ(x->binding.target_box, nullptr); // binding waits for `load`
        EXPECT_EQ(x->thru, 1);                     // attribute arguments wait for `load`
        EXPECT_EQ(x->loading, 1);
        run_queues();
        EXPECT_EQ(x->loading, 0);
        EXPECT_EQ(x->binding.bindto, gensym(k.path_after_load));
        EXPECT_EQ(x->thru, k.thru_after_load);
        orn::box_free(box);
    }
}

TEST_F(LifecycleTest, StartValuesAfterCreation) {
    vexil_object *x = vexil_of(orn::patcher_newbox(top, "vexil foo"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type, cs->s_atom);
    EXPECT_EQ(x->autorestore, 1);
    EXPECT_EQ(x->default_active, 1);
    EXPECT_EQ(x->default_priority, 0);
    EXPECT_EQ(atom_getsym(&x->default_interp[0]), gensym("linear"));
    EXPECT_EQ(x->default_interp[1].a_type, ORN_ATOM_NONE);
    EXPECT_EQ(x->patcher, top);
    EXPECT_NE(x->box, nullptr);
    EXPECT_NE(x->inlet_buffer, nullptr);
    EXPECT_NE(x->self_attr, nullptr);
    EXPECT_EQ(self_type(x), "atom");
    EXPECT_EQ(attr_text(x, "foo"), "0");
    EXPECT_EQ(gensym("#X")->s_thing, &x->ob);
    EXPECT_EQ(x->exclude_key, nullptr);
}

TEST_F(LifecycleTest, AClassAttributeNameIsRefused) {
    void *box = orn::patcher_newbox(top, "vexil thru");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(jbox_get_object(box), nullptr);
    EXPECT_TRUE(console_has("desired name conflicts with class attribute thru"));
}

TEST_F(LifecycleTest, AnInstanceMadeByHandLoadsFromItsQueue) {
    Probe p = make_probe(top, "vexil foo");
    EXPECT_EQ(p.x->load_queued, 1);
    EXPECT_EQ(p.x->loading, 1);
    EXPECT_TRUE(printed().empty());
    run_queues();
    EXPECT_EQ(p.x->loading, 0);
    EXPECT_EQ(printed(), std::vector<std::string>{"0"}); // output once at the end of `load`

    // Neither the patcher's notification nor a second "load" runs it again.
    object_notify(top, gensym("loadbang_vexil"), nullptr);
    load(p.x);
    run_queues();
    EXPECT_EQ(printed(), std::vector<std::string>{"0"});
}

TEST_F(LifecycleTest, AnInstanceMadeWhileItsPatcherLoadsWaitsForThePatcher) {
    Probe p = made_while_loading("vexil foo");
    EXPECT_EQ(p.x->load_queued, 0);
    run_queues();
    EXPECT_EQ(p.x->loading, 1);
    EXPECT_TRUE(printed().empty());
    object_notify(top, gensym("loadbang_vexil"), nullptr);
    EXPECT_EQ(p.x->loading, 0);
    EXPECT_EQ(printed(), std::vector<std::string>{"0"});
}

TEST_F(LifecycleTest, FinalOutputOfLoad) {
    struct Case {
        const char *args;
        std::vector<std::string> out;
        std::vector<std::string> dumpout;
    } cases[] = {
        {"", {"0"}, {}},
        {" @thru 2", {"0"}, {}},
        {" @thru 0", {}, {}},
        {" @autorestore 0", {}, {}},
        {" @initial 4 5", {"4 5"}, {"restore"}},
        {" @initial 4 5 @autorestore 0", {}, {}},
        {" @initial 4 5 @thru 0", {}, {"restore"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args);
        orn::print_log_clear();
        Probe p = make_probe(top, std::string("vexil") + k.args);
        void *dump = orn::patcher_newbox(top, "print dump");
        orn::patcher_connect(p.box, 2, dump, 0);
        run_queues();
        EXPECT_EQ(printed(), k.out);
        EXPECT_EQ(printed("dump"), k.dumpout);
        free_probe(p);
        orn::box_free(dump);
    }
}

TEST_F(LifecycleTest, InitialWinsOverASavedValue) {
    Probe p = make_probe(top, "vexil foo @initial 8");
    send_selector(p.box, "prestore", "2 0 1 2");
    ASSERT_EQ(p.x->restore_count, 2);
    run_queues();
    EXPECT_EQ(value_text(p.x), "8");
    EXPECT_EQ(p.x->restore_count, 0);
    EXPECT_EQ(p.x->restore_atoms, nullptr);
}

TEST_F(LifecycleTest, AutorestoreOffLeavesTheSavedValueUnused) {
    Probe p = make_probe(top, "vexil foo @autorestore 0");
    send_selector(p.box, "prestore", "2 0 1 2");
    run_queues();
    EXPECT_EQ(value_text(p.x), "0");
    EXPECT_TRUE(printed().empty());
    EXPECT_EQ(p.x->restore_atoms, nullptr);
}

TEST_F(LifecycleTest, FreeReleasesWhatTheInstanceHolds) {
    struct Case {
        const char *name;
        void (*prepare)(Probe &p);
    } cases[] = {
        {"before its load ran", [](Probe &p) { send_selector(p.box, "prestore", "3 0 1 2 3"); }},
        {"prestore after load",
         [](Probe &p) {
             run_queues();
             send_selector(p.box, "prestore", "3 0 1 2 3");
         }},
        {"with an initial value",
         [](Probe &p) {
             run_queues();
             set_attr(p.x, "initial", "1 2 3");
         }},
        {"holding a dictionary",
         [](Probe &p) {
             run_queues();
             orn_dictionary *d = dictionary_new();
             orn_atom a;
             atom_setobj(&a, d);
             object_setvalueof(p.x, 1, &a);
             object_free(d);
             send(p.box, "");
         }},
    };
    // The patcher's exclusion table stays for the life of the host: open it first.
    orn::patcher_newbox(top, "vexil other");
    run_queues();
    for (const Case &k : cases) {
        int64_t before = orn::memory_counters().bytes_live;
        Probe p = make_probe(top, "vexil foo");
        k.prepare(p);
        free_probe(p);
        run_queues();
        EXPECT_EQ(orn::memory_counters().bytes_live, before) << k.name;
        EXPECT_FALSE(orn::object_is_live(p.x)) << k.name;
    }
}

} // namespace
} // namespace vexil_test
