// The transitions between unbound, pending, bound and target-lost states
// that "bindto" makes, with their messages, and the retry from the patcher.
#include "support/binding_helpers.h"

namespace vexil_test {
namespace {

// Checks how a vexil instance gains, changes, loses and regains its binding to another box, and
// where its value lives meanwhile. The table tests build a new patcher for each row, bring the
// instance into a starting state through its box text and messages, trigger one change, and
// compare fields, value, console messages and printed output. Console, printed output and storage
// log gather across steps, so they are emptied before the step under test. The later tests cover
// the notification on load, the retry when a box appears, and paths that name a vexil's own value
// attribute.
class BindTest : public BindingTest {
  protected:
    // Two numbers holding 3 and 4.
    void *numbers(void *p, void **n2) {
        // The first box is returned and the second handed back through n2. Their values differ
        // from each other and from the 0 of an unbound instance, so reading a value tells which
        // box, if any, it comes from.
        void *n1 = make("number", "n1", p);
        *n2 = make("number", "n2", p);
        send_selector(n1, "set", "3");
        send_selector(*n2, "set", "4");
        return n1;
    }
};

// pending comes from a path that names no box in the patcher. lost starts out as bound and then
// has its target freed, so it has neither a target nor an own value attribute.
enum class Start { no_path, pending, bound, lost };
// nothing sends bindto with zero arguments, while empty goes through bindto_empty. The table
// expects different results: from bound, nothing keeps "n1" as the path and empty clears it.
enum class Event { path, nothing, empty };
enum class Target { none, n1, n2 };

TEST_F(BindTest, BindtoMovesBetweenStates) {
    struct Case {
        const char *name;
        Start start;
        // Goes into the box text as @thru. Two rows differ in this alone: when a bound instance
        // gets a failing path, 1 lets the 0 out and 2 prints nothing.
        long thru;
        Event event;
        const char *path;
        std::vector<std::string> messages;
        // The path reported afterwards, which can outlive the binding. A pending "zz" stays when
        // "yy" fails, and a bound "n1" stays when "zz" fails although no target is left.
        const char *bindto;
        Target target;
        // Whether the instance holds its value in its own attribute again. In every row this is
        // true exactly when target is none.
        bool self_attr;
        // 3 or 4 is read from the target. After unbinding, the value is 0 rather than the 3 last
        // read from n1.
        const char *value;
        std::vector<std::string> output;
        long disabled;
    } cases[] = {
        {"no path, path resolves",
         Start::no_path,
         1,
         Event::path,
         "n1",
         {},
         "n1",
         Target::n1,
         false,
         "3",
         {"3"},
         1},
        {"no path, path fails",
         Start::no_path,
         1,
         Event::path,
         "zz",
         {"(x): failed to bind to target (zz)"},
         "",
         Target::none,
         true,
         "0",
         {},
         0},
        {"pending, path fails",
         Start::pending,
         1,
         Event::path,
         "yy",
         {"(x): failed to bind to target (yy)"},
         "zz",
         Target::none,
         true,
         "0",
         {},
         0},
        {"pending, path resolves",
         Start::pending,
         1,
         Event::path,
         "n2",
         {},
         "n2",
         Target::n2,
         false,
         "4",
         {"4"},
         1},
        {"no path, no argument",
         Start::no_path,
         1,
         Event::nothing,
         "",
         {},
         "",
         Target::none,
         true,
         "0",
         {},
         0},
        {"no path, own name",
         Start::no_path,
         1,
         Event::path,
         "x",
         {"cannot bind vexil object to itself"},
         "",
         Target::none,
         true,
         "0",
         {},
         0},
        {"pending, own name drops the path",
         Start::pending,
         1,
         Event::path,
         "x",
         {"cannot bind vexil object to itself"},
         "",
         Target::none,
         true,
         "0",
         {},
         0},
        {"pending, empty path resets",
         Start::pending,
         1,
         Event::empty,
         "",
         {},
         "",
         Target::none,
         true,
         "0",
         {},
         0},
        {"bound, path resolves elsewhere",
         Start::bound,
         1,
         Event::path,
         "n2",
         {},
         "n2",
         Target::n2,
         false,
         "4",
         {"4"},
         1},
        {"bound, path fails",
         Start::bound,
         1,
         Event::path,
         "zz",
         {"(x): failed to bind to target (zz)"},
         "n1",
         Target::none,
         true,
         "0",
         {"0"},
         1},
        {"bound, path fails, thru 2",
         Start::bound,
         2,
         Event::path,
         "zz",
         {"(x): failed to bind to target (zz)"},
         "n1",
         Target::none,
         true,
         "0",
         {},
         1},
        {"bound, no argument",
         Start::bound,
         1,
         Event::nothing,
         "",
         {},
         "n1",
         Target::none,
         true,
         "0",
         {"0"},
         1},
        {"bound, own name keeps the binding",
         Start::bound,
         1,
         Event::path,
         "x",
         {"cannot bind vexil object to itself"},
         "n1",
         Target::n1,
         false,
         "3",
         {},
         1},
        {"bound, empty path unbinds fully",
         Start::bound,
         1,
         Event::empty,
         "",
         {},
         "",
         Target::none,
         true,
         "0",
         {"0"},
         1},
        {"target lost, own name takes the value back",
         Start::lost,
         1,
         Event::path,
         "x",
         {"cannot bind vexil object to itself"},
         "",
         Target::none,
         true,
         "0",
         {"0"},
         0},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *n2 = nullptr;
        void *n1 = numbers(p, &n2);
        // The leading space separates the path from the name: pending with thru 1 gives "vexil x
        // zz @thru 1". lost shares " n1" with bound, because it has to be bound before it can lose
        // its target.
        const char *path = c.start == Start::pending ? " zz" : c.start == Start::no_path ? "" : " n1";
        // The local variable already hides the method of the same name inside its own initializer,
        // hence the explicit this.
        Probe probe =
            this->probe("vexil x" + std::string(path) + " @thru " + std::to_string(c.thru), "out", p);
        vexil_object *x = probe.x;
        ASSERT_NE(x, nullptr);
        if (c.start == Start::lost) {
            // Freeing the box must clear target_box without bringing the own attribute back. n1 is
            // set to null so that nothing below touches the freed box.
            orn::box_free(n1);
            n1 = nullptr;
            ASSERT_EQ(x->binding.target_box, nullptr);
            ASSERT_EQ(x->self_attr, nullptr);
        }
        // Creating a pending instance or freeing a target may leave messages or output. Dropping
        // them means the comparisons below see only what bindto causes.
        take_console();
        take_printed();

        if (c.event == Event::path)
            send_selector(probe.box, "bindto", c.path);
        else if (c.event == Event::nothing)
            orn::box_send(probe.box, gensym("bindto"), 0, nullptr);
        else
            bindto_empty(probe.box);

        // Messages and output are read before the queues run, so they must be there as soon as
        // bindto returns. The state below is compared after the queues have run.
        EXPECT_EQ(take_console(), c.messages);
        EXPECT_EQ(take_printed(), c.output);
        orn::service_queues();
        EXPECT_EQ(bindto_text(x), c.bindto);
        void *target = c.target == Target::n1 ? n1 : c.target == Target::n2 ? n2 : nullptr;
        EXPECT_EQ(x->binding.target_box, target);
        EXPECT_EQ(x->self_attr != nullptr, c.self_attr);
        EXPECT_EQ(value(x), c.value);
        EXPECT_EQ(object_attr_getdisabled(x, cs->s_disabled_while_bound), c.disabled);
        // Both numbers are checked, not just the new target: a move from n1 to n2 must also detach
        // from n1. In the lost case n1 no longer exists.
        if (n1) {
            EXPECT_EQ(attached(x, n1), c.target == Target::n1);
        }
        EXPECT_EQ(attached(x, n2), c.target == Target::n2);
    }
}

TEST_F(BindTest, BindingDuringLoadNotifiesWithoutOutput) {
    void *n2 = nullptr;
    numbers(top, &n2);
    // The instance's clients are told when load binds; nothing comes out.
    Probe probe = make_probe(top, "vexil x n1 @autorestore 0");
    // The observer is added after the box exists and before the queues run here, so a notification
    // delivered from the queue is still heard. It must arrive exactly once.
    observe(probe.x);
    orn::service_queues();
    EXPECT_EQ(probe.x->binding.target_box, orn::box_find(top, "n1"));
    EXPECT_EQ(heard_count(cs->s_modified), 1);
    EXPECT_TRUE(take_printed().empty());
}

TEST_F(BindTest, RetryFromThePatcherBindsAPendingPath) {
    struct Case {
        const char *name;
        const char *path;
        bool bind_first; // bound first, then given a path that fails
        const char *appears;
        bool bound_after;
    } cases[] = {
        {"pending path whose box appears", "zz", false, "zz", true},
        {"old path that still resolves", "n1", true, "other", true},
        {"bound instance is left alone", "n1", false, "other", true},
        {"no path at all", "", false, "zz", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *n2 = nullptr;
        numbers(p, &n2);
        void *storage = make("vexilstorage", nullptr, p);
        (void)storage;
        Probe probe = this->probe(std::string("vexil x ") + c.path, "out", p);
        vexil_object *x = probe.x;
        // The failing "qq" unbinds the instance but leaves "n1" as its path, so the retry has a
        // path that resolves at once.
        if (c.bind_first) bindto(probe.box, "qq");
        // Null in every row except the one that is left bound, where the retry must not change the
        // target.
        void *before = x->binding.target_box;
        orn::storage_log_clear();

        // Adding the box is the trigger; the test calls no retry itself. The new box need not
        // match the path: in the second row "other" appears and the instance binds to n1.
        void *appeared = make("number", c.appears, p);
        EXPECT_EQ(x->binding.target_box != nullptr, c.bound_after);
        if (c.bound_after) {
            void *expected = before ? before : orn::box_find(p, bindto_text(x));
            EXPECT_EQ(x->binding.target_box, expected);
            // Only the first row gets here, where the target must be the very box just made.
            if (std::string(c.appears) == c.path) {
                EXPECT_EQ(x->binding.target_box, appeared);
            }
        }
        // A queued rebind announces the instance when it runs.
        bool rebind_ran = !before && c.bound_after;
        // True for the first two rows. The third was bound already, and the fourth has no path to
        // retry.
        EXPECT_EQ(!orn::storage_log().empty(), rebind_ran);
    }
}

TEST_F(BindTest, APathToTheOwnValueAttributeIsRefused) {
    // "a@a" names the attribute that a keeps its value in: binding to it would
    // remove that attribute and lose the value.
    struct Case {
        const char *name;
        const char *text;    // the instance's box text
        const char *message; // sent once the instance is ready, "" for none
        const char *bindto;  // afterwards
        bool bound;          // to n1
        const char *value;
        const char *reopening; // the error when the patch opens again, "" for none
    } cases[] = {
        {"unbound, by message", "vexil a", "bindto a@a", "", false, "5", ""},
        {"pending path, by message: the path is dropped", "vexil a zz", "bindto a@a", "", false, "5",
         "(a): failed to bind to target (zz)"},
        {"bound, by message: the binding stays", "vexil a n1", "bindto a@a", "n1", true, "3", ""},
        {"as the box's path argument", "vexil a a@a", "", "", false, "5",
         "cannot bind vexil object to itself"},
        {"as an attribute argument", "vexil a @bindto a@a", "", "", false, "5",
         "cannot bind vexil object to itself"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *n2 = nullptr;
        void *n1 = numbers(p, &n2);
        Probe a = probe(c.text, "out", p);
        ASSERT_NE(a.x, nullptr);
        // Only an unbound instance is given 5. Sent to the bound one, it would replace the 3 in n1
        // that its row expects.
        if (!a.x->binding.target_box) send(a.box, "5");
        // Rows without a message were refused while the box was created, so their console must be
        // kept for the check below. The others drop earlier messages first, such as the failed
        // "zz".
        if (*c.message) {
            take_console();
            std::vector<orn_atom> m = atoms(c.message);
            // The first atom is the selector and the rest are arguments: "bindto a@a" gives two
            // atoms and a count of 1.
            orn::box_send(a.box, atom_getsym(m.data()), long(m.size()) - 1, m.data() + 1);
            orn::service_queues();
        }
        EXPECT_EQ(take_console(), std::vector<std::string>{"cannot bind vexil object to itself"});
        EXPECT_EQ(bindto_text(a.x), c.bindto);
        EXPECT_EQ(a.x->binding.target_box, c.bound ? n1 : nullptr);
        EXPECT_EQ(a.x->self_attr != nullptr, !c.bound);
        EXPECT_EQ(BindingTest::value(a.x), c.value);
        // Later writes still reach the value.
        take_printed();
        send(a.box, "6");
        EXPECT_EQ(BindingTest::value(a.x), "6");
        EXPECT_EQ(take_printed(), std::vector<std::string>{"6"});
        if (c.bound) {
            EXPECT_EQ(BindingTest::value(n1), "6");
        }
        EXPECT_TRUE(take_console().empty());
        // A path in the box's text is refused again at every opening.
        std::vector<std::string> reopening;
        // Rows without an error expect a silent reopening. The pending row reports "zz" again,
        // because the message dropped the path from the instance but not from the box's text.
        if (*c.reopening) reopening.push_back(c.reopening);
        expect_round_trip(p, reopening);
    }
}

TEST_F(BindTest, ASavedPathToTheOwnValueAttributeKeepsTheSavedValue) {
    Probe a = probe("vexil a a@a");
    send(a.box, "5");
    void *opened = reopen(top);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(take_console(), std::vector<std::string>{"cannot bind vexil object to itself"});
    // Looked up by name in the reopened patcher, since a.x belongs to the instance in top.
    vexil_object *x = vexil_of(orn::box_find(opened, "a"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(value(x), "5");
    EXPECT_EQ(bindto_text(x), "");
    // The path stays in the box's text, and is refused at every opening.
    expect_round_trip(opened, {"cannot bind vexil object to itself"});
}

TEST_F(BindTest, APathToAnotherVexilsValueAttributeBindsItsValue) {
    // c follows b's value wherever b keeps it: in its own attribute, or in the
    // target b binds to later. An attribute binding would lose it as soon as b
    // removes that attribute.
    struct Case {
        const char *name;
        const char *b_text;
        const char *b_value; // when c has bound
    } cases[] = {
        {"b unbound", "vexil b", "3"},
        {"b already bound, without the attribute", "vexil b n1", "3"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        void *p = orn::patcher_new();
        void *n2 = nullptr;
        void *n1 = numbers(p, &n2);
        Probe b = probe(k.b_text, "b", p);
        // Either way b holds 3 before c binds: in its own attribute, or in n1 when already bound.
        if (!b.x->binding.target_box) send(b.box, "3");
        Probe c = probe("vexil c @bindto b@b", "c", p);
        EXPECT_TRUE(take_console().empty());
        EXPECT_EQ(c.x->binding.target_box, b.box);
        // With no target object and an empty attribute name, the binding is to the box's value,
        // although the path still reads "b@b".
        EXPECT_EQ(c.x->binding.target_object, nullptr);
        EXPECT_EQ(sym_text(c.x->binding.target_attr), "");
        EXPECT_EQ(bindto_text(c.x), "b@b");
        EXPECT_EQ(value(c.x), k.b_value);

        send(c.box, "4");
        EXPECT_EQ(value(b.x), "4");
        // b binds elsewhere: c reads and writes what b does.
        bindto(b.box, "n2");
        EXPECT_EQ(value(c.x), value(n2));
        // The 9 goes from c through b into n2, which shows that c follows b to its new target.
        send(c.box, "9");
        EXPECT_EQ(value(n2), "9");
        EXPECT_EQ(value(b.x), "9");
        // b is renamed: c stays bound to the box, by value.
        orn::box_rename(b.box, gensym("bb"));
        // Lets anything queued by the rename take effect before the next write, so the 8 tests the
        // binding as it stands afterwards.
        orn::service_queues();
        send(c.box, "8");
        EXPECT_EQ(value(n2), "8");
        EXPECT_EQ(c.x->binding.target_box, b.box);
        EXPECT_TRUE(take_console().empty());
        (void)n1;
        // Its box takes its name back, which its text gives at the next opening.
        orn::box_rename(b.box, gensym("b"));
        orn::service_queues();
        expect_round_trip(p);
    }
}

} // namespace
} // namespace vexil_test
