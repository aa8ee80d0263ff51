// Subpatchers of hosting objects and the ports that inlet and outlet boxes
// give their hosting object.
#include "patchers/patchers.hpp"

#include <algorithm>

namespace orn::rt {
namespace {

// Reaches the patchers inside a hosting object and fits the object's inlets and outlets to the
// port boxes in them. A box counts as a port when its class symbol matches and it has an object;
// box_rank and box_of_rank apply the same test, so a box's rank leads back to that box.
// host_fit_ports takes the largest count found in one subpatcher and adds ports until the object
// has that many. It removes none, so deleting a port box does not shrink the object.
long count_class(Patcher *p, orn_symbol *cls) {
    long n = 0;
    for (Box *b = p->d->boxes.first(); b; b = p->d->boxes.next(b))
        if (b->d->classname == cls && b->d->object) ++n;
    return n;
}

// A new outlet to the right of the object's other outlets.
void append_outlet(void *x) {
    orn_outlet *o = outlet_new(x, nullptr);
    ObjectState *s = state_of(x);
    if (!o || !s) return;
    // The new outlet may sit anywhere in the list, so it is looked up and rotated to the end while
    // the others keep their order: new, a, b becomes a, b, new.
    auto it = std::find(s->outlets.begin(), s->outlets.end(), o);
    if (it != s->outlets.end()) std::rotate(it, it + 1, s->outlets.end());
}

} // namespace

std::vector<Patcher *> box_subpatchers(Box *b) {
    if (!b || !b->d) return {};
    HostObject *h = as_host(b->d->object);
    return h && h->subpatchers ? *h->subpatchers : std::vector<Patcher *>{};
}

long box_rank(Box *b) {
    long k = 0;
    const BoxList &list = b->d->patcher->d->boxes;
    for (Box *o = list.first(); o && o != b; o = list.next(o))
        if (o->d->classname == b->d->classname && o->d->object) ++k;
    return k;
}

Box *box_of_rank(Patcher *p, orn_symbol *cls, long k) {
    if (!p || !p->d || k < 0) return nullptr;
    // The countdown runs after the other two tests, so boxes of another class or without an object
    // use up no rank. With k = 1 the first match is passed over and the second returned.
    for (Box *b = p->d->boxes.first(); b; b = p->d->boxes.next(b))
        if (b->d->classname == cls && b->d->object && k-- == 0) return b;
    return nullptr;
}

void host_fit_ports(Patcher *p) {
    HostObject *h = p && p->d ? p->d->host : nullptr;
    if (!h || !live(h)) return;
    orn_symbol *in = gensym("inlet"), *out = gensym("outlet");
    // One inlet is the least asked for, even with no inlet boxes at all. Subpatchers with 2 and 3
    // inlet boxes give 3, not 5.
    long inlets = 1, outlets = 0;
    for (Patcher *sub : *h->subpatchers) {
        inlets = std::max(inlets, count_class(sub, in));
        outlets = std::max(outlets, count_class(sub, out));
    }
    while (object_inlet_count(h) < inlets)
        if (!inlet_new(h, nullptr)) break;
    while (object_outlet_count(h) < outlets) {
        // If no outlet was added the count stays put, and without this comparison the loop would
        // not end.
        long before = object_outlet_count(h);
        append_outlet(h);
        if (object_outlet_count(h) == before) break;
    }
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" void *object_subpatcher(void *x, long *index, void *) {
    if (!index || *index < 0) return nullptr;
    HostObject *h = as_host(x);
    if (!h) {
        Box *b = as_box(x);
        h = b ? as_host(b->d->object) : nullptr;
    }
    if (!h || !h->subpatchers || *index >= long(h->subpatchers->size())) return nullptr;
    // The index moves on with each patcher returned, so a caller starts at 0 and repeats the call
    // until it gets null.
    return (*h->subpatchers)[size_t((*index)++)];
}

namespace orn {

void *box_subpatcher(void *box) {
    auto subs = rt::box_subpatchers(rt::as_box(box));
    return subs.empty() ? nullptr : subs.front();
}

} // namespace orn
