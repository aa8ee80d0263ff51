/*
 * A module as a third party writes it: C11, the host API's headers and
 * nothing else, no casts. The box class "counter [start] [@step n]" outputs
 * its count on "bang" and then adds its attribute "step" (1 unless set) to
 * it; "int n" sets the count.
 */
#include <host/host.h>

#include <stddef.h>

typedef struct counter {
    orn_object ob;
    orn_outlet *out;
    orn_long count;
    orn_long step;
} counter;

/* The constructor is handed its class's name, by which it finds its class. */
static void *counter_new(orn_symbol *classname, long argc, orn_atom *argv) {
    counter *x = object_alloc(class_getifloaded(common_symbols_gettable()->s_box, classname));
    if (!x) return NULL;
    x->out = outlet_new(x, NULL);
    x->step = 1;
    if (attr_args_offset(argc, argv) > 0) x->count = atom_getlong(argv);
    attr_args_process(x, argc, argv);
    return x;
}

static void counter_bang(counter *x) {
    orn_long now = x->count;
    x->count += x->step;
    outlet_int(x->out, now);
}

static void counter_int(counter *x, orn_long n) { x->count = n; }

orn_err ext_main(void *resources ORN_GNU_ATTRIBUTE((unused))) {
    orn_common_symbols *common = common_symbols_gettable();
    orn_class *c = class_new("counter", orn_method_cast(counter_new), NULL, sizeof(counter), NULL,
                             ORN_ARG_GIMME, ORN_ARG_END);
    if (!c) return ORN_ERR_GENERIC;
    class_addmethod(c, orn_method_cast(counter_bang), "bang", ORN_ARG_END);
    class_addmethod(c, orn_method_cast(counter_int), "int", ORN_ARG_LONG, ORN_ARG_END);
    class_addattr(c, attr_offset_new("step", common->s_long, 0, NULL, NULL, offsetof(counter, step)));
    return class_register(common->s_box, c);
}
