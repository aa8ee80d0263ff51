// number: a user-interface box that is its own object and holds one value, a
// list of atoms (at first the integer 0). A change by "setvalueof" or by a
// message stores the value, sends it out of the outlet and notifies the
// box's clients (s_modified, sender the box). "set" stores and notifies
// without output; "bang" sends the value out unchanged.
#include "classes/classes.hpp"

#include "patchers/patchers.hpp"

#include <cstddef>
#include <vector>

namespace orn::rt {
namespace {

struct Number {
    Box box;
    std::vector<orn_atom> *value;
    double min, max; // inspector hints, saved with the patch; they do not clip
    orn_symbol *label;
    orn_outlet *out;
};

orn_class *g_number_class = nullptr;

void *number_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<Number *>(object_alloc(g_number_class));
    if (!x) return nullptr;
    orn_atom zero{};
    atom_setlong(&zero, 0);
    x->value = new std::vector<orn_atom>{zero};
    x->min = 0;
    x->max = 127;
    x->label = common_symbols_gettable()->s_empty;
    x->out = outlet_new(x, nullptr);
    attr_args_process(x, short(argc), argv);
    return x;
}

void *number_free(Number *x) {
    box_teardown(&x->box);
    delete x->value;
    x->value = nullptr;
    return nullptr;
}

void number_store(Number *x, long argc, orn_atom *argv, bool output) {
    if (argc <= 0 || !argv) return;
    x->value->assign(argv, argv + argc);
    // Output from a copy: what the outlet reaches may change the value again.
    std::vector<orn_atom> v = *x->value;
    if (output) outlet_value(x->out, long(v.size()), v.data());
    object_notify(x, common_symbols_gettable()->s_modified, nullptr);
}

orn_err number_getvalueof(Number *x, long *argc, orn_atom **argv) {
    return value_copy_out(*x->value, argc, argv);
}

orn_err number_setvalueof(Number *x, long argc, orn_atom *argv) {
    if (argc <= 0 || !argv) return ORN_ERR_GENERIC;
    number_store(x, argc, argv, true);
    return ORN_ERR_NONE;
}

void number_int(Number *x, orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    number_store(x, 1, &a, true);
}
void number_float(Number *x, double v) {
    orn_atom a{};
    atom_setfloat(&a, v);
    number_store(x, 1, &a, true);
}
void number_list(Number *x, orn_symbol *, long argc, orn_atom *argv) { number_store(x, argc, argv, true); }
void number_set(Number *x, orn_symbol *, long argc, orn_atom *argv) { number_store(x, argc, argv, false); }
void number_bang(Number *x) {
    std::vector<orn_atom> v = *x->value;
    outlet_value(x->out, long(v.size()), v.data());
}

} // namespace

void number_class_init() {
    auto *cs = common_symbols_gettable();
    g_number_class = class_new("number", orn_method_cast(number_new), orn_method_cast(number_free), sizeof(Number),
                               nullptr, ORN_ARG_GIMME, 0);
    g_number_class->user = const_cast<ClassRole *>(&kUiBoxRole);
    class_obexoffset_set(g_number_class, offsetof(Box, obex));
    varname_add_attribute(g_number_class);
    class_addmethod(g_number_class, orn_method_cast(number_getvalueof), "getvalueof", ORN_ARG_CODE, 0);
    class_addmethod(g_number_class, orn_method_cast(number_setvalueof), "setvalueof", ORN_ARG_CODE, 0);
    class_addmethod(g_number_class, orn_method_cast(number_int), "int", ORN_ARG_LONG, 0);
    class_addmethod(g_number_class, orn_method_cast(number_float), "float", ORN_ARG_FLOAT, 0);
    class_addmethod(g_number_class, orn_method_cast(number_list), "list", ORN_ARG_GIMME, 0);
    class_addmethod(g_number_class, orn_method_cast(number_set), "set", ORN_ARG_GIMME, 0);
    class_addmethod(g_number_class, orn_method_cast(number_bang), "bang", 0);
    class_addattr(g_number_class,
                  attr_offset_new("min", cs->s_float64, 0, nullptr, nullptr, offsetof(Number, min)));
    class_addattr(g_number_class,
                  attr_offset_new("max", cs->s_float64, 0, nullptr, nullptr, offsetof(Number, max)));
    class_addattr(g_number_class,
                  attr_offset_new("label", cs->s_symbol, 0, nullptr, nullptr, offsetof(Number, label)));
    for (const char *name : {"min", "max", "label"})
        class_attr_addattr_parse(g_number_class, name, "save", cs->s_long, 0, "1");
    class_register(cs->s_box, g_number_class);
}

} // namespace orn::rt
