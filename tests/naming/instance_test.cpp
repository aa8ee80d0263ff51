// The instance's name: the keep rule at load, renames that carry the value,
// follow the box and re-announce, and the names that are refused.
#include "naming_fixture.h"

namespace vexil_test {
namespace {

class InstanceNameTest : public NamingTest {
  protected:
    orn_symbol *sym(const char *s) const { return gensym(s); }
    std::string name_of(vexil_object *x) const { return text(object_attr_getsym(x, cs->s_name)); }
    orn_err rename(vexil_object *x, const char *to) {
        orn_atom a{};
        atom_setsym(&a, gensym(to));
        return object_attr_setvalueof(x, cs->s_name, 1, &a);
    }
    long announcements_named(const char *name) const {
        long n = 0;
        for (const auto &a : orn::storage_log())
            n += !a.names.empty() && text(a.names[0]) == name;
        return n;
    }
};

// The name the instance and its box carry after load, from the box's name
// (given before load) and the requested one.
TEST_F(InstanceNameTest, LoadKeepsTheBoxNameUnderTheKeepRule) {
    struct Case {
        const char *name;
        const char *text;    // box text
        const char *boxname; // scripting name the box has before load, or none
        const char *expect;
    };
    const Case cases[] = {
        {"box foo[2], requested foo", "vexil foo", "foo[2]", "foo[2]"},
        {"box foo, requested foo[2]", "vexil foo[2]", "foo", "foo"},
        {"box foobar, requested foo", "vexil foo", "foobar", "foo"},
        {"unnamed box", "vexil foo", nullptr, "foo"},
        {"generated box name, no name requested", "vexil", "u555555555", "u555555555"},
        {"generated box name, foo requested", "vexil foo", "u555555555", "foo"},
        // Made without a name, the instance takes the name its box carries.
        {"box bar, no name requested", "vexil", "bar", "bar"},
        {"box bar[1], no name requested", "vexil", "bar[1]", "bar[1]"},
        {"box bar, foo requested", "vexil foo", "bar", "foo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *box = make_box(fresh_patcher(), c.text, c.boxname);
        vexil_object *x = vexil_of(box);
        ASSERT_TRUE(x);
        EXPECT_EQ(name_of(x), c.expect);
        EXPECT_EQ(varname(box), c.expect);
        EXPECT_EQ(x->loading, 0);
    }
}

TEST_F(InstanceNameTest, UnnamedInstanceGetsAGeneratedName) {
    void *box = make_box(top, "vexil");
    vexil_object *x = vexil_of(box);
    ASSERT_TRUE(x);
    EXPECT_TRUE(vexil_is_generated_name(x->name));
    EXPECT_EQ(varname(box), name_of(x));
}

TEST_F(InstanceNameTest, RenameCarriesTheValueAndReannounces) {
    void *box = make_box(top, "vexil foo");
    make_box(top, "vexilstorage");
    vexil_object *x = vexil_of(box);
    orn_atom five{};
    atom_setlong(&five, 5);
    object_setvalueof(x, 1, &five);
    orn::storage_log_clear();

    EXPECT_EQ(rename(x, "bar"), 0);
    EXPECT_EQ(name_of(x), "bar");
    EXPECT_EQ(varname(box), "bar");
    EXPECT_EQ(value_text(x), "5");
    EXPECT_TRUE(object_attr_get(x, sym("bar")));
    EXPECT_FALSE(object_attr_get(x, sym("foo")));
    EXPECT_EQ(announcements_named("bar"), 1);

    // The unchanged name after load does nothing.
    orn::storage_log_clear();
    EXPECT_EQ(rename(x, "bar"), 0);
    EXPECT_TRUE(orn::storage_log().empty());
}

TEST_F(InstanceNameTest, RenameCarriesADictionary) {
    vexil_object *x = vexil_of(make_box(top, "vexil foo"));
    orn_dictionary *d = dictionary_new();
    orn_atom seven{};
    atom_setlong(&seven, 7);
    dictionary_appendatoms(d, sym("k"), 1, &seven);
    orn_atom a{};
    atom_setobj(&a, d);
    object_setvalueof(x, 1, &a);
    object_free(d);

    long argc = 0;
    orn_atom *argv = nullptr;
    object_attr_getvalueof(x, sym("foo"), &argc, &argv);
    ASSERT_EQ(argc, 1);
    void *before = atom_getobj(argv);
    sysmem_freeptr(argv);

    ASSERT_EQ(rename(x, "bar"), 0);
    argc = 0;
    argv = nullptr;
    object_attr_getvalueof(x, sym("bar"), &argc, &argv);
    ASSERT_EQ(argc, 1);
    ASSERT_TRUE(atomisdictionary(argv));
    auto *after = static_cast<orn_dictionary *>(atom_getobj(argv));
    sysmem_freeptr(argv);
    EXPECT_NE(after, before);
    EXPECT_FALSE(orn::object_is_live(before));
    long n = 0;
    orn_atom *entry = nullptr;
    dictionary_copyatoms(after, sym("k"), &n, &entry);
    EXPECT_EQ(text_of(n, entry), "7");
    sysmem_freeptr(entry);
}

// An object of a class that cannot be copied is not the attribute's own: it
// is carried over as it is.
TEST_F(InstanceNameTest, RenameCarriesAnObjectThatCannotBeCopied) {
    void *other = jbox_get_object(make_box(top, "test.attrs"));
    ASSERT_TRUE(other);
    ASSERT_FALSE(object_clone(other));
    vexil_object *x = vexil_of(make_box(top, "vexil foo"));
    orn_atom a{};
    atom_setobj(&a, other);
    object_setvalueof(x, 1, &a);

    ASSERT_EQ(rename(x, "bar"), 0);
    std::vector<orn_atom> value = value_atoms(x);
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(atom_getobj(&value[0]), other);
    EXPECT_TRUE(orn::object_is_live(other));
}

// A bound instance keeps its binding and makes no self-value attribute.
TEST_F(InstanceNameTest, BoundInstanceRenamesAndStaysBound) {
    void *target = make_box(top, "number", "target");
    vexil_object *x = vexil_of(make_box(top, "vexil foo target"));
    ASSERT_EQ(x->binding.target_box, target);
    ASSERT_EQ(rename(x, "bar"), 0);
    EXPECT_EQ(name_of(x), "bar");
    EXPECT_EQ(x->binding.target_box, target);
    EXPECT_EQ(text(x->binding.bindto), "target");
    EXPECT_EQ(x->self_attr, nullptr);
    EXPECT_FALSE(object_attr_get(x, sym("bar")));
}

TEST_F(InstanceNameTest, ClassAttributeNamesAreRefused) {
    void *box = make_box(top, "vexil foo");
    vexil_object *x = vexil_of(box);
    for (const char *taken : {"thru", "bindto", "name", "type", "invisible", "dirty", "initial"}) {
        SCOPED_TRACE(taken);
        orn::console_clear();
        EXPECT_EQ(rename(x, taken), -1);
        EXPECT_TRUE(console_has(std::string("desired name conflicts with class attribute ") + taken));
        EXPECT_EQ(name_of(x), "foo");
        EXPECT_EQ(varname(box), "foo");
        EXPECT_TRUE(object_attr_get(x, sym("foo")));
    }
}

// "valueof" is the name of the attribute the parameter system gives every
// instance: an instance of that name would have its value taken for the
// parameter's, and its `initial` would go there.
TEST_F(InstanceNameTest, CreationWithAClassAttributeNameMakesNoObject) {
    for (const char *taken : {"thru", "valueof"}) {
        SCOPED_TRACE(taken);
        orn::console_clear();
        void *box =
            orn::patcher_newbox(fresh_patcher(), (std::string("vexil ") + taken + " @initial 5").c_str());
        ASSERT_TRUE(box);
        EXPECT_EQ(jbox_get_object(box), nullptr);
        EXPECT_TRUE(console_has(std::string("desired name conflicts with class attribute ") + taken));
    }
}

// A name that the box of an instance carries, given in the box, that is an
// attribute's: the instance keeps its name and the box is given it back, so
// paths to the instance still lead to it.
TEST_F(InstanceNameTest, ABoxNamedLikeAnAttributeTakesTheInstancesNameBack) {
    struct Case {
        const char *name;
        const char *text;
        const char *boxname; // before load; none: renamed after load
        const char *to;
    };
    const Case cases[] = {
        {"renamed thru", "vexil a", nullptr, "thru"},
        {"renamed bindto", "vexil a", nullptr, "bindto"},
        {"renamed valueof", "vexil a", nullptr, "valueof"},
        {"made without a name in a box named thru", "vexil", "thru", nullptr},
        {"made without a name in a box named valueof", "vexil", "valueof", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = fresh_patcher();
        orn::console_clear();
        void *box = make_box(p, c.text, c.boxname);
        vexil_object *x = vexil_of(box);
        ASSERT_TRUE(x);
        const char *taken = c.to ? c.to : c.boxname;
        if (c.to) {
            EXPECT_EQ(orn::box_rename(box, gensym(c.to)), ORN_ERR_NONE);
            orn::service_queues();
        }
        EXPECT_TRUE(console_has(std::string("desired name conflicts with class attribute ") + taken));
        EXPECT_NE(name_of(x), taken);
        EXPECT_EQ(varname(box), name_of(x));
        EXPECT_EQ(jpatcher_resolvebox(p, x->name, nullptr), box);
        EXPECT_TRUE(object_attr_get(x, x->name));
    }
}

TEST_F(InstanceNameTest, NameTakenByAnotherBoxIsRefused) {
    make_box(top, "number", "taken");
    void *box = make_box(top, "vexil foo");
    vexil_object *x = vexil_of(box);
    orn::storage_log_clear();
    EXPECT_EQ(rename(x, "taken"), -1);
    EXPECT_TRUE(console_has("could not change name: taken is taken by another box"));
    EXPECT_EQ(name_of(x), "foo");
    EXPECT_EQ(varname(box), "foo");
    EXPECT_TRUE(orn::storage_log().empty());
}

// At load, a requested name that another box of the patcher has is not
// given up: the instance takes the host's unique form of it, says so, and is
// announced under it, never under the taken name.
TEST_F(InstanceNameTest, ATakenNameAtLoadBecomesAUniqueVariant) {
    struct Case {
        const char *name;
        const char *first;         // text of the box that has the name first
        const char *first_varname; // its scripting name, or none (a vexil names its box)
    };
    const Case cases[] = {
        {"another vexil a", "vexil a", nullptr},
        {"a number box named a", "number", "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = fresh_patcher();
        make_box(p, "vexilstorage");
        make_box(p, c.first, c.first_varname);
        orn::console_clear();
        orn::storage_log_clear();
        void *second = make_box(p, "vexil a");
        void *third = make_box(p, "vexil a");
        vexil_object *x = vexil_of(second);
        ASSERT_TRUE(x);
        EXPECT_EQ(name_of(x), "a[1]");
        EXPECT_EQ(varname(second), "a[1]");
        EXPECT_EQ(name_of(vexil_of(third)), "a[2]");
        EXPECT_EQ(varname(third), "a[2]");
        EXPECT_TRUE(object_attr_get(x, sym("a[1]")));
        EXPECT_EQ(console_texts(),
                  (std::vector<std::string>{"name a is taken by another box: named a[1] instead",
                                            "name a is taken by another box: named a[2] instead"}));
        EXPECT_EQ(announcements_named("a"), 0);
        EXPECT_GE(announcements_named("a[1]"), 1);
        EXPECT_GE(announcements_named("a[2]"), 1);
    }
}

TEST_F(InstanceNameTest, InvisibleInstanceRenamesWithoutAnnouncing) {
    make_box(top, "vexilstorage");
    vexil_object *x = vexil_of(make_box(top, "vexil foo @invisible 1"));
    ASSERT_TRUE(x);
    EXPECT_TRUE(orn::storage_log().empty());
    EXPECT_EQ(rename(x, "bar"), 0);
    EXPECT_EQ(name_of(x), "bar");
    EXPECT_TRUE(orn::storage_log().empty());
}

TEST_F(InstanceNameTest, DirtyMarksThePatcherModified) {
    struct Case {
        const char *text;
        bool dirty;
    };
    for (const Case &c : {Case{"vexil foo", false}, Case{"vexil foo @dirty 1", true}}) {
        SCOPED_TRACE(c.text);
        void *p = fresh_patcher();
        vexil_object *x = vexil_of(make_box(p, c.text));
        jpatcher_set_dirty(p, 0);
        EXPECT_EQ(rename(x, "bar"), 0);
        EXPECT_EQ(jpatcher_get_dirty(p) != 0, c.dirty);
    }
}

TEST_F(InstanceNameTest, RenameDropsAPathThatHasNotResolved) {
    vexil_object *x = vexil_of(make_box(top, "vexil foo nowhere"));
    ASSERT_TRUE(x);
    EXPECT_EQ(rename(x, "bar"), 0);
    EXPECT_EQ(text(object_attr_getsym(x, sym("bindto"))), "");
    EXPECT_TRUE(object_attr_get(x, sym("bar")));
    EXPECT_EQ(value_text(x), "0");
}

TEST_F(InstanceNameTest, FollowsARenameInTheBox) {
    void *box = make_box(top, "vexil foo");
    vexil_object *x = vexil_of(box);
    orn_atom five{};
    atom_setlong(&five, 5);
    object_setvalueof(x, 1, &five);

    EXPECT_EQ(orn::box_rename(box, sym("bar")), 0);
    orn::service_queues();
    EXPECT_EQ(name_of(x), "bar");
    EXPECT_EQ(varname(box), "bar");
    EXPECT_EQ(value_text(x), "5");
}

// The own box's going-away notification makes the instance read its box's
// name again later: a box left without a name receives a fresh one.
TEST_F(InstanceNameTest, BoxWithoutANameGetsAFreshOneWhenReadAgain) {
    void *box = make_box(top, "vexil foo");
    vexil_object *x = vexil_of(box);
    jbox_set_varname(box, cs->s_empty);
    object_notify(box, cs->s_free, nullptr);
    EXPECT_EQ(varname(box), "");
    orn::service_queues();
    EXPECT_TRUE(vexil_is_generated_name(jbox_get_varname(box)));
    EXPECT_EQ(name_of(x), varname(box));
}

} // namespace
} // namespace vexil_test
