// patcher NAME (alias p): a box holding a subpatcher named NAME. Inside it,
// inlet boxes receive what arrives at the box's inlets (the first inlet box
// the left inlet, the next one inlet 1, ...) and outlet boxes send out of the
// box's outlets (the first outlet box the left outlet, ...), in box order.
#include "classes/classes.hpp"
#include "classes/hosts.hpp"

namespace orn::rt {
namespace {

struct InletBox {
    orn_object ob;
    void *obex;
    orn_outlet *out;
};

// An outlet box has a right inlet too, which takes the same messages as its left one.
struct OutletBox {
    orn_object ob;
    void *obex;
    void *right;
};

orn_class *g_patcher_host_class = nullptr, *g_inlet_class = nullptr, *g_outlet_class = nullptr;
orn_symbol *g_box_key = nullptr; // "#B"

void *patcher_host_new(orn_symbol *, long argc, orn_atom *argv) {
    HostObject *x = host_new(g_patcher_host_class);
    if (!x) return nullptr;
    orn_symbol *name = argc > 0 && argv ? gensym(atom_text(argv[0]).c_str()) : nullptr;
    if (!host_add_subpatcher(x, name, false)) {
        freeobject(x);
        return nullptr;
    }
    return x;
}

void *inlet_box_new() {
    auto *x = static_cast<InletBox *>(object_alloc(g_inlet_class));
    if (x) x->out = outlet_new(x, nullptr);
    return x;
}

void *outlet_box_new() {
    auto *x = static_cast<OutletBox *>(object_alloc(g_outlet_class));
    if (x) x->right = inlet_new(x, nullptr);
    return x;
}

void outlet_box_message(OutletBox *x, orn_symbol *s, long argc, orn_atom *argv) {
    void *box = nullptr;
    object_obex_lookup(x, g_box_key, &box);
    Box *b = as_box(box);
    Patcher *p = b && b->d ? b->d->patcher : nullptr;
    HostObject *host = p ? p->d->host : nullptr;
    if (!host || !live(host)) return;
    outlet_message(object_outlet(host, box_rank(b)), s, argc, argv);
}

} // namespace

void subpatcher_classes_init() {
    g_box_key = gensym("#B");
    orn_symbol *box = gensym("box");
    g_patcher_host_class = class_new("patcher", orn_method_cast(patcher_host_new), orn_method_cast(host_free),
                                     sizeof(HostObject), nullptr, ORN_ARG_GIMME, 0);
    host_class_setup(g_patcher_host_class);
    class_register(box, g_patcher_host_class);
    // "p" makes the same objects: their class name is "patcher".
    orn_class *alias = class_new("p", orn_method_cast(patcher_host_new), orn_method_cast(host_free),
                                 sizeof(HostObject), nullptr, ORN_ARG_GIMME, 0);
    alias->user = g_patcher_host_class->user;
    class_register(box, alias);

    g_inlet_class = class_new("inlet", orn_method_cast(inlet_box_new), nullptr, sizeof(InletBox), nullptr, 0);
    class_obexoffset_set(g_inlet_class, offsetof(InletBox, obex));
    class_register(box, g_inlet_class);

    g_outlet_class =
        class_new("outlet", orn_method_cast(outlet_box_new), nullptr, sizeof(OutletBox), nullptr, 0);
    class_obexoffset_set(g_outlet_class, offsetof(OutletBox, obex));
    OneRoutine<OutletBox, outlet_box_message>::add_methods(g_outlet_class);
    class_register(box, g_outlet_class);
}

} // namespace orn::rt
