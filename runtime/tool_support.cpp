// Read-only views of the host's state for the command-line host and other
// tools: whether an object is alive, what it is attached to, and the cords of
// a patcher.
#include "core/core.hpp"
#include "core/internal.hpp"

#include <orn/runtime.h>

namespace orn {

bool object_is_live(void *x) { return rt::live(x); }

ObjectCounts object_counts() { return {rt::tracked_count(), rt::untracked_count()}; }

std::vector<void *> object_servers(void *x) {
    std::vector<void *> out;
    if (rt::ObjectState *st = rt::state_of(x))
        out.assign(st->rest().servers.begin(), st->rest().servers.end());
    return out;
}

namespace {

// The box of the patcher that a connection ends at, and the inlet number.
bool find_destination(void *patcher, void *dest, void **box, long *inlet) {
    for (void *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        void *obj = jbox_get_object(b);
        if (!obj) continue;
        if (obj == dest) {
            *box = b;
            *inlet = 0;
            return true;
        }
        long count = rt::object_inlet_count(obj);
        for (long k = 1; k < count; ++k) {
            if (object_inlet_get(obj, k) == dest) {
                *box = b;
                *inlet = k;
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::vector<Cord> patcher_cords(void *patcher) {
    std::vector<Cord> out;
    if (!patcher) return out;
    for (void *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        void *obj = jbox_get_object(b);
        if (!obj) continue;
        long outlets = rt::object_outlet_count(obj);
        for (long i = 0; i < outlets; ++i) {
            orn_outlet *o = rt::object_outlet(obj, i);
            long n = o ? outlet_connection_count(o) : 0;
            for (long c = 0; c < n; ++c) {
                Cord cord;
                cord.src_box = b;
                cord.outlet = i;
                if (find_destination(patcher, outlet_connection_dest(o, c), &cord.dst_box, &cord.inlet))
                    out.push_back(cord);
            }
        }
    }
    return out;
}

} // namespace orn
