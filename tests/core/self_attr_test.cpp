// The self-value attribute and `type`: ownership of object values, type
// changes that carry the value over, and the type reported while bound.
#include "support/core_helpers.h"

namespace vexil_test {
namespace {

class SelfAttrTest : public OneVexilTest {
  protected:
    // The object held in the first atom of the self-value attribute's value.
    void *held_object() {
        std::vector<orn_atom> v = value_atoms(x);
        return v.empty() ? nullptr : atom_getobj(v.data());
    }
    orn_err write_object(void *object) {
        orn_atom a;
        atom_setobj(&a, object);
        return object_attr_setvalueof(x, gensym("foo"), 1, &a);
    }
};

struct ObjectKind {
    const char *name;
    void *(*make)();
};
const ObjectKind object_kinds[] = {
    {"dictionary", [] { return static_cast<void *>(dictionary_new()); }},
    {"atom array", [] { return static_cast<void *>(atomarray_new(0, nullptr)); }},
    {"string", [] { return static_cast<void *>(string_new("text")); }},
};

TEST_F(SelfAttrTest, AnObjectValueIsHeldAsTheAttributesOwnClone) {
    for (const ObjectKind &k : object_kinds) {
        SCOPED_TRACE(k.name);
        void *mine = k.make();
        ASSERT_EQ(write_object(mine), ORN_ERR_NONE);
        void *held = held_object();
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, mine);
        EXPECT_TRUE(orn::object_is_live(mine));

        // Writing another value frees the clone.
        set_attr(x, "foo", "1");
        EXPECT_FALSE(orn::object_is_live(held));
        EXPECT_TRUE(orn::object_is_live(mine));
        object_free(mine);
    }
}

TEST_F(SelfAttrTest, WritingTheHeldAtomsBackMakesAFreshClone) {
    void *mine = dictionary_new();
    write_object(mine);
    object_free(mine);
    std::vector<orn_atom> held = value_atoms(x);
    ASSERT_EQ(held.size(), 1u);
    void *first = atom_getobj(held.data());

    ASSERT_EQ(object_attr_setvalueof(x, gensym("foo"), 1, held.data()), ORN_ERR_NONE);
    void *second = held_object();
    EXPECT_NE(second, first);
    EXPECT_TRUE(orn::object_is_live(second));
    EXPECT_FALSE(orn::object_is_live(first));
    EXPECT_TRUE(atomisdictionary(value_atoms(x).data()));
}

TEST_F(SelfAttrTest, EachWriteReplacesTheWholeValue) {
    // Every step writes over the value the step before left, owned objects
    // among them: nothing of an earlier value may remain.
    struct Step {
        const char *name;
        const char *value; // nullptr: an object of the kind below
        const ObjectKind *object;
        const char *read; // nullptr: the object's clone
    } steps[] = {
        {"a list", "1 2 3", nullptr, "1 2 3"},
        {"one of the same length", "4 5 6", nullptr, "4 5 6"},
        {"a shorter one", "7", nullptr, "7"},
        {"a longer one", "4 5 6 7 8", nullptr, "4 5 6 7 8"},
        {"a dictionary", nullptr, &object_kinds[0], nullptr},
        {"a list after a dictionary", "9 10", nullptr, "9 10"},
        {"a string", nullptr, &object_kinds[2], nullptr},
        {"an atom array after a string", nullptr, &object_kinds[1], nullptr},
        {"a symbol after an atom array", "bar", nullptr, "bar"},
        {"a float", "0.5", nullptr, "0.5"},
    };
    void *held = nullptr;
    for (const Step &k : steps) {
        SCOPED_TRACE(k.name);
        if (k.object) {
            void *mine = k.object->make();
            ASSERT_EQ(write_object(mine), ORN_ERR_NONE);
            object_free(mine);
            ASSERT_EQ(value_atoms(x).size(), 1u);
        } else {
            ASSERT_EQ(set_attr(x, "foo", k.value), ORN_ERR_NONE);
            EXPECT_EQ(value_text(x), k.read);
        }
        // The clone of the step before is gone once something else is written.
        if (held) {
            EXPECT_FALSE(orn::object_is_live(held));
        }
        held = k.object ? held_object() : nullptr;
        if (k.object) {
            EXPECT_TRUE(orn::object_is_live(held));
        }
    }
}

TEST_F(SelfAttrTest, ObjectsOfOtherClassesAreNotOwned) {
    void *number = orn::patcher_newbox(top, "number");
    ASSERT_NE(number, nullptr);
    write_object(number);
    EXPECT_EQ(held_object(), number);
    set_attr(x, "foo", "1");
    EXPECT_TRUE(orn::object_is_live(number));
}

// The instance's name may lead to no attribute, or to one that is not its
// own: a store then stores nothing and tells nobody, or writes the attribute
// that is there and tells of it as of its own.
TEST_F(SelfAttrTest, AStoreGoesToWhateverAttributeHasTheName) {
    void *out = orn::patcher_newbox(top, "print out");
    ASSERT_TRUE(orn::patcher_connect(box, 0, out, 0));
    std::vector<Notice> log;
    void *observer = make_observer(x, &log);
    orn_symbol *setvalueof = common_symbols_gettable()->s_setvalueof;

    object_deleteattr(x, gensym("foo"));
    send(box, "5");
    EXPECT_EQ(notice_count(log, setvalueof), 0);
    EXPECT_EQ(printed(), std::vector<std::string>{});

    void *other = attribute_new("foo", common_symbols_gettable()->s_atom, 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, other), ORN_ERR_NONE);
    send(box, "6");
    EXPECT_EQ(attr_text(x, "foo"), "6");
    EXPECT_EQ(notice_count(log, setvalueof), 1);
    EXPECT_EQ(printed(), std::vector<std::string>{"6"});
    object_detach_byptr(observer, x);
    object_free(observer);
}

