// Creation, `load` and free of an instance.
#include "support/core_helpers.h"

#include <cstring>

namespace vexil_test {
namespace {

// An instance can reach its `load` in two ways: through its own queue when made by hand, or
// through a notification from its patcher when made during a patcher load. The helpers set up the
// second way and call `load` directly.
class LifecycleTest : public HostTest {
  protected:
    // A vexil made inside a patcher load: its `load` waits for the patcher.
    Probe made_while_loading(const std::string &text) {
        // The event context is open only while the box is made. That is enough, as the instance
        // settles during creation whether to queue its own `load`.
        eventcontext_begin(8, 0, 0, top);
        Probe p = make_probe(top, text);
        eventcontext_end();
        return p;
    }
    static void load(vexil_object *x) { object_method_imp(x, gensym("load"), 0, nullptr); }
    // A generated name is u and nine digits. The length is checked first, so the loop stays inside
    // the string.
    static bool is_generated(orn_symbol *s) {
        const char *t = s->s_name;
        if (t[0] != 'u' || std::strlen(t) != 10) return false;
        for (int i = 1; i < 10; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return true;
    }
};

// The first argument is the name and the second the path, and each counts only if it is a symbol.
// A number as the name gives a generated one, a number as the path gives an empty one, and a third
// argument is ignored. An @bindto replaces the path, but not until `load`, so "foo bar @bindto
// baz" shows bar first and baz afterwards.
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

// No queue runs in this test, so these are the values an instance has before `load`. The attribute
// named after the instance is already there and holds 0.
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
    EXPECT_EQ(x->inlet_buffer, nullptr) << "the scratch buffer waits for a message that needs it";
    EXPECT_NE(x->self_attr, nullptr);
    EXPECT_EQ(self_type(x), "atom");
    EXPECT_EQ(attr_text(x, "foo"), "0");
    EXPECT_EQ(gensym("#X")->s_thing, &x->ob);
    EXPECT_EQ(x->exclude_key, nullptr);
}

TEST_F(LifecycleTest, AClassAttributeNameIsRefused) {
    void *box = orn::patcher_newbox(top, "vexil thru");
    ASSERT_NE(box, nullptr);
    // The refusal leaves the box in the patcher without an object inside, so code that walks boxes
    // can meet a null here.
    EXPECT_EQ(jbox_get_object(box), nullptr);
    EXPECT_TRUE(console_has("desired name conflicts with class attribute thru"));
}

// For an instance made by hand, `load` is queued at creation and runs only once. The single "0" in
// the log is its final output, so a second run would show up as a second entry.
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
    // The notification runs `load` on the spot, and no queue run is needed before the checks. The
    // run above shows that the queue alone does not start it.
    object_notify(top, gensym("loadbang_vexil"), nullptr);
    EXPECT_EQ(p.x->loading, 0);
    EXPECT_EQ(printed(), std::vector<std::string>{"0"});
}

TEST_F(LifecycleTest, FinalOutputOfLoad) {
    // The value goes to the print box and "restore" to the dump outlet, and they are switched
    // separately. @thru 0 silences only the value, @autorestore 0 silences both, and "restore"
    // needs a value to restore, so a plain instance sends none.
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
        // Cleared for each case, because the output of the case before would otherwise count for
        // this one.
        orn::print_log_clear();
        Probe p = make_probe(top, std::string("vexil") + k.args);
        void *dump = orn::patcher_newbox(top, "print dump");
        // Connected before the queue runs, since `load` sends its messages only once.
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
    // Makes sure that a saved value really is waiting; otherwise the initial value would win
    // without a rival.
    ASSERT_EQ(p.x->restore_count, 2);
    run_queues();
    EXPECT_EQ(value_text(p.x), "8");
    EXPECT_EQ(p.x->restore_count, 0);
    EXPECT_EQ(p.x->restore_atoms, nullptr);
}

// The saved value is not stored and not printed, but its array must still be freed by `load`.
TEST_F(LifecycleTest, AutorestoreOffLeavesTheSavedValueUnused) {
    Probe p = make_probe(top, "vexil foo @autorestore 0");
    send_selector(p.box, "prestore", "2 0 1 2");
    run_queues();
    EXPECT_EQ(value_text(p.x), "0");
    EXPECT_TRUE(printed().empty());
    EXPECT_EQ(p.x->restore_atoms, nullptr);
}

// Each case brings the instance into a state where it owns extra memory, frees it, and expects the
// live byte count to return to the figure taken just before the instance was made. The prepare
// steps are plain function pointers, so their lambdas cannot capture and work only through the
// probe.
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
             // The test gives up its own dictionary here. What remains is held by the instance,
             // and the byte count shows whether freeing it releases that too.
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
        // Work that the free left in the queue has to run before the bytes are compared.
        run_queues();
        EXPECT_EQ(orn::memory_counters().bytes_live, before) << k.name;
        // The pointer is used only to ask whether the object is live; it must not be followed any
        // more.
        EXPECT_FALSE(orn::object_is_live(p.x)) << k.name;
    }
}

