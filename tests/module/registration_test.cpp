// The `vexil` and `vexil_obex` classes as the host keeps them after the
// module's start-up: attributes in order with their declarations and
// attribute-attributes, messages with their codes, the companion class.
#include "attributes/attributes.hpp"
#include "support/core_helpers.h"

#include <cstddef>

namespace vexil_test {
namespace {

using orn::rt::AttrRecord;

// Reads the class records the host holds once the module is loaded and compares them with tables
// of expected declarations. The fixture's tests look the class up by namespace and name, then go
// through its attribute list, its method map and its size and argument codes; record and attrattr
// reach a single attribute or one of its attribute-attributes. These tables pin names, order,
// types and field offsets, so a change to the module's registration or to the object's layout has
// to agree with them. The last test manages its own runtime, because it must register a class
// before the module loads.
class RegistrationTest : public HostTest {
  protected:
    orn_class *vexil_cls() { return class_getifloaded(cs->s_box, gensym("vexil")); }
    AttrRecord *record(const char *name) {
        return reinterpret_cast<AttrRecord *>(class_attr_get(vexil_cls(), gensym(name)));
    }
    std::string attrattr(const char *attr, const char *attrattr) {
        long argc = 0;
        orn_atom *argv = nullptr;
        // A missing attribute-attribute gives "<absent>", which keeps it apart from one that
        // exists without atoms and gives "", as the default of "initial" does.
        if (class_attr_getattr(vexil_cls(), gensym(attr), gensym(attrattr), &argc, &argv) != ORN_ERR_NONE)
            return "<absent>";
        std::string out = text_of(argc, argv);
        // The lookup hands its array over to the caller, so it is freed here, once its text has
        // been copied into the string.
        sysmem_freeptr(argv);
        return out;
    }
};

// A real offset is never negative, so -1 can mark the row whose offset is not compared; 0 would be
// a possible offset.
constexpr long no_offset = -1;
// The bound name lies in a struct nested in the object, so its place from the object's start is
// the sum of both offsets.
constexpr long binding_bindto = offsetof(vexil_object, binding) + offsetof(vexil_binding, bindto);

TEST_F(RegistrationTest, AttributesInOrderWithTheirDeclarations) {
    struct Case {
        const char *name;
        const char *type;
        long flags;
        bool custom_getter, custom_setter;
        long array_size; // 0: a plain attribute
        long offset;
    } cases[] = {
        {"bindto", "symbol", 0, false, true, 0, binding_bindto},
        {"dirty", "char", 0, false, false, 0, offsetof(vexil_object, dirty)},
        {"autorestore", "char", 0, false, false, 0, offsetof(vexil_object, autorestore)},
        {"thru", "long", 0, false, false, 0, offsetof(vexil_object, thru)},
        {"type", "symbol", 0, true, true, 0, offsetof(vexil_object, type)},
        {"invisible", "char", 0, false, true, 0, offsetof(vexil_object, invisible)},
        {"default_priority", "long", 0, false, false, 0, offsetof(vexil_object, default_priority)},
        {"default_active", "char", 0, false, false, 0, offsetof(vexil_object, default_active)},
        {"default_interp", "atom", 0, true, true, 2, offsetof(vexil_object, default_interp)},
        {"initial", "atom", 0, true, true, 256, offsetof(vexil_object, initial_atoms)},
        {"size", "symbol", 514, true, false, 0, no_offset},
        {"name", "symbol", 0, false, true, 0, offsetof(vexil_object, name)},
    };
    orn_class *c = vexil_cls();
    ASSERT_NE(c, nullptr);
    // The table fixes the first twelve positions only; further attributes may follow them.
    // Stopping here when there are fewer keeps the loop from indexing past the end of the list.
    ASSERT_GE(c->attrs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &k = cases[i];
        SCOPED_TRACE(k.name);
        // The record is taken by position rather than by name, so swapping two registrations fails
        // even if both declarations are right.
        auto *a = reinterpret_cast<AttrRecord *>(c->attrs[i]);
        EXPECT_EQ(a->name, gensym(k.name));
        EXPECT_EQ(a->type, gensym(k.type));
        EXPECT_EQ(a->flags, k.flags);
        EXPECT_EQ(a->getter != nullptr, k.custom_getter);
        EXPECT_EQ(a->setter != nullptr, k.custom_setter);
        EXPECT_EQ(a->array, k.array_size != 0);
        // For an array attribute the size is its greatest number of atoms, 2 for "default_interp"
        // and 256 for "initial", and the count's offset must be 0. Plain attributes have neither
        // value checked.
        if (k.array_size) {
            EXPECT_EQ(a->size, k.array_size);
            EXPECT_EQ(a->offsetcount, 0);
        }
        if (k.offset != no_offset) {
            EXPECT_EQ(a->offset, k.offset);
        }
    }
}

TEST_F(RegistrationTest, ThruCarriesAClipFilterFromZeroToTwo) {
    AttrRecord *thru = record("thru");
    ASSERT_NE(thru, nullptr);
    // The switches are checked as well as the bounds, because a minimum of 0 would look the same
    // in a record where no minimum had been set.
    EXPECT_TRUE(thru->clip);
    EXPECT_TRUE(thru->usemin);
    EXPECT_TRUE(thru->usemax);
    EXPECT_EQ(thru->min, 0);
    EXPECT_EQ(thru->max, 2);
}

TEST_F(RegistrationTest, AttributeAttributes) {
    // A text of "<absent>" requires that the attribute-attribute was never added, while ""
    // requires that it exists and holds no atoms. Lists such as "enumvals" are compared as one
    // line with their atoms joined by spaces.
    struct Case {
        const char *attr, *attrattr, *text;
    } cases[] = {
        {"bindto", "label", "Bound Object"},
        {"bindto", "category", "Behavior"},
        {"bindto", "basic", "1"},
        {"dirty", "label", "Dirty Patcher Flag"},
        {"dirty", "category", "Behavior"},
        {"dirty", "style", "onoff"},
        {"dirty", "basic", "<absent>"},
        {"autorestore", "label", "Restore Saved Value at Patcher Load"},
        {"autorestore", "category", "Behavior"},
        {"autorestore", "style", "onoff"},
        {"autorestore", "basic", "1"},
        {"thru", "label", "Throughput mode"},
        {"thru", "category", "Behavior"},
        {"thru", "style", "enumindex"},
        {"thru", "enumvals",
         "Suppress output on change (bang only) Output value on change Suppress output when triggered from "
         "inlet"},
        {"thru", "basic", "1"},
        {"type", "label", "Data Type"},
        {"type", "category", "Behavior"},
        {"type", "style", "enum"},
        {"type", "enumvals", "atom char long float32 float64 symbol"},
        {"type", "default", "atom"},
        {"invisible", "label", "Hide From Vexilstorage"},
        {"invisible", "category", "Vexilstorage"},
        {"invisible", "style", "onoff"},
        {"default_priority", "label", "Vexilstorage Default Priority"},
        {"default_priority", "category", "Vexilstorage"},
        {"default_active", "label", "Vexilstorage Default Active State"},
        {"default_active", "category", "Vexilstorage"},
        {"default_interp", "label", "Vexilstorage Default Interpolation Mode"},
        {"default_interp", "category", "Vexilstorage"},
        {"initial", "label", "Initial Value"},
        {"initial", "category", "Vexilstorage"},
        {"initial", "default", ""},
        {"initial", "save", "1"},
        {"initial", "basic", "1"},
        {"size", "invisible", "1"},
        {"size", "category", "<absent>"},
        {"size", "label", "<absent>"},
        {"name", "label", "Scripting Name"},
        {"name", "invisible", "1"},
        {"name", "category", "<absent>"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(attrattr(k.attr, k.attrattr), k.text) << k.attr << " " << k.attrattr;
}

TEST_F(RegistrationTest, EnumTextsAreSymbolsAndDefaultsTakeTheirAttributesType) {
    long argc = 0;
    orn_atom *argv = nullptr;
    ASSERT_EQ(class_attr_getattr(vexil_cls(), gensym("thru"), gensym("enumvals"), &argc, &argv),
              ORN_ERR_NONE);
    // The joined text in the table above cannot show where one entry ends and the next begins,
    // since the entries contain spaces themselves. Counting three atoms proves that each mode's
    // text is a single symbol, and stopping on another count guards the loop below.
    ASSERT_EQ(argc, 3);
    for (long i = 0; i < argc; ++i)
        EXPECT_EQ(argv[i].a_type, ORN_ATOM_SYM);
    sysmem_freeptr(argv);

    struct Case {
        const char *attr, *type;
    } cases[] = {{"type", "symbol"}, {"initial", "atom"}};
    for (const Case &k : cases) {
        // An attribute-attribute is an object of its own, found on the attribute and asked for its
        // type by message. So the default of "type" must be a symbol, while that of "initial" must
        // be an atom.
        void *dflt = object_attr_get(class_attr_get(vexil_cls(), gensym(k.attr)), gensym("default"));
        ASSERT_NE(dflt, nullptr) << k.attr;
        auto *type = static_cast<orn_symbol *>(object_method_imp(dflt, cs->s_gettype, 0, nullptr));
        EXPECT_EQ(type, gensym(k.type)) << k.attr;
    }
}

TEST_F(RegistrationTest, MessagesWithTheirCodes) {
    // This value belongs to the table alone and is never expected in a method record; it selects
    // the check for zero codes instead of the check for exactly one.
    constexpr short none = -1;
    struct Case {
        const char *name;
        short code; // none: no arguments
        bool parameter;
        orn_method routine; // checked when given: the host's own routines
    } cases[] = {
        {"dblclick", ORN_ARG_CODE, false, nullptr},
        {"isvexil", ORN_ARG_CODE, false, orn_method_cast(method_true)},
        {"getb", ORN_ARG_CODE, false, nullptr},
        {"getp", ORN_ARG_CODE, false, nullptr},
        {"setp", ORN_ARG_CODE, false, nullptr},
        {"load", ORN_ARG_CODE, false, nullptr},
        {"getn", ORN_ARG_CODE, false, nullptr},
        {"bubble_now", ORN_ARG_CODE, false, nullptr},
        {"getvalueof", ORN_ARG_CODE, false, nullptr},
        {"setvalueof", ORN_ARG_CODE, false, nullptr},
        {"bang", none, false, nullptr},
        {"int", ORN_ARG_LONG, true, nullptr},
        {"float", ORN_ARG_FLOAT, true, nullptr},
        {"dictionary", ORN_ARG_SYM, true, nullptr},
        {"anything", ORN_ARG_GIMME, true, nullptr},
        {"list", ORN_ARG_GIMME, true, nullptr},
        {"init", none, false, nullptr},
        {"assign", ORN_ARG_GIMME, false, nullptr},
        {"userconnect", ORN_ARG_CODE, false, nullptr},
        {"notify", ORN_ARG_CODE, false, nullptr},
        {"appendtodictionary", ORN_ARG_CODE, false, nullptr},
        {"assist", ORN_ARG_CODE, false, nullptr},
        {"dumpout", ORN_ARG_CODE, false, orn_method_cast(object_obex_dumpout)},
        {"vexilpullvalue", ORN_ARG_CODE, false, nullptr},
    };
    orn_class *c = vexil_cls();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Methods are looked up by symbol, so unlike the attributes their order is not checked,
        // and messages outside the table do not fail the test.
        auto it = c->methods.find(gensym(k.name));
        ASSERT_NE(it, c->methods.end());
        const orn::rt::Method &m = it->second;
        EXPECT_NE(m.fn, nullptr);
        if (k.code == none) {
            EXPECT_EQ(m.ncodes, 0);
        } else {
            EXPECT_EQ(m.ncodes, 1);
            EXPECT_EQ(m.codes[0], k.code);
        }
        EXPECT_EQ(m.parameter, k.parameter);
        // The flags must be exactly 0x8000 for the five rows marked as parameter messages, "int",
        // "float", "dictionary", "anything" and "list", and 0 for the others, "bang" among them.
        EXPECT_EQ(m.param_flags, k.parameter ? 0x8000 : 0);
        // Rows without a routine only need some function to be present; "isvexil" and "dumpout"
        // must point at the host's own.
        if (k.routine) {
            EXPECT_EQ(m.fn, k.routine);
        }
    }
}

TEST_F(RegistrationTest, ClassIsAParameterClassInTheBoxNamespace) {
    orn_class *c = vexil_cls();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name_space, cs->s_box);
    EXPECT_EQ(c->size, long(sizeof(vexil_object)));
    // The host is told where the object keeps its obex pointer, so this offset has to follow the
    // field whenever the struct's layout changes.
    EXPECT_EQ(c->obex_offset, long(offsetof(vexil_object, obex)));
    // A wrong count ends the test here, before the first code is read.
    ASSERT_EQ(c->ncodes, 1);
    EXPECT_EQ(c->codes[0], ORN_ARG_GIMME);
    EXPECT_TRUE(c->parameter_class);
    EXPECT_NE(class_attr_get(c, gensym("parameter_enable")), nullptr);
}

TEST_F(RegistrationTest, CompanionClassInTheNoBoxNamespace) {
    orn_class *c = class_getifloaded(cs->s_nobox, gensym("vexil_obex"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size, long(sizeof(vexil_obex_object)));
    ASSERT_EQ(c->ncodes, 1);
    EXPECT_EQ(c->codes[0], ORN_ARG_CODE);
    EXPECT_NE(c->newfn, nullptr);
    EXPECT_NE(c->freefn, nullptr);
}

// A companion class that another module registered before this one loads.
void *foreign_companion_new() { return nullptr; }

// This one does not use the fixture, whose tests find the module already loaded: the foreign class
// has to be registered first. Its constructor and its size differ from the module's own companion,
// so a replacement would show.
TEST(CompanionPreloaded, TheHostsClassIsUsedAndNoSecondOneRegistered) {
    orn::runtime_init();
    orn::console_set_echo(false);
    orn_common_symbols *cs = common_symbols_gettable();
    orn_class *foreign = class_new("vexil_obex", orn_method_cast(foreign_companion_new), nullptr,
                                   long(sizeof(orn_object)), nullptr, ORN_ARG_CODE, ORN_ARG_END);
    ASSERT_EQ(class_register(cs->s_nobox, foreign), ORN_ERR_NONE);
    orn::ModuleInfo info;
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH, &info));
    EXPECT_EQ(info.main_result, 0);
    // Comparing the pointers shows that the lookup still finds the very class registered above;
    // the constructor and size checks then show that loading did not alter it in place.
    EXPECT_EQ(class_getifloaded(cs->s_nobox, gensym("vexil_obex")), foreign);
    EXPECT_EQ(foreign->newfn, orn_method_cast(foreign_companion_new));
    EXPECT_EQ(foreign->size, long(sizeof(orn_object)));
    EXPECT_NE(class_getifloaded(cs->s_box, gensym("vexil")), nullptr);
    // An empty console means that loading with the companion already present posted no message of
    // any kind.
    EXPECT_TRUE(orn::console_lines().empty());
    orn::runtime_shutdown();
}

} // namespace
} // namespace vexil_test
