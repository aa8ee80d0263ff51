// Class attributes, attribute-attributes, filters, flags, dynamic attributes,
// attribute arguments, and the notification every write sends.
#include "runtime_fixture.h"

#include "attributes/attributes.hpp"
#include "core/internal.hpp"

#include <cstring>
#include <functional>

namespace runtime_test {
namespace {

// The object under test, with a field for each storage type the default accessors convert to. The
// attributes find their fields through offsetof. The orn_object header comes first, because
// object_alloc's result is cast straight to Rec.
struct Rec {
    orn_object ob;
    unsigned char c;
    orn_long l;
    float f32;
    double f64;
    orn_symbol *sym;
    orn_atom atom;
    int32_t i32;
    // Written through an attribute whose clip filter keeps it between 0 and 2.
    orn_long thru;
    orn_long size_calls;
    orn_atom arr[4];
    // The live length of arr, kept by the default array accessors; entries of arr past it do not
    // count as part of the value.
    long arr_count;
    orn_atom own[3];
    long own_count; // kept by the custom accessors
    // Incremented by counting_set, so a test can tell that the custom setter ran even when the
    // stored value stays the same.
    orn_long setter_calls;
};

// Answers 12 whatever the object holds, so reading 12 proves that this getter ran. It fills the
// caller's buffer if there is one; otherwise it allocates one atom, which the caller must release
// with sysmem_freeptr.
orn_err size_get(Rec *, void *, long *argc, orn_atom **argv) {
    // A buffer counts as given when both the count and the pointer are nonzero; if either is zero,
    // a new one is allocated.
    if (!*argc || !*argv) {
        *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
        if (!*argv) return ORN_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setlong(*argv, 12);
    return ORN_ERR_NONE;
}

// Counts the call before looking at argc, so an empty write counts too but leaves l alone. It
// ignores the attribute argument and stores straight into l, which is why it can serve both
// "counted" and "l".
orn_err counting_set(Rec *x, void *, long argc, orn_atom *argv) {
    ++x->setter_calls;
    if (argc) x->l = atom_getlong(argv);
    return ORN_ERR_NONE;
}

// Hands out a new buffer with room for three atoms on each call, for the caller to free, and fills
// just the own_count atoms in use.
orn_err own_get(Rec *x, void *, long *argc, orn_atom **argv) {
    *argv = static_cast<orn_atom *>(sysmem_newptr(3 * sizeof(orn_atom)));
    std::memcpy(*argv, x->own, x->own_count * sizeof(orn_atom));
    *argc = x->own_count;
    return ORN_ERR_NONE;
}

orn_err own_set(Rec *x, void *, long argc, orn_atom *argv) {
    // The cap matches the size of own and keeps both this copy and the one in own_get within three
    // atoms. Five atoms in would leave own_count at 3 and drop the last two.
    x->own_count = argc > 3 ? 3 : argc;
    std::memcpy(x->own, argv, x->own_count * sizeof(orn_atom));
    return ORN_ERR_NONE;
}

// Builds the class "rec" and one live instance before each test. TearDown frees whatever x points
// to, so a test that frees x must put a new instance in its place.
class AttributesTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The instance size must be that of Rec, since the attribute offsets below point into it.
        c = class_new("rec", nullptr, nullptr, sizeof(Rec), nullptr, 0);
        add("c", cs->s_char, offsetof(Rec, c));
        add("l", cs->s_long, offsetof(Rec, l));
        add("f32", cs->s_float32, offsetof(Rec, f32));
        add("f64", cs->s_float64, offsetof(Rec, f64));
        add("sym", cs->s_symbol, offsetof(Rec, sym));
        add("atom", cs->s_atom, offsetof(Rec, atom));
        add("i32", cs->s_int32, offsetof(Rec, i32));
        add("thru", cs->s_long, offsetof(Rec, thru));
        // The filter goes onto the attribute object already in the class, so "thru" has to be
        // added before this look-up.
        attr_addfilter_clip(class_attr_get(c, gensym("thru")), 0, 2, 1, 1);
        // This attribute has no field of its own: its getter makes the value and the flags refuse
        // writes. Its type is symbol while size_get yields an integer, and tests read plain 12, so
        // a custom getter's atoms come through unconverted.
        class_addattr(c, attr_offset_new("size", cs->s_symbol, ORN_ATTR_SET_OPAQUE | ORN_ATTR_SET_OPAQUE_USER,
                                         orn_method_cast(&size_get), nullptr, 0));
        // Shares the field of "l" but has its own setter; with no getter given, reads use the
        // default one.
        class_addattr(c, attr_offset_new("counted", cs->s_long, 0, nullptr, orn_method_cast(&counting_set),
                                         offsetof(Rec, l)));
        // The default array accessors need two offsets, one for the count and one for the first
        // atom, plus the capacity of 4 that limits a write.
        class_addattr(c, attr_offset_array_new("arr", cs->s_atom, 4, 0, nullptr, nullptr,
                                               offsetof(Rec, arr_count), offsetof(Rec, arr)));
        // The count offset is 0 because own_get and own_set keep own_count themselves.
        class_addattr(c, attr_offset_array_new("own", cs->s_atom, 3, 0, orn_method_cast(&own_get),
                                               orn_method_cast(&own_set), 0, offsetof(Rec, own)));
        // Registering does not close the class: some tests add attributes to it later, and the
        // existing x answers to them.
        class_register(cs->s_box, c);
        x = static_cast<Rec *>(object_alloc(c));
    }
    void TearDown() override {
        freeobject(x);
        RuntimeTest::TearDown();
    }
    void add(const char *name, orn_symbol *type, long offset) {
        class_addattr(c, attr_offset_new(name, type, 0, nullptr, nullptr, offset));
    }
    // Reads an attribute as text, where floats end in f and symbols stand in single quotes.
    // Starting from a zero count and a null pointer makes the getter allocate, so the buffer is
    // freed here. A failed read gives "<error>", which then shows up in the comparison.
    std::string read(void *obj, const char *name) {
        long n = 0;
        orn_atom *v = nullptr;
        if (object_attr_getvalueof(obj, gensym(name), &n, &v) != ORN_ERR_NONE) return "<error>";
        std::string s = text_of(n, v);
        sysmem_freeptr(v);
        return s;
    }
    orn_class *c = nullptr;
    Rec *x = nullptr;
};

TEST_F(AttributesTest, DefaultAccessorsWriteAndReadTheField) {
    struct Case {
        const char *attr;
        std::vector<orn_atom> in;
        const char *out;
    } cases[] = {
        {"c", {long_atom(1)}, "1"},
        {"c", {long_atom(300)}, "44"},
        {"l", {long_atom(-7)}, "-7"},
        {"l", {float_atom(2.9)}, "2"},
        {"f32", {float_atom(0.1)}, "0.1f"},
        {"f32", {long_atom(5)}, "5f"},
        {"f64", {float_atom(0.25)}, "0.25f"},
        {"sym", {sym_atom("hello")}, "'hello'"},
        {"sym", {long_atom(3)}, "''"},
        {"atom", {sym_atom("any")}, "'any'"},
        {"atom", {float_atom(1.5)}, "1.5f"},
        {"i32", {long_atom(-2)}, "-2"},
        {"arr", {long_atom(1), sym_atom("b"), float_atom(3)}, "1 'b' 3f"},
        {"arr", {long_atom(1), long_atom(2), long_atom(3), long_atom(4), long_atom(5)}, "1 2 3 4"},
        {"arr", {}, ""},
        {"own", {long_atom(8), long_atom(9)}, "8 9"},
    };
    for (const Case &k : cases) {
        // The setter takes a pointer to non-const atoms, so it gets a copy and the table row stays
        // as written.
        std::vector<orn_atom> in = k.in;
        EXPECT_EQ(object_attr_setvalueof(x, gensym(k.attr), static_cast<long>(in.size()), in.data()),
                  ORN_ERR_NONE)
            << k.attr;
        EXPECT_EQ(read(x, k.attr), k.out)
            << k.attr << " <- " << text_of(static_cast<long>(in.size()), in.data());
    }
    // The rows share one object, so these fields hold what the last row for each attribute left:
    // the empty write to "arr" and the 5 written to "f32". Reading the fields directly shows that
    // the values landed in the struct.
    EXPECT_EQ(x->arr_count, 0);
    EXPECT_FLOAT_EQ(x->f32, 5.0f);
}

// Values outside the range land on the nearer bound, -3 on 0 and 7 on 2, while 1.5 lies inside and
// is cut to 1 by the long type.
TEST_F(AttributesTest, ClipFilterBoundsThru) {
    struct Case {
        orn_atom in;
        const char *out;
    } cases[] = {{long_atom(-3), "0"}, {long_atom(7), "2"}, {long_atom(1), "1"}, {float_atom(1.5), "1"}};
    for (const Case &k : cases) {
        orn_atom in = k.in;
        object_attr_setvalueof(x, gensym("thru"), 1, &in);
        EXPECT_EQ(read(x, "thru"), k.out) << text_of(1, &k.in);
        // The same through a message.
        x->thru = 1;
        // The field was just put back to 1, so a 0 or 2 read afterwards must come from the message
        // and not from the write before it.
        object_method_typed(x, gensym("thru"), 1, &in, nullptr);
        EXPECT_EQ(read(x, "thru"), k.out) << "message " << text_of(1, &k.in);
    }
}

// Tries three ways of writing by name: the direct call, an @ argument and a message. Each must
// leave the getter's 12 in place.
TEST_F(AttributesTest, ReadOnlyAttributeRefusesEveryWriteByName) {
    orn_atom v = long_atom(5);
    EXPECT_NE(object_attr_setvalueof(x, gensym("size"), 1, &v), ORN_ERR_NONE);
    orn_atom args[] = {sym_atom("@size"), long_atom(5)};
    attr_args_process(x, 2, args);
    EXPECT_EQ(read(x, "size"), "12");
    EXPECT_EQ(x->sym, nullptr);
    // A refused write must not announce a change, so no notice may have come from x up to here.
    EXPECT_TRUE(notices_of(x).empty());
    // A message of that name is refused too: it changes nothing and says why.
    EXPECT_NE(object_method_typed(x, gensym("size"), 1, &v, nullptr), ORN_ERR_NONE);
    EXPECT_EQ(read(x, "size"), "12");
    EXPECT_TRUE(console_has("attribute 'size' cannot be set"));
}

// First covers a setter given when the attribute is created, then one installed on "l", which
// until then used the default accessor.
TEST_F(AttributesTest, CustomSetterRunsOnEveryWriteAndCanBeInstalledLater) {
    orn_atom v = long_atom(3);
    object_attr_setvalueof(x, gensym("counted"), 1, &v);
    object_attr_setvalueof(x, gensym("counted"), 1, &v);
    EXPECT_EQ(x->setter_calls, 2) << "the setter runs even when the value is unchanged";
    // setmethod through the attribute object, as a class does right after adding it.
    void *attr = class_attr_get(c, gensym("l"));
    // The first argument picks which accessor to replace, here the setter; the second is the
    // function, passed as a plain pointer.
    void *args[2] = {cs->s_set, reinterpret_cast<void *>(orn_method_cast(&counting_set))};
    object_method_imp(attr, gensym("setmethod"), 2, args);
    object_attr_setlong(x, gensym("l"), 4);
    EXPECT_EQ(x->setter_calls, 3);
    // The value reads back as 4 because counting_set stores into l itself; a custom setter
    // replaces the default store.
    EXPECT_EQ(object_attr_getlong(x, gensym("l")), 4);
}

// Calls the attribute object's own methods directly, with no look-up of the attribute by name on
// x.
TEST_F(AttributesTest, AttributeObjectsAnswerTheirMethods) {
    void *attr = class_attr_get(c, gensym("f64"));
    EXPECT_EQ(object_method_imp(attr, cs->s_gettype, 0, nullptr), cs->s_float64);
    EXPECT_EQ(object_method_imp(attr, cs->s_getname, 0, nullptr), gensym("f64"));
    EXPECT_EQ(object_classname(attr), gensym("attr_offset"));
    orn_atom v = float_atom(6.5);
    // The atom count travels by value inside a pointer-sized argument, whereas the getter below
    // takes the addresses of its count and buffer.
    void *set_args[3] = {x, reinterpret_cast<void *>(1), &v};
    EXPECT_EQ(object_method_imp(attr, cs->s_set, 3, set_args), nullptr);
    EXPECT_DOUBLE_EQ(x->f64, 6.5);
    long n = 0;
    orn_atom *out = nullptr;
    void *get_args[3] = {x, &n, &out};
    object_method_imp(attr, cs->s_get, 3, get_args);
    EXPECT_EQ(text_of(n, out), "6.5f");
    sysmem_freeptr(out);
    // With no arguments this method returns a function pointer, the default set routine, which
    // other tests here cast and call.
    EXPECT_NE(object_method_imp(attr, gensym("set_default"), 0, nullptr), nullptr);
}

// A method added to an attribute class takes the place of the built-in one
// for every later call by name.
void *fixed_type(void *) { return gensym("replaced"); }

TEST_F(AttributesTest, AMethodAddedToAnAttributeClassIsTheOneCalled) {
    void *attr = class_attr_get(c, gensym("f64"));
    // Asking once before the change matters: an answer remembered from this call must not survive
    // the replacement below.
    ASSERT_EQ(object_method_imp(attr, cs->s_gettype, 0, nullptr), cs->s_float64);
    // The method is added to the class shared by offset attributes, not to this one attribute
    // object.
    orn_class *attr_class = static_cast<orn_object *>(attr)->o_class;
    ASSERT_EQ(class_addmethod(attr_class, orn_method_cast(&fixed_type), "gettype", ORN_ARG_CODE, 0),
              ORN_ERR_NONE);
    EXPECT_EQ(object_method_imp(attr, cs->s_gettype, 0, nullptr), gensym("replaced"));
    EXPECT_EQ(object_method_imp(attr, cs->s_getname, 0, nullptr), gensym("f64")) << "the others stay";
    // Attributes made by attribute_new have another class, so they still report their real type.
    // This one is not added to an object, so the test frees it itself.
    void *dynamic = attribute_new("other", cs->s_long, 0, nullptr, nullptr);
    EXPECT_EQ(object_method_imp(dynamic, cs->s_gettype, 0, nullptr), cs->s_long)
        << "the other attribute class keeps its own";
    freeobject(dynamic);
}

// Looking an attribute up by name follows every change: attributes added and
// removed, on the object and on its class, and objects freed.
TEST_F(AttributesTest, LookUpsFollowEveryChange) {
    orn_symbol *extra = gensym("extra"), *late = gensym("late");
    void *added = nullptr;
    // Keeps the pointer of the newest dynamic attribute, so the loop can check that the look-up
    // returns that very object and not an earlier one of the same name.
    auto add_extra = [&](orn_symbol *type) {
        added = attribute_new("extra", type, 0, nullptr, nullptr);
        object_addattr(x, added);
    };
    struct Step {
        const char *name;
        std::function<void()> change;
        bool extra_found, late_found;
    };
    // The steps build on each other and must run in this order. For example, "late" stays found
    // from the third step on because it belongs to the class, while "extra" goes away with its
    // object.
    const Step steps[] = {
        {"nothing yet", [] {}, false, false},
        {"dynamic added", [&] { add_extra(cs->s_long); }, true, false},
        {"class attribute added", [&] { add("late", cs->s_long, offsetof(Rec, l)); }, true, true},
        {"dynamic removed", [&] { object_deleteattr(x, extra); }, false, true},
        {"dynamic added again", [&] { add_extra(cs->s_symbol); }, true, true},
        {"object freed and another made",
         [&] {
             // A new object may well get the old address, so nothing remembered for the freed one
             // may answer for it; "extra" must be gone although the class is the same.
             freeobject(x);
             x = static_cast<Rec *>(object_alloc(c));
             added = nullptr;
         },
         false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The second pass repeats the look-up with nothing changed, so a first and a repeated
        // search must agree.
        for (int twice = 0; twice < 2; ++twice) {
            void *found = object_attr_get(x, extra);
            EXPECT_EQ(found != nullptr, step.extra_found);
            if (step.extra_found) {
                EXPECT_EQ(found, added);
            }
            EXPECT_EQ(object_attr_get(x, late) != nullptr, step.late_found);
            // Asking the object and asking the class must give the same attribute object, or null
            // from both before "late" is added.
            EXPECT_EQ(object_attr_get(x, late), class_attr_get(c, late));
        }
    }
    // The address is kept just to ask about it after the free. The look-up comes before the next
    // object_alloc, while no new instance can have taken that address.
    orn_object *gone = &x->ob;
    freeobject(x);
    EXPECT_EQ(object_attr_get(gone, late), nullptr) << "a freed object has no attributes";
    // TearDown frees x, so it needs a live instance again.
    x = static_cast<Rec *>(object_alloc(c));
}

// Text is split at blanks unless quoted: "Throughput mode" in quotes is one symbol and a quoted
// empty text is the empty symbol. For type atom each word takes its own type, so 2.5 is a float
// and -3 an integer.
TEST_F(AttributesTest, AttributeAttributesFromTextAndAtoms) {
    struct Case {
        const char *attrattr;
        orn_symbol *type;
        const char *text;
        const char *out;
    } cases[] = {
        {"enumvals", cs->s_symbol, "atom char long float32", "'atom' 'char' 'long' 'float32'"},
        {"label", cs->s_symbol, "\"Throughput mode\"", "'Throughput mode'"},
        {"basic", cs->s_long, "1", "1"},
        {"default", cs->s_atom, "\"\" 2.5 -3 x", "'' 2.5f -3 'x'"},
        {"initial", cs->s_atom, "", ""},
        {"style", cs->s_symbol, "onoff", "'onoff'"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(class_attr_addattr_parse(c, "thru", k.attrattr, k.type, 0, k.text), ORN_ERR_NONE)
            << k.attrattr;
        long n = 0;
        orn_atom *v = nullptr;
        // This must succeed for the empty text as well: the attribute-attribute exists and holds
        // zero atoms, which differs from not being there.
        ASSERT_EQ(class_attr_getattr(c, gensym("thru"), gensym(k.attrattr), &n, &v), ORN_ERR_NONE)
            << k.attrattr;
        EXPECT_EQ(text_of(n, v), k.out) << k.attrattr;
        sysmem_freeptr(v);
    }
    orn_atom one = long_atom(1);
    EXPECT_EQ(class_attr_addattr_atoms(c, "thru", "save", cs->s_long, 0, 1, &one), ORN_ERR_NONE);
    long n = 0;
    orn_atom *v = nullptr;
    class_attr_getattr(c, gensym("thru"), gensym("save"), &n, &v);
    EXPECT_EQ(text_of(n, v), "1");
    sysmem_freeptr(v);
    // An attribute-attribute needs an attribute to hang on, so a name the class does not have is
    // an error.
    EXPECT_NE(class_attr_addattr_parse(c, "missing", "label", cs->s_symbol, 0, "x"), ORN_ERR_NONE);
}

TEST_F(AttributesTest, StickyCategoryReachesAttributesUntilCleared) {
    orn_class *k = class_new("sticky", nullptr, nullptr, sizeof(Rec), nullptr, 0);
    orn_symbol *category = gensym("category");
    // From here until the clear, each attribute added to k gets its own "category", so the order
    // of the calls decides who has it: "a" and "b" come before the clear, "c" after it.
    class_sticky(k, gensym("sticky_attr"), category,
                 attribute_new_format("category", cs->s_symbol, 0, "s", gensym("Behavior")));
    class_addattr(k, attr_offset_new("a", cs->s_long, 0, nullptr, nullptr, offsetof(Rec, l)));
    class_addattr(k, attr_offset_new("b", cs->s_long, 0, nullptr, nullptr, offsetof(Rec, thru)));
    class_sticky_clear(k, gensym("sticky_attr"), category);
    class_addattr(k, attr_offset_new("c", cs->s_long, 0, nullptr, nullptr, offsetof(Rec, i32)));
    struct Case {
        const char *attr;
        bool has;
    } cases[] = {{"a", true}, {"b", true}, {"c", false}};
    for (const Case &e : cases) {
        long n = 0;
        orn_atom *v = nullptr;
        // The query goes to the class, so k needs neither registering nor an instance.
        orn_err r = class_attr_getattr(k, gensym(e.attr), category, &n, &v);
        EXPECT_EQ(r == ORN_ERR_NONE, e.has) << e.attr;
        if (e.has) {
            EXPECT_EQ(text_of(n, v), "'Behavior'") << e.attr;
        }
        sysmem_freeptr(v);
    }
}

// A dynamic attribute stores its own value, with no field in Rec and no fixed length. Conversion
// works per atom: 257 as char is 257 - 256 = 1, -3.9 is cut toward zero to -3, and a symbol given
// to a float type becomes 0.
TEST_F(AttributesTest, DynamicAttributesConvertToTheirType) {
    struct Case {
        orn_symbol *type;
        std::vector<orn_atom> in;
        const char *out;
    } cases[] = {
        {cs->s_float32, {long_atom(5)}, "5f"},
        {cs->s_float32, {float_atom(0.1)}, "0.1f"},
        {cs->s_float64, {long_atom(-1), sym_atom("z")}, "-1f 0f"},
        {cs->s_long, {float_atom(3.9), long_atom(2)}, "3 2"},
        {cs->s_int64, {float_atom(-3.9)}, "-3"},
        {cs->s_char, {long_atom(257)}, "1"},
        {cs->s_symbol, {sym_atom("s"), long_atom(1)}, "'s' ''"},
        {cs->s_atom, {sym_atom("s"), long_atom(1), float_atom(2)}, "'s' 1 2f"},
        {cs->s_atom, {}, ""},
    };
    for (const Case &k : cases) {
        void *a = attribute_new("dyn", k.type, 0, nullptr, nullptr);
        ASSERT_EQ(object_addattr(x, a), ORN_ERR_NONE);
        std::vector<orn_atom> in = k.in;
        object_attr_setvalueof(x, gensym("dyn"), static_cast<long>(in.size()), in.data());
        EXPECT_EQ(read(x, "dyn"), k.out)
            << k.type->s_name << " <- " << text_of(static_cast<long>(in.size()), in.data());
        // The name has to be free again for the next row, since adding a second attribute of the
        // same name is refused as a duplicate.
        EXPECT_EQ(object_deleteattr(x, gensym("dyn")), ORN_ERR_NONE);
    }
    // float32 keeps float precision, not double.
    void *a = attribute_new("narrow", cs->s_float32, 0, nullptr, nullptr);
    object_addattr(x, a);
    // The temporary vector lives until the end of this statement, so its data stays valid for the
    // whole call.
    object_attr_setvalueof(x, gensym("narrow"), 1, std::vector<orn_atom>{float_atom(0.1)}.data());
    // The exact comparison is meant: 0.1f widened to double is about 0.1000000015, so a value kept
    // in double precision would not be equal.
    EXPECT_EQ(object_attr_getfloat(x, gensym("narrow")), static_cast<double>(0.1f));
}

// A value written over one of the same length converts to the attribute's
// type as the first write does; only "atom" keeps the atoms as they come.
TEST_F(AttributesTest, RewritesOfTheSameLengthConvertToo) {
    struct Case {
        orn_symbol *type;
        std::vector<orn_atom> first, second;
        const char *out;
    } cases[] = {
        {cs->s_long, {long_atom(1)}, {float_atom(3.9)}, "3"},
        {cs->s_float32, {float_atom(1)}, {long_atom(5), float_atom(0.1)}, "5f 0.1f"},
        {cs->s_symbol, {sym_atom("a")}, {long_atom(2)}, "''"},
        {cs->s_char, {long_atom(1), long_atom(2)}, {long_atom(258), long_atom(3)}, "2 3"},
        {cs->s_atom, {long_atom(1)}, {float_atom(3.9)}, "3.9f"},
        {cs->s_atom, {long_atom(1), long_atom(2)}, {sym_atom("s"), float_atom(2)}, "'s' 2f"},
    };
    for (const Case &k : cases) {
        void *a = attribute_new("dyn", k.type, 0, nullptr, nullptr);
        ASSERT_EQ(object_addattr(x, a), ORN_ERR_NONE);
        std::vector<orn_atom> first = k.first, second = k.second;
        object_attr_setvalueof(x, gensym("dyn"), static_cast<long>(first.size()), first.data());
        object_attr_setvalueof(x, gensym("dyn"), static_cast<long>(second.size()), second.data());
        EXPECT_EQ(read(x, "dyn"), k.out)
            << k.type->s_name << " <- " << text_of(static_cast<long>(second.size()), second.data());
        EXPECT_EQ(object_deleteattr(x, gensym("dyn")), ORN_ERR_NONE);
    }
}

// Reading an attribute as one integer follows every change between two reads:
// its value, its getter, an attribute of the same name put in front of it and
// taken away, and the object freed and another made.
TEST_F(AttributesTest, IntegerReadsFollowEveryChange) {
    orn_symbol *l = gensym("l");
    struct Step {
        const char *name;
        std::function<void()> change;
        orn_long expected;
    };
    const Step steps[] = {
        {"at first", [] {}, 0},
        {"written", [&] { object_attr_setlong(x, l, 6); }, 6},
        {"written again", [&] { object_attr_setlong(x, l, -2); }, -2},
        {"a dynamic attribute of that name in front",
         [&] {
             // The dynamic attribute hides the class attribute of the same name, so the 9 goes
             // into it and the field keeps -2. That is what the next step reads once the dynamic
             // one is removed.
             void *a = attribute_new("l", cs->s_long, 0, nullptr, nullptr);
             object_addattr(x, a);
             object_attr_setlong(x, l, 9);
         },
         9},
        {"the dynamic one removed", [&] { object_deleteattr(x, l); }, -2},
        {"getter replaced",
         [&] {
             // After this the field no longer matters to a read: size_get answers 12. The getter
             // belongs to the class attribute, so the new object in the last step reads 12 as
             // well.
             void *args[2] = {cs->s_get, reinterpret_cast<void *>(orn_method_cast(&size_get))};
             object_method_imp(class_attr_get(c, l), gensym("setmethod"), 2, args);
         },
         12},
        {"object freed and another made",
         [&] {
             freeobject(x);
             x = static_cast<Rec *>(object_alloc(c));
         },
         12},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Reads twice so that a repeated read is checked as well as the first one after a change.
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_EQ(object_attr_getlong(x, l), step.expected);
    }
}

// A client of an attribute hears that the attribute goes away: from then on
// the attribute is not found by its name, whether it was removed from its
// object or the object itself is being freed.
void *g_found_on_free = nullptr;
// Runs while the attribute is going away, and looks it up on the object stored in user. Other
// messages are ignored, so the recorded result comes from the free notice.
void look_up_extra_on_free(Probe *self, const Notice &n) {
    if (n.msg == gensym("free")) g_found_on_free = object_attr_get(self->user, gensym("extra"));
}

TEST_F(AttributesTest, AnAttributeGoingAwayIsNoLongerFoundByName) {
    orn_symbol *extra = gensym("extra");
    struct Case {
        const char *name;
        bool free_object; // else the attribute is removed
    };
    for (const Case &k : {Case{"removed from its object", false}, Case{"its object freed", true}}) {
        SCOPED_TRACE(k.name);
        void *attr = attribute_new("extra", cs->s_long, 0, nullptr, nullptr);
        ASSERT_EQ(object_addattr(x, attr), ORN_ERR_NONE);
        Probe *watch = new_probe();
        // The probe watches the attribute itself, not x, so it hears the attribute's own free
        // notice in both cases.
        object_attach_byptr(watch, attr);
        watch->user = x;
        watch->on_notify = &look_up_extra_on_free;
        // This look-up succeeds first, so the test also covers a search result remembered from
        // before the removal.
        ASSERT_EQ(object_attr_get(x, extra), attr);
        // Starting from a non-null value makes the null check below prove two things: the callback
        // ran, and it found nothing.
        g_found_on_free = attr;
        if (k.free_object) {
            freeobject(x);
            x = static_cast<Rec *>(object_alloc(c));
        } else {
            EXPECT_EQ(object_deleteattr(x, extra), ORN_ERR_NONE);
        }
        EXPECT_EQ(g_found_on_free, nullptr);
        EXPECT_EQ(object_attr_get(x, extra), nullptr);
        freeobject(watch);
    }
}

// A reader of one integer registered for a getter after reads through that
// getter is the one asked from the next read on.
orn_err seven_get(void *, void *, long *argc, orn_atom **argv) {
    if (!*argc || !*argv) {
        *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
        if (!*argv) return ORN_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setlong(*argv, 7);
    return ORN_ERR_NONE;
}
int g_seven_reads = 0;
// Returns the same 7 as seven_get, so the value cannot tell which of the two was asked; the
// counter can.
orn_long seven_read(void *) { return ++g_seven_reads, 7; }

TEST_F(AttributesTest, AReaderRegisteredAfterReadsIsAskedFromTheNextRead) {
    orn_symbol *seven = gensym("seven");
    class_addattr(c, attr_offset_new("seven", cs->s_long, 0, orn_method_cast(&seven_get), nullptr, 0));
    // This read has to come first: it goes through seven_get before a reader is registered for it.
    EXPECT_EQ(object_attr_getlong(x, seven), 7);
    // The reader is tied to the getter function rather than to one attribute.
    ASSERT_TRUE(orn::rt::attr_add_long_reader(orn_method_cast(&seven_get), &seven_read));
    g_seven_reads = 0;
    EXPECT_EQ(object_attr_getlong(x, seven), 7);
    EXPECT_EQ(g_seven_reads, 1);
}

TEST_F(AttributesTest, DynamicAttributeMethodsAndCopies) {
    void *a = attribute_new("self", cs->s_atom, 771, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, a), ORN_ERR_NONE);
    EXPECT_EQ(object_classname(a), gensym("attribute"));
    EXPECT_EQ(object_attr_get(x, gensym("self")), a);
    EXPECT_EQ(object_method_imp(a, cs->s_gettype, 0, nullptr), cs->s_atom);

    using DefaultSet = orn_err (*)(void *, void *, long, orn_atom *);
    // The returned pointer is a plain function taking object, attribute, count and atoms, so it is
    // cast back and called directly.
    auto set = reinterpret_cast<DefaultSet>(object_method_imp(a, gensym("set_default"), 0, nullptr));
    ASSERT_NE(set, nullptr);
    orn_object *held = static_cast<orn_object *>(object_alloc(probe_class));
    orn_atom v[2];
    atom_setobj(v, held);
    atom_setlong(v + 1, 3);
    EXPECT_EQ(set(x, a, 2, v), ORN_ERR_NONE);

    long n = 0;
    orn_atom *copy = nullptr;
    void *get_args[3] = {x, &n, &copy};
    object_method_imp(a, cs->s_get, 3, get_args);
    ASSERT_EQ(n, 2);
    // The getter copies atoms but not the objects they point to, so the copy refers to the same
    // probe.
    EXPECT_EQ(atom_getobj(copy), held) << "an object atom points to the stored object";
    // Changes the caller's buffer before freeing it; the read below must still give 3.
    atom_setlong(copy + 1, 99);
    sysmem_freeptr(copy);
    EXPECT_EQ(read(x, "self"), "<obj> 3") << "the value is not the copy";

    EXPECT_EQ(set(x, a, 0, nullptr), ORN_ERR_NONE);
    EXPECT_EQ(read(x, "self"), "") << "the default set routine with no atoms leaves it empty";
    // The attribute was emptied above, so it no longer holds an atom pointing to this object when
    // it is freed.
    freeobject(held);
}

// Class attributes are listed in the order SetUp adds them, followed by the dynamic ones.
TEST_F(AttributesTest, NamesListClassAndDynamicAttributes) {
    object_addattr(x, attribute_new("extra", cs->s_long, 0, nullptr, nullptr));
    long n = 0;
    orn_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(x, &n, &names), ORN_ERR_NONE);
    std::string all;
    for (long i = 0; i < n; ++i)
        all += std::string(names[i]->s_name) + " ";
    // Just the array belongs to the caller; the names in it are shared symbols.
    sysmem_freeptr(names);
    EXPECT_EQ(all, "c l f32 f64 sym atom i32 thru size counted arr own extra ");
    EXPECT_EQ(object_addattr(x, attribute_new("extra", cs->s_long, 0, nullptr, nullptr)), ORN_ERR_DUPLICATE);
}

// The offset is the index of the first atom that starts with @, or the count of atoms if there is
// none: 2 for the first row, 0 for the second and 2 for the third.
TEST_F(AttributesTest, AttributeArgumentsGoThroughTheSetters) {
    struct Case {
        std::vector<orn_atom> args;
        long offset;
    } cases[] = {
        {{sym_atom("name"), sym_atom("path"), sym_atom("@l"), long_atom(4), sym_atom("@arr"), long_atom(1),
          long_atom(2)},
         2},
        {{sym_atom("@thru"), long_atom(9)}, 0},
        {{long_atom(1), long_atom(2)}, 2},
    };
    for (const Case &k : cases) {
        std::vector<orn_atom> a = k.args;
        EXPECT_EQ(attr_args_offset(static_cast<short>(a.size()), a.data()), k.offset)
            << text_of(a.size(), a.data());
        // Each @name takes the atoms up to the next @name or the end, so "@arr" gets both 1 and 2.
        // Atoms before the first @ are left alone, and the third row therefore changes nothing.
        attr_args_process(x, static_cast<short>(a.size()), a.data());
    }
    EXPECT_EQ(x->l, 4);
    EXPECT_EQ(read(x, "arr"), "1 2");
    // The 9 was clipped to 2, so arguments pass through the attribute's filter like other writes.
    EXPECT_EQ(x->thru, 2);
    orn_atom bad[] = {sym_atom("@nope"), long_atom(1)};
    // An unknown name is reported on the console; the call has no result to check.
    attr_args_process(x, 2, bad);
    EXPECT_TRUE(console_has("no attribute nope"));
}

TEST_F(AttributesTest, DisabledMarks) {
    EXPECT_EQ(object_attr_getdisabled(x, gensym("l")), 0);
    object_attr_setdisabled(x, gensym("l"), 1);
    EXPECT_EQ(object_attr_getdisabled(x, gensym("l")), 1);
    object_attr_setdisabled(x, gensym("l"), 0);
    EXPECT_EQ(object_attr_getdisabled(x, gensym("l")), 0);
}

// Who hears about a write, and with which sender.
TEST_F(AttributesTest, WritesNotifyWithTheRightSender) {
    Probe *own = new_probe();      // attached to the object
    Probe *boxwatch = new_probe(); // attached to the box holding the object
    Probe *box = new_probe();      // stands in for a generic-object box
    object_attach_byptr(own, x);
    object_attach_byptr(boxwatch, box);
    object_attach_byptr(x, box); // the held object is a client of its box too: no echo to it
    // Links x to its box, so that a write to x is announced a second time with the box as sender.
    orn::rt::set_held_box(x, box);

    void *dyn = attribute_new("self", cs->s_atom, 0, nullptr, nullptr);
    object_addattr(x, dyn);
    void *valueof = attribute_new("valueof", cs->s_atom, 0, nullptr, nullptr);
    object_addattr(x, valueof);
    void *initial = attribute_new("parameter_initial", cs->s_atom, 0, nullptr, nullptr);
    // This attribute belongs to another attribute rather than to x, which gives the third row a
    // two-level chain of owners.
    object_addattr(valueof, initial);

    struct Case {
        const char *name;
        void *target; // written object
        const char *attr;
        void *attr_object;
        void *sender_to_own;
        // The data names the written attribute in each row while the sender varies. Watchers of x
        // hear x for a class attribute, the attribute itself for a dynamic one, and the owning
        // attribute for a nested one. Watchers of the box hear the box.
        void *sender_to_boxwatch;
    } cases[] = {
        {"class attribute", x, "l", class_attr_get(c, gensym("l")), x, box},
        {"dynamic attribute", x, "self", dyn, dyn, box},
        {"attribute of an attribute", valueof, "parameter_initial", initial, valueof, box},
    };
    for (const Case &k : cases) {
        notices.clear();
        orn_atom v = long_atom(1);
        object_attr_setvalueof(k.target, gensym(k.attr), 1, &v);
        auto a = notices_of(own);
        // The exact count matters as much as the sender: a write reaching a client by two routes
        // would show as two notices.
        ASSERT_EQ(a.size(), 1u) << k.name;
        EXPECT_EQ(a[0].msg, cs->s_attr_modified) << k.name;
        EXPECT_EQ(a[0].sender, k.sender_to_own) << k.name;
        EXPECT_EQ(a[0].data, k.attr_object) << k.name;
        auto b = notices_of(boxwatch);
        ASSERT_EQ(b.size(), 1u) << k.name;
        EXPECT_EQ(b[0].sender, k.sender_to_boxwatch) << k.name;
        EXPECT_EQ(b[0].data, k.attr_object) << k.name;
    }
    freeobject(own);
    freeobject(boxwatch);
    freeobject(box);
}

// A write by name announces from the attribute it reaches now, and after a
// setter that freed something, only while that attribute is still there.
Probe *g_freed_by_setter = nullptr;
// Frees another object in the middle of a write and then stores the value through the default
// routine, since a custom setter takes the place of the default store.
orn_err set_freeing_a_probe(Rec *x, void *attr, long argc, orn_atom *argv) {
    if (g_freed_by_setter) freeobject(g_freed_by_setter);
    // Cleared so that the probe is freed once, even if the setter runs again or the test cleans up
    // afterwards.
    g_freed_by_setter = nullptr;
    using Setter = orn_err (*)(void *, void *, long, orn_atom *);
    auto store = reinterpret_cast<Setter>(object_method_imp(attr, gensym("set_default"), 0, nullptr));
    return store(x, attr, argc, argv);
}
// Deletes the attribute that is being written and still returns success. The write must therefore
// report no error and send no notice, and may not use the attribute afterwards.
orn_err set_removing_itself(Rec *x, void *, long, orn_atom *) {
    object_deleteattr(x, gensym("dyn"));
    return ORN_ERR_NONE;
}

TEST_F(AttributesTest, AWriteByNameAnnouncesFromTheAttributeItReachesNow) {
    orn_symbol *dyn = gensym("dyn");
    Probe *own = new_probe();
    object_attach_byptr(own, x);
    struct Case {
        const char *name;
        orn_method setter;
        bool replaced; // the attribute is replaced by one of the same name after a first write
        bool announced;
    } cases[] = {
        {"the default setter", nullptr, false, true},
        {"replaced under its name", nullptr, true, true},
        {"a setter that frees another object", orn_method_cast(&set_freeing_a_probe), false, true},
        {"a setter that removes its attribute", orn_method_cast(&set_removing_itself), false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        void *attr = attribute_new("dyn", cs->s_atom, 0, nullptr, k.setter);
        ASSERT_EQ(object_addattr(x, attr), ORN_ERR_NONE);
        orn_atom v = long_atom(3);
        if (k.replaced) {
            EXPECT_EQ(object_attr_setvalueof(x, dyn, 1, &v), ORN_ERR_NONE); // the look-up is kept
            ASSERT_EQ(object_deleteattr(x, dyn), ORN_ERR_NONE);
            // From here attr is the new attribute, so the sender and data checks below fail if the
            // write still announces from the removed one.
            attr = attribute_new("dyn", cs->s_atom, 0, nullptr, nullptr);
            ASSERT_EQ(object_addattr(x, attr), ORN_ERR_NONE);
        }
        // Each row gets a probe, though one setter alone frees it; the end of the loop releases it
        // for the others.
        g_freed_by_setter = new_probe();
        // Drops what was recorded by adding, by the first write and by the replacement, so that
        // just the write below is counted.
        notices.clear();
        EXPECT_EQ(object_attr_setvalueof(x, dyn, 1, &v), ORN_ERR_NONE);
        auto a = notices_of(own);
        ASSERT_EQ(a.size(), k.announced ? 1u : 0u);
        if (k.announced) {
            EXPECT_EQ(a[0].msg, cs->s_attr_modified);
            EXPECT_EQ(a[0].sender, attr);
            EXPECT_EQ(a[0].data, attr);
            EXPECT_EQ(read(x, "dyn"), "3");
            // Frees the name for the next row; a setter that removed its own attribute has done so
            // already.
            EXPECT_EQ(object_deleteattr(x, dyn), ORN_ERR_NONE);
        } else {
            EXPECT_EQ(object_attr_get(x, dyn), nullptr);
        }
        if (g_freed_by_setter) freeobject(g_freed_by_setter);
        g_freed_by_setter = nullptr;
    }
    freeobject(own);
}

// An attribute object that no object owns, whose setter adds it to an
// attribute object: the write is announced by that attribute object, as the
// owner it has once the setter has run.
void *g_owner_to_be = nullptr;
// Changes the attribute's owner during the write, so the announcer must look up the owner after
// the setter returns and not before.
orn_err set_joining_an_owner(Rec *, void *attr, long, orn_atom *) {
    object_addattr(g_owner_to_be, attr);
    return ORN_ERR_NONE;
}

TEST_F(AttributesTest, AnAttributeGivenAnOwnerByItsSetterIsAnnouncedAsOwned) {
    void *valueof = attribute_new("valueof", cs->s_atom, 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, valueof), ORN_ERR_NONE);
    Probe *own = new_probe();
    object_attach_byptr(own, x);
    g_owner_to_be = valueof;
    void *joining = attribute_new("joining", cs->s_atom, 0, nullptr, orn_method_cast(&set_joining_an_owner));
    // Watches the joining attribute directly and would hear a notice if it announced the write
    // itself, as a dynamic attribute of x does.
    Probe *watch = new_probe();
    object_attach_byptr(watch, joining);
    notices.clear();
    orn_atom v = long_atom(1);
    void *args[3] = {x, reinterpret_cast<void *>(intptr_t(1)), &v};
    // The attribute has no owner yet and cannot be reached by name, so its set method is called
    // directly, with x as the object and a count of 1.
    object_method_imp(joining, cs->s_set, 3, args);
    EXPECT_TRUE(notices_of(watch).empty()) << "announced by its owner, not by itself";
    auto b = notices_of(own);
    // The notice travels up the chain: joining now belongs to valueof, valueof belongs to x, and
    // the probe is attached to x.
    ASSERT_EQ(b.size(), 1u) << "the owner's owner hears it from the owner";
    EXPECT_EQ(b[0].sender, valueof);
    EXPECT_EQ(b[0].data, joining);
    freeobject(watch);
    freeobject(own);
}

} // namespace
} // namespace runtime_test
