// Cords between boxes of one patcher, kept in the outlets of the boxes'
// objects: a cord ends at the destination object (inlet 0) or at one of its
// further inlets.
#include "patchers/patchers.hpp"

namespace orn::rt {
namespace {

// Draws and removes cords by finding the two objects and the source outlet behind a pair of boxes,
// then changing the connection on that outlet. Both directions pass through cord_ends, which
// refuses a pair that cannot be joined. cord_connect and cord_disconnect count no edit, so their
// callers do: patcher_connect and patcher_disconnect call note_change after a success.
struct Ends {
    void *object;
    orn_outlet *outlet;
    void *dest;
};

// Fills e completely only when it returns true; after a refusal some of its fields may be unset.
bool cord_ends(Box *src, long outlet, Box *dst, long inlet, Ends *e) {
    if (!src || !dst || !src->d || !dst->d || !src->d->patcher || src->d->patcher != dst->d->patcher)
        return false;
    e->object = src->d->object;
    void *to = dst->d->object;
    // With two inlets, 0 and 1 pass and 2 is refused. The outlet number is judged by whether
    // object_outlet finds one.
    if (!e->object || !to || inlet < 0 || inlet >= object_inlet_count(to)) return false;
    e->outlet = object_outlet(e->object, outlet);
    e->dest = to;
    return e->outlet != nullptr;
}

} // namespace

bool cord_connect(Box *src, long outlet, Box *dst, long inlet, bool userconnect) {
    Ends e;
    if (!cord_ends(src, outlet, dst, inlet, &e)) return false;
    if (!outlet_connect(e.outlet, e.dest, inlet)) return false;
    orn_symbol *s = gensym("userconnect");
    // Called once the cord exists, and only on an object that has the method.
    if (userconnect && zgetfn(e.object, s)) {
        void *args[1] = {e.outlet};
        object_method_imp(e.object, s, 1, args);
    }
    return true;
}

bool cord_disconnect(Box *src, long outlet, Box *dst, long inlet) {
    Ends e;
    return cord_ends(src, outlet, dst, inlet, &e) && outlet_disconnect(e.outlet, e.dest, inlet);
}

} // namespace orn::rt

namespace orn {

bool patcher_connect(void *src_box, long outlet, void *dst_box, long inlet) {
    rt::Box *src = rt::as_box(src_box);
    if (!rt::cord_connect(src, outlet, rt::as_box(dst_box), inlet, true)) return false;
    rt::note_change(src->d->patcher, rt::Change::CordDrawn);
    return true;
}

bool patcher_disconnect(void *src_box, long outlet, void *dst_box, long inlet) {
    rt::Box *src = rt::as_box(src_box);
    if (!rt::cord_disconnect(src, outlet, rt::as_box(dst_box), inlet)) return false;
    // Success came through cord_ends, which tested src and its patcher, so both are read without a
    // test.
    rt::note_change(src->d->patcher, rt::Change::CordRemoved);
    return true;
}

} // namespace orn