// What the registries hold under a name: "dictionary", "array", "string",
// each there or not, as "dictionary array" and so on.
std::string registered_under(orn_symbol *name) {
    std::string out;
    // Each look-up adds a reference, which is given back at once. Otherwise this check would
    // itself keep objects alive and change what the tests measure. The found pointer is then used
    // only as a yes or no.
    auto note = [&](const char *what, void *found, orn_err (*release)(void *)) {
        if (!found) return;
        release(found);
        out += (out.empty() ? "" : " ") + std::string(what);
    };
    // The order of the three calls fixes the order of the words, so expected texts must say
    // "dictionary array" and not the reverse.
    note("dictionary", dictobj_findregistered_retain(name),
         [](void *o) { return dictobj_release(static_cast<orn_dictionary *>(o)); });
    note("array", arrayobj_findregistered_retain(name),
         [](void *o) { return arrayobj_release(static_cast<orn_atomarray *>(o)); });
    note("string", stringobj_findregistered_retain(name),
         [](void *o) { return stringobj_release(static_cast<orn_string *>(o)); });
    return out;
}

// Sets the instance's value to one object atom and outputs it, which
// publishes a clone of the object under the instance's shared name.
void output_object(Probe &p, void *object) {
    orn_atom a;
    atom_setobj(&a, object);
    object_setvalueof(p.x, 1, &a);
    // The caller hands the object over: it is freed here and must not be used after the call.
    object_free(object);
    send(p.box, "");
}

// The kinds have separate registries, so a dictionary and another owner's array can share one
// name. Freeing the instance must take away only objects it published itself, not whatever is
// found under its name.
TEST_F(LifecycleTest, FreeReleasesOnlyWhatTheInstancePublished) {
    struct Case {
        const char *name;
        // After the instance published a dictionary under name: what others
        // do, and what they registered themselves.
        std::vector<void *> (*others)(orn_symbol *name);
        const char *before_free;
        const char *after_free; // what others registered stays
    } cases[] = {
        {"an atom array of another's under the same name",
         [](orn_symbol *name) -> std::vector<void *> {
             // The registration takes the address of the symbol and may write to it, so it gets a
             // local copy.
             orn_symbol *want = name;
             return {arrayobj_register(atomarray_new(0, nullptr), &want)};
         },
         "dictionary array", "array"},
        {"a string of another's under the same name",
         [](orn_symbol *name) -> std::vector<void *> {
             orn_symbol *want = name;
             return {stringobj_register(string_new("theirs"), &want)};
         },
         "dictionary string", "string"},
        {"the instance's dictionary freed by another, who registers one of its own",
         [](orn_symbol *name) -> std::vector<void *> {
             // The reference is returned straight away because only the pointer is wanted. Freeing
             // the dictionary then clears the name for a new one. The instance must later tell
             // that this newcomer is not its own, although the name and the kind are the same.
             orn_dictionary *ours = dictobj_findregistered_retain(name);
             dictobj_release(ours);
             object_free(ours);
             orn_symbol *want = name;
             return {dictobj_register(dictionary_new(), &want)};
         },
         "dictionary", "dictionary"},
        {"nothing of others'", [](orn_symbol *) -> std::vector<void *> { return {}; }, "dictionary", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Probe p = make_probe(top, "vexil foo");
        run_queues();
        output_object(p, dictionary_new());
        // Read while the instance is alive, because the name is needed again after it is gone.
        orn_symbol *name = p.x->shared_data_name;
        ASSERT_NE(name, nullptr);
        std::vector<void *> theirs = k.others(name);
        for (void *o : theirs)
            ASSERT_NE(o, nullptr);
        EXPECT_EQ(registered_under(name), k.before_free);

        free_probe(p);
        run_queues();
        EXPECT_EQ(registered_under(name), k.after_free);
        for (void *o : theirs) {
            // Being registered is not enough: the object of the other owner must also still be
            // alive. It belongs to the test, which frees it next.
            EXPECT_TRUE(orn::object_is_live(o));
            object_free(o);
        }
    }
}

TEST_F(LifecycleTest, FreeReleasesThePublishedObjectsOfEveryKind) {
    // A dictionary, then an atom array under the same name: both are the
    // instance's, and both go with it.
    Probe p = make_probe(top, "vexil foo");
    run_queues();
    output_object(p, dictionary_new());
    // Publishing an array does not withdraw the dictionary published earlier, so the instance has
    // to remember one object for each kind.
    output_object(p, atomarray_new(0, nullptr));
    orn_symbol *name = p.x->shared_data_name;
    EXPECT_EQ(registered_under(name), "dictionary array");
    free_probe(p);
    run_queues();
    EXPECT_EQ(registered_under(name), "");
}

} // namespace
} // namespace vexil_test