// A default set routine given to the attribute class after the instance
// and its self-value attribute were made: every store of the value ends in
// it, the store from the inlet as much as a write by name.
using DefaultSet = orn_err (*)(void *, void *, long, orn_atom *);
DefaultSet stock_default_set = nullptr;
int late_default_set_calls = 0;
orn_err counting_default_set(void *x, void *attr, long argc, orn_atom *argv) {
    ++late_default_set_calls;
    return stock_default_set(x, attr, argc, argv);
}
void *late_set_default(void *) { return reinterpret_cast<void *>(&counting_default_set); }

TEST_F(SelfAttrTest, StoresFollowADefaultSetRoutineAddedLater) {
    void *attr = object_attr_get(x, gensym("foo"));
    ASSERT_NE(attr, nullptr);
    stock_default_set =
        reinterpret_cast<DefaultSet>(object_method_imp(attr, gensym("set_default"), 0, nullptr));
    ASSERT_NE(stock_default_set, nullptr);
    send(box, "5"); // a store before the change, as a message path has made many
    late_default_set_calls = 0;

    orn_class *attr_class = static_cast<orn_object *>(attr)->o_class;
    ASSERT_EQ(class_addmethod(attr_class, orn_method_cast(&late_set_default), "set_default", ORN_ARG_CODE, 0),
              ORN_ERR_NONE);
    send(box, "6");
    EXPECT_GE(late_default_set_calls, 1) << "the store from the inlet";
    EXPECT_EQ(value_text(x), "6");
    late_default_set_calls = 0;
    ASSERT_EQ(set_attr(x, "foo", "7"), ORN_ERR_NONE);
    EXPECT_GE(late_default_set_calls, 1) << "a write by name";
    EXPECT_EQ(value_text(x), "7");
}

