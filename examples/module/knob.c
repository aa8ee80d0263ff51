/*
 * knob: a module of one box class, written as a third party writes one: C11,
 * the host API's headers (include/host) and nothing else.
 *
 *   knob [VALUE] [@min LOW] [@max HIGH]
 *
 * A knob holds one number, kept between its attributes min and max (0 and 1
 * unless set). "float" and "int" set it and send it out of the outlet;
 * "bang" sends it again. It answers "getvalueof" and "setvalueof", so a vexil
 * can bind to it by path or by cord, and it tells its clients of every change,
 * so that a vexil bound to it follows the knob when it is turned.
 */
#include <host/host.h>

#include <stddef.h>

typedef struct knob {
    orn_object ob;
    orn_outlet *out;
    double value;
    double min;
    double max;
} knob;

static orn_class *knob_class;

static double knob_clip(const knob *x, double v) {
    if (v > x->max) v = x->max;
    if (v < x->min) v = x->min;
    return v;
}

/* Sets the value, sends it out and tells the clients. */
static void knob_turn(knob *x, double v) {
    x->value = knob_clip(x, v);
    outlet_float(x->out, x->value);
    object_notify(x, common_symbols_gettable()->s_modified, NULL);
}

static void *knob_new(orn_symbol *classname ORN_GNU_ATTRIBUTE((unused)), long argc, orn_atom *argv) {
    knob *x = object_alloc(knob_class);
    if (!x) return NULL;
    x->out = outlet_new(x, NULL);
    x->min = 0;
    x->max = 1;
    attr_args_process(x, (short)argc, argv);
    if (attr_args_offset((short)argc, argv) > 0) x->value = knob_clip(x, atom_getfloat(argv));
    return x;
}

static void knob_float(knob *x, double v) { knob_turn(x, v); }
static void knob_int(knob *x, orn_long v) { knob_turn(x, (double)v); }
static void knob_bang(knob *x) { outlet_float(x->out, x->value); }

/* The value as one float atom, in a new array that the caller frees. */
static orn_err knob_getvalueof(knob *x, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_GENERIC;
    if (*argc < 1 || !*argv) {
        *argv = sysmem_newptr((long)sizeof(orn_atom));
        if (!*argv) return ORN_ERR_GENERIC;
    }
    *argc = 1;
    return atom_setfloat(*argv, x->value);
}

static orn_err knob_setvalueof(knob *x, long argc, orn_atom *argv) {
    if (argc < 1 || !argv) return ORN_ERR_GENERIC;
    knob_turn(x, atom_getfloat(argv));
    return ORN_ERR_NONE;
}

orn_err ext_main(void *resources ORN_GNU_ATTRIBUTE((unused))) {
    orn_common_symbols *common = common_symbols_gettable();
    knob_class =
        class_new("knob", orn_method_cast(knob_new), NULL, sizeof(knob), NULL, ORN_ARG_GIMME, ORN_ARG_END);
    if (!knob_class) return ORN_ERR_GENERIC;
    class_addmethod(knob_class, orn_method_cast(knob_float), "float", ORN_ARG_FLOAT, ORN_ARG_END);
    class_addmethod(knob_class, orn_method_cast(knob_int), "int", ORN_ARG_LONG, ORN_ARG_END);
    class_addmethod(knob_class, orn_method_cast(knob_bang), "bang", ORN_ARG_END);
    class_addmethod(knob_class, orn_method_cast(knob_getvalueof), "getvalueof", ORN_ARG_CODE, ORN_ARG_END);
    class_addmethod(knob_class, orn_method_cast(knob_setvalueof), "setvalueof", ORN_ARG_CODE, ORN_ARG_END);
    class_addattr(knob_class, attr_offset_new("min", common->s_float64, 0, NULL, NULL, offsetof(knob, min)));
    class_addattr(knob_class, attr_offset_new("max", common->s_float64, 0, NULL, NULL, offsetof(knob, max)));
    return class_register(common->s_box, knob_class);
}
