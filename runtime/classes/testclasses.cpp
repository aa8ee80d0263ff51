// Classes for tests of the module against objects of other kinds:
//   test.getvalue ARGS  - only "getvalueof", giving ARGS (the integer 0 without)
//   test.setvalue       - only "setvalueof"; posts "setvalueof ATOMS" tied to itself
//   test.attrs          - attributes level (float64, saved), count (long), tag (symbol); no value methods
//   test.inlets         - two inlets; posts "inlet K: MESSAGE" tied to itself and passes the
//                         message on from its outlet; "getvalueof"/"setvalueof" keep a value
#include "classes/classes.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace orn::rt {
namespace {

struct ValueObject {
    orn_object ob;
    void *obex;
    std::vector<orn_atom> *value;
    orn_outlet *out;
    void *right;
};

struct AttrObject {
    orn_object ob;
    void *obex;
    double level;
    orn_long count;
    orn_symbol *tag;
};

orn_class *g_getvalue = nullptr, *g_setvalue = nullptr, *g_attrs = nullptr, *g_inlets = nullptr;

ValueObject *value_object_new(orn_class *c, long argc, orn_atom *argv) {
    auto *x = static_cast<ValueObject *>(object_alloc(c));
    if (!x) return nullptr;
    orn_atom zero{};
    atom_setlong(&zero, 0);
    x->value =
        argc > 0 && argv ? new std::vector<orn_atom>(argv, argv + argc) : new std::vector<orn_atom>{zero};
    return x;
}

void *value_object_free(ValueObject *x) {
    delete x->value;
    x->value = nullptr;
    return nullptr;
}

orn_err value_object_get(ValueObject *x, long *argc, orn_atom **argv) {
    return value_copy_out(*x->value, argc, argv);
}

orn_err value_object_set(ValueObject *x, long argc, orn_atom *argv) {
    if (argc <= 0 || !argv) return ORN_ERR_GENERIC;
    x->value->assign(argv, argv + argc);
    object_notify(x, common_symbols_gettable()->s_modified, nullptr);
    return ORN_ERR_NONE;
}

void *getvalue_new(orn_symbol *, long argc, orn_atom *argv) {
    return value_object_new(g_getvalue, argc, argv);
}

void *setvalue_new(orn_symbol *, long argc, orn_atom *argv) {
    return value_object_new(g_setvalue, argc, argv);
}

orn_err setvalue_set(ValueObject *x, long argc, orn_atom *argv) {
    orn_err err = value_object_set(x, argc, argv);
    if (err == ORN_ERR_NONE) object_post(x, "setvalueof %s", atoms_text(argc, argv).c_str());
    return err;
}

void *attrs_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<AttrObject *>(object_alloc(g_attrs));
    if (!x) return nullptr;
    x->tag = common_symbols_gettable()->s_empty;
    attr_args_process(x, short(argc), argv);
    return x;
}

void *inlets_new(orn_symbol *, long argc, orn_atom *argv) {
    ValueObject *x = value_object_new(g_inlets, argc, argv);
    if (!x) return nullptr;
    x->right = inlet_new(x, nullptr);
    x->out = outlet_new(x, nullptr);
    return x;
}

// The atoms a posted line shows at most: a long message sent round a loop of
// cords is posted at every turn, and its whole text each time would cost the
// message's length times the depth of the loop.
constexpr long kInletsShown = 64;

void inlets_message(ValueObject *x, orn_symbol *s, long argc, orn_atom *argv) {
    std::string text = s->s_name;
    if (argc > 0) {
        text += ' ';
        text += atoms_text(std::min(argc, kInletsShown), argv);
        if (argc > kInletsShown) text += " ... (" + std::to_string(argc) + " atoms)";
    }
    object_post(x, "inlet %ld: %s", proxy_getinlet(x), text.c_str());
    outlet_message(x->out, s, argc, argv);
}

orn_class *value_class(const char *name, orn_method newfn) {
    orn_class *c = class_new(name, newfn, orn_method_cast(value_object_free), sizeof(ValueObject), nullptr,
                             ORN_ARG_GIMME, 0);
    class_obexoffset_set(c, offsetof(ValueObject, obex));
    return c;
}

} // namespace

void test_classes_init() {
    auto *cs = common_symbols_gettable();

    g_getvalue = value_class("test.getvalue", orn_method_cast(getvalue_new));
    class_addmethod(g_getvalue, orn_method_cast(value_object_get), "getvalueof", ORN_ARG_CODE, 0);
    class_register(cs->s_box, g_getvalue);

    g_setvalue = value_class("test.setvalue", orn_method_cast(setvalue_new));
    class_addmethod(g_setvalue, orn_method_cast(setvalue_set), "setvalueof", ORN_ARG_CODE, 0);
    class_register(cs->s_box, g_setvalue);

    g_attrs = class_new("test.attrs", orn_method_cast(attrs_new), nullptr, sizeof(AttrObject), nullptr,
                        ORN_ARG_GIMME, 0);
    class_obexoffset_set(g_attrs, offsetof(AttrObject, obex));
    add_offset_attr(g_attrs, "level", cs->s_float64, offsetof(AttrObject, level));
    add_offset_attr(g_attrs, "count", cs->s_long, offsetof(AttrObject, count));
    add_offset_attr(g_attrs, "tag", cs->s_symbol, offsetof(AttrObject, tag));
    class_attr_addattr_parse(g_attrs, "level", "save", cs->s_long, 0, "1");
    class_register(cs->s_box, g_attrs);

    g_inlets = value_class("test.inlets", orn_method_cast(inlets_new));
    class_addmethod(g_inlets, orn_method_cast(value_object_get), "getvalueof", ORN_ARG_CODE, 0);
    class_addmethod(g_inlets, orn_method_cast(value_object_set), "setvalueof", ORN_ARG_CODE, 0);
    OneRoutine<ValueObject, inlets_message>::add_methods(g_inlets);
    class_register(cs->s_box, g_inlets);
}

} // namespace orn::rt
