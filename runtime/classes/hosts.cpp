// What the objects of "patcher" and "voices" boxes share: they own their
// subpatchers, and a message arriving at their inlet k leaves through the
// outlet of the k-th inlet box (in box order) of each subpatcher.
#include "classes/hosts.hpp"

#include "classes/classes.hpp"

namespace orn::rt {
namespace {

orn_symbol *g_inlet = nullptr; // the class name of inlet boxes

void host_message(HostObject *x, orn_symbol *s, long argc, orn_atom *argv) {
    long k = proxy_getinlet(x);
    orn_symbol *inlet = g_inlet;
    // Copy: a message may free or add voices on its way.
    std::vector<Patcher *> subs = *x->subpatchers;
    for (Patcher *p : subs) {
        if (!live(p)) continue;
        Box *b = box_of_rank(p, inlet, k);
        if (b && b->d->object) outlet_message(object_outlet(b->d->object, 0), s, argc, argv);
    }
}

} // namespace

HostObject *host_new(orn_class *c) {
    auto *x = static_cast<HostObject *>(object_alloc(c));
    if (!x) return nullptr;
    x->subpatchers = new std::vector<Patcher *>;
    x->title = common_symbols_gettable()->s_empty;
    return x;
}

Patcher *host_add_subpatcher(HostObject *x, orn_symbol *name, bool hosted) {
    void *parent = nullptr, *box = nullptr;
    object_obex_lookup(x, gensym("#P"), &parent);
    object_obex_lookup(x, gensym("#B"), &box);
    Patcher *p = patcher_make(name, as_patcher(parent), hosted ? nullptr : as_box(box), x, hosted);
    if (p) x->subpatchers->push_back(p);
    return p;
}

void *host_free(HostObject *x) {
    if (!x->subpatchers) return nullptr;
    for (Patcher *p : *x->subpatchers)
        freeobject(p);
    delete x->subpatchers;
    x->subpatchers = nullptr;
    return nullptr;
}

void host_class_setup(orn_class *c) {
    g_inlet = gensym("inlet");
    c->user = const_cast<ClassRole *>(&kHostRole);
    class_obexoffset_set(c, offsetof(HostObject, obex));
    OneRoutine<HostObject, host_message>::add_methods(c);
}

} // namespace orn::rt