TEST_F(SelfAttrTest, TypeChanges) {
    struct Case {
        const char *name;
        const char *start_type; // given first, "" for none
        const char *value;
        const char *argument;
        const char *type, *attr_type;
        orn_long value_kind;
        const char *value_after;
    } cases[] = {
        {"integer to float32", "", "5", "float32", "float32", "float32", ORN_ATOM_FLOAT, "5"},
        {"unknown name", "float32", "5", "foo", "atom", "atom", ORN_ATOM_FLOAT, "5"},
        {"a number", "long", "5", "3", "atom", "atom", ORN_ATOM_LONG, "5"},
        {"the host's further type", "", "2.5", "int64", "int64", "int64", ORN_ATOM_LONG, "2"},
        {"to symbol", "", "bar", "symbol", "symbol", "symbol", ORN_ATOM_SYM, "bar"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (*k.start_type) set_attr(x, "type", k.start_type);
        set_attr(x, "foo", k.value);
        set_attr(x, "type", k.argument);
        EXPECT_EQ(x->type, gensym(k.type));
        EXPECT_EQ(attr_text(x, "type"), k.type);
        EXPECT_EQ(self_type(x), k.attr_type);
        std::vector<orn_atom> v = value_atoms(x);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].a_type, k.value_kind);
        EXPECT_EQ(text_of(1, v.data()), k.value_after);
        EXPECT_NE(object_attr_get(x, gensym("foo")), nullptr); // still named after the instance
        set_attr(x, "type", "atom");
    }
}

TEST_F(SelfAttrTest, TheSameTypeOrNoArgumentChangesNothing) {
    set_attr(x, "foo", "1 2");
    void *attr = x->self_attr;
    EXPECT_EQ(set_attr(x, "type", "atom"), ORN_ERR_NONE);
    EXPECT_EQ(x->self_attr, attr);
    EXPECT_EQ(object_attr_setvalueof(x, gensym("type"), 0, nullptr), ORN_ERR_NONE);
    EXPECT_EQ(x->self_attr, attr);
    EXPECT_EQ(x->type, cs->s_atom);
    EXPECT_EQ(value_text(x), "1 2");
}

TEST_F(SelfAttrTest, ATypeChangeOfADictionaryValueKeepsNoStrayCopy) {
    orn_dictionary *mine = dictionary_new();
    write_object(mine);
    object_free(mine);
    void *held = held_object();
    set_attr(x, "type", "long");
    EXPECT_FALSE(orn::object_is_live(held));
    EXPECT_EQ(self_type(x), "long");

    // Back to "atom" with a dictionary: the new attribute holds its own.
    set_attr(x, "type", "atom");
    mine = dictionary_new();
    write_object(mine);
    object_free(mine);
    held = held_object();
    set_attr(x, "type", "float64");
    set_attr(x, "type", "atom");
    EXPECT_FALSE(orn::object_is_live(held));
}

TEST_F(SelfAttrTest, TypeWhileBound) {
    void *number = orn::patcher_newbox(top, "number", "slider");
    ASSERT_NE(number, nullptr);
    set_attr(x, "bindto", "slider");
    ASSERT_EQ(x->binding.target_box, number);
    EXPECT_EQ(x->self_attr, nullptr);
    EXPECT_EQ(attr_text(x, "type"), "atom"); // bound to the target's value

    set_attr(x, "type", "float32");
    EXPECT_EQ(x->type, gensym("float32"));
    EXPECT_EQ(attr_text(x, "type"), "atom");
    EXPECT_EQ(x->self_attr, nullptr);

    // Bound to an attribute: its type; one the target lacks: "atom".
    x->binding.target_object = jbox_get_object(number);
    x->binding.target_attr = gensym("min");
    EXPECT_EQ(attr_text(x, "type"), "float64");
    x->binding.target_attr = gensym("nosuch");
    EXPECT_EQ(attr_text(x, "type"), "atom");
    x->binding.target_object = nullptr;
    x->binding.target_attr = cs->s_empty;

    // The type chosen while bound applies to the next self-value attribute.
    set_attr(x, "bindto", "");
    ASSERT_EQ(x->binding.target_box, nullptr);
    EXPECT_EQ(self_type(x), "float32");
}

TEST_F(SelfAttrTest, TypeGetterReusesTheCallersArray) {
    void *type_attr = object_attr_get(x, gensym("type"));
    ASSERT_NE(type_attr, nullptr);
    orn_atom room[3];
    atom_setlong(&room[1], 42);
    orn_atom *argv = room;
    long argc = 3;
    void *args[3] = {x, &argc, &argv};
    object_method_imp(type_attr, cs->s_get, 3, args);
    EXPECT_EQ(argv, room);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(atom_getsym(room), cs->s_atom);
    EXPECT_EQ(atom_getlong(room + 1), 42);
}

} // namespace
} // namespace vexil_test
