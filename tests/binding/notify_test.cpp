// What an instance does with notifications: changes of its target's value
// or bound attribute, a target that goes away, a rename of its own box, and
// the patcher's "loadbang_vexil".
#include "support/binding_helpers.h"

#include <functional>

namespace vexil_test {
namespace {

// Changes, frees or renames boxes around an instance and checks how it reacts to the
// notifications: forwarding a target's change, dropping and restoring a binding, following its own
// name, or starting its load. Part of the reaction happens within the call that causes it and part
// waits in the queue, so several tests check once before orn::service_queues() and again after it.
// Listeners set up with observe() show what the instance passes on, and the print box shows what
// leaves its outlet. The helper below reads the name of the value attribute an unbound instance
// has.
class NotifyTest : public BindingTest {
  protected:
    orn_symbol *self_attr_name(vexil_object *x) {
        return x->self_attr
                   ? static_cast<orn_symbol *>(object_method_imp(x->self_attr, cs->s_getname, 0, nullptr))
                   : nullptr;
    }
};

TEST_F(NotifyTest, TargetChangeIsOutputAndForwardedOncePerChange) {
    struct Case {
        const char *name;
        const char *first_target; // "number" or "vexil": what x is bound to
        // Where the value enters the chain, in which y is bound to x and x to the target.
        const char *change_at;    // "t" the target, "x", or "y" the second instance
        const char *value;
    } cases[] = {
        {"number changes", "number", "t", "7"},
        {"unbound vexil changes at its inlet", "vexil", "t", "7"},
        {"value enters at the end of the chain", "number", "y", "9"},
        {"value enters at the middle of the chain", "number", "x", "9"},
        {"unbound vexil, value enters at the end of the chain", "vexil", "y", "9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        std::string kind = c.first_target;
        // An unbound vexil as the target is a probe too, so the chain can end in an instance that
        // keeps the value itself.
        void *t = kind == "number" ? make("number", "t", p) : this->probe("vexil t", "t", p).box;
        // Made from the target outwards: each path needs its box to exist when the instance binds.
        Probe x = this->probe("vexil x t", "x", p);
        Probe y = this->probe("vexil y x", "y", p);
        ASSERT_EQ(x.x->binding.target_box, t);
        ASSERT_EQ(y.x->binding.target_box, x.box);
        // Listeners are attached after the chain is bound, and what was heard or printed so far is
        // dropped, so the counts below start from zero.
        void *heard_x = observe(x.x);
        void *heard_y = observe(y.x);
        orn::print_log_clear();
        forget_heard();

        std::string at = c.change_at;
        // With "y", the 9 has to travel against the bindings through x to the target and still
        // reach each instance's output.
        send(at == "t" ? t : at == "x" ? x.box : y.box, c.value);

        EXPECT_EQ(value(jbox_get_object(t)), c.value);
        EXPECT_EQ(value(y.x), c.value);
        // Exactly one entry: a change that came back along the chain to the instance that sent it
        // would be printed twice.
        EXPECT_EQ(printed("x"), std::vector<std::string>{c.value});
        EXPECT_EQ(printed("y"), std::vector<std::string>{c.value});
        // Clients must hear one notification per change too, since each of them may be a further
        // instance in a chain.
        EXPECT_EQ(heard_count(cs->s_modified, heard_x), 1);
        EXPECT_EQ(heard_count(cs->s_modified, heard_y), 1);
        EXPECT_TRUE(take_console().empty());
    }
}

TEST_F(NotifyTest, BoundAttributeChangeIsFollowed) {
    void *attrs = make("test.attrs", "a");
    void *object = jbox_get_object(attrs);
    Probe x = probe("vexil x a@level");
    // With an "@" path the object that owns the attribute is the target object, here the one
    // inside the box.
    ASSERT_EQ(x.x->binding.target_object, object);
    void *heard_x = observe(x.x);
    take_printed();

    set_attr(object, "level", "0.5");
    EXPECT_EQ(take_printed(), std::vector<std::string>{"0.5"});
    ASSERT_EQ(heard_count(cs->s_modified, heard_x), 1);
    // The notification passed on carries the attribute object of the target, not one belonging to
    // x.
    EXPECT_EQ(heard().back().data, object_attr_get(object, gensym("level")));

    // Another attribute of the same object is not the bound one.
    set_attr(object, "count", "3");
    EXPECT_TRUE(take_printed().empty());
}

TEST_F(NotifyTest, TargetNamedLikeThePathsLastComponent) {
    struct Case {
        const char *name;
        const char
            *klass; // "vexil foo": forwards its own changes; "bind.likevexil foo": only its attribute changes
        // Whether the target sits in the subpatcher "sub" or beside the instance.
        bool in_sub;
        const char *path;
        // Differs from the value on purpose: in the last case the value arrives but nothing is
        // printed.
        std::vector<std::string> output;
    } cases[] = {
        {"vexil, path foo", "vexil foo", false, "foo", {"5"}},
        {"vexil, path sub:foo", "vexil foo", true, "sub:foo", {"5"}},
        {"vexil, path sub:foo:", "vexil foo", true, "sub:foo:", {"5"}},
        {"answers isvexil, path foo", "bind.likevexil foo", false, "foo", {"5"}},
        {"answers isvexil, path sub:foo", "bind.likevexil foo", true, "sub:foo", {"5"}},
        {"answers isvexil, path sub:foo: ends in foo: instead", "bind.likevexil foo", true, "sub:foo:", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *where = c.in_sub ? subpatcher("sub", p) : p;
        void *target = make(c.klass, "foo", where);
        Probe x = probe(std::string("vexil x ") + c.path, "out", p);
        ASSERT_EQ(x.x->binding.target_box, target);
        take_printed();

        void *object = jbox_get_object(target);
        // A real vexil takes the 5 at its inlet and forwards the change. The stand-alone class
        // only has its attribute "foo" set, so the notification names an attribute equal to the
        // last component of the path.
        if (object_classname_compare(object, gensym("vexil")))
            send(target, "5");
        else
            set_attr(object, "foo", "5");
        // Checked apart from the output: even with the path "sub:foo:", where nothing is printed,
        // reading the instance gives 5.
        EXPECT_EQ(value(x.x), "5");
        EXPECT_EQ(take_printed(), c.output);
    }
}

TEST_F(NotifyTest, TargetBoxGoesAway) {
    struct Case {
        const char *name;
        bool same_name_appears;
    } cases[] = {
        {"a box of the same name is there at the rebind", true},
        {"nothing of that name is there", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *n = make("number", "n", p);
        // 3 differs from both values expected later, 8 from the new box and 0 from the instance
        // itself, so a stale value would be noticed.
        send_selector(n, "set", "3");
        Probe x = probe("vexil x n", "out", p);
        // This attribute is disabled as long as a target is held, and must be enabled again once
        // the target is lost.
        ASSERT_EQ(object_attr_getdisabled(x.x, cs->s_disabled_while_bound), 1);
        take_printed();

        // A registered table, found by the exclude key of the instance, that maps the scripting
        // name of a bound target to the instance bound to it.
        auto *table = static_cast<orn_hashtab *>(object_findregistered(cs->s_nobox, x.x->exclude_key));
        ASSERT_NE(table, nullptr);
        void *entry = nullptr;
        EXPECT_EQ(hashtab_lookup(table, gensym("n"), &entry), ORN_ERR_NONE);
        EXPECT_EQ(entry, x.x);

        // Frees the target while the instance is bound to it. The table entry must go at once and
        // not with the queued rebind, or the name would stay taken by a box that no longer exists.
        orn::box_free(n);
        EXPECT_NE(hashtab_lookup(table, gensym("n"), &entry), ORN_ERR_NONE);
        // Lost until the queued rebind runs: no target, no self-value attribute.
        EXPECT_EQ(x.x->binding.target_box, nullptr);
        EXPECT_EQ(x.x->self_attr, nullptr);
        // The path outlives the target, because the queued rebind looks for a box by it.
        EXPECT_EQ(bindto_text(x.x), "n");
        EXPECT_EQ(object_attr_getdisabled(x.x, cs->s_disabled_while_bound), 0);

        void *again = nullptr;
        if (c.same_name_appears) {
            // Created before the queue runs, so the rebind finds the new box under the old name.
            again = orn::patcher_newbox(p, "number", "n");
            send_selector(again, "set", "8");
        }
        orn::service_queues();
        // `again` is still null when no box took the name, so this one line checks both outcomes.
        EXPECT_EQ(x.x->binding.target_box, again);
        EXPECT_EQ(bindto_text(x.x), "n");
        EXPECT_EQ(value(x.x), c.same_name_appears ? "8" : "0");
        EXPECT_EQ(x.x->self_attr == nullptr, c.same_name_appears);
        if (again) {
            EXPECT_TRUE(attached(x.x, again));
        }
        // A rebind that finds nothing is silent, unlike a path that fails when it is set by hand.
        EXPECT_TRUE(take_console().empty());
    }
}

TEST_F(NotifyTest, OwnBoxRenamedInTheBox) {
    struct Case {
        const char *name;
        bool bound;
        // An empty text takes the scripting name away.
        const char *rename;
        // In the refused case this is the old name, "foo".
        const char *name_after; // "" for a generated name
        std::vector<std::string> messages;
    } cases[] = {
        {"unbound: the value follows the name", false, "bar", "bar", {}},
        {"bound: the binding stays", true, "bar", "bar", {}},
        {"the name of a class attribute is not taken",
         false,
         "thru",
         "foo",
         {"desired name conflicts with class attribute thru"}},
        {"a removed name is replaced by a generated one", false, "", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *n = make("number", "n", p);
        Probe x = probe(c.bound ? "vexil foo n" : "vexil foo", "out", p);
        send(x.box, "5");
        ASSERT_EQ(value(x.x), "5");
        void *heard_x = observe(x.x);
        take_console();
        take_printed();

        orn::box_rename(x.box, gensym(c.rename));
        EXPECT_EQ(take_console(), c.messages);
        // A rename is no change of the value: nothing is output.
        EXPECT_TRUE(take_printed().empty());
        // A generated name cannot be known beforehand, so that case is left for the checks after
        // the queue.
        if (*c.name_after) {
            // Taken at once, before any queued work.
            EXPECT_EQ(sym_text(x.x->name), c.name_after);
        }
        orn::service_queues();
        if (*c.name_after) {
            EXPECT_EQ(sym_text(x.x->name), c.name_after);
        } else {
            EXPECT_NE(sym_text(x.x->name), "foo");
            EXPECT_EQ(sym_text(x.x->name), varname(x.box));
        }
        // True only for an accepted rename. With "thru" the instance keeps "foo", so the box is
        // not expected to carry the wanted name and no change of name is looked for.
        if (*c.name_after && std::string(c.rename) == c.name_after) {
            EXPECT_EQ(varname(x.box), c.rename);
            bool name_heard = false;
            // Searches everything heard, since a rename may send other notifications before or
            // after the one for the name attribute.
            for (const Heard &h : heard())
                if (h.listener == heard_x && h.msg == cs->s_attr_modified &&
                    h.data == object_attr_get(x.x, cs->s_name))
                    name_heard = true;
            EXPECT_TRUE(name_heard);
        }
        EXPECT_EQ(value(x.x), "5");
        // The class attribute keeps its own value; had the 5 been stored under the name "thru", it
        // would show here.
        EXPECT_EQ(attr_text(x.x, "thru"), "1");
        EXPECT_EQ(x.x->binding.target_box, c.bound ? n : nullptr);
        if (!c.bound) {
            // Without a target the value lives in an attribute called like the instance, which has
            // to move along with the name.
            EXPECT_EQ(self_attr_name(x.x), x.x->name);
        }
    }
}

TEST_F(NotifyTest, LoadbangRunsLoadOnlyForAnInstanceWaitingForIt) {
    struct Case {
        const char *name;
        bool in_load_context;
        long loading_after_loadbang;
    } cases[] = {
        {"created by hand: load is queued", false, 1},
        {"created while its patcher loads: waits for loadbang", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        // Covers the creation of the box only; the context is closed before the notification is
        // sent.
        if (c.in_load_context) eventcontext_begin(8, 0, 0, p);
        void *box = orn::patcher_newbox(p, "vexil x");
        if (c.in_load_context) eventcontext_end();
        vexil_object *x = vexil_of(box);
        ASSERT_NE(x, nullptr);
        // An instance made in a loading patcher must not queue its load as well, since the
        // loadbang will start it.
        EXPECT_EQ(x->load_queued, c.in_load_context ? 0 : 1);

        object_notify(p, gensym("loadbang_vexil"), nullptr);
        // 1 means that the notification was ignored and the load still waits in the queue; 0 means
        // that it ran inside this call.
        EXPECT_EQ(x->loading, c.loading_after_loadbang);
        orn::service_queues();
        EXPECT_EQ(x->loading, 0);
        // Both ways of loading end with the box named after the instance.
        EXPECT_EQ(varname(box), "x");
    }
}

} // namespace
} // namespace vexil_test
