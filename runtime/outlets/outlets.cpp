// Outlets, further inlets and their connections.
//
// Outlets are made right to left: each new outlet goes to the left of those
// made before, so the last one made is outlet 0. Further inlets are numbered
// 1, 2, ... from left to right. A connection ends at an object's left inlet
// (inlet 0) or at one of its further inlets; messages travel through typed
// dispatch, with the destination's current inlet set for the call.
#include "classdef/classdef.hpp"
#include "core/core.hpp"
#include "objects/objects.hpp"
#include "symbols/symbols.hpp"

#include <algorithm>
#include <array>
#include <new>

namespace orn::rt {
struct Connection {
    Connection(orn_object *d, long in, uint64_t ser) : dest(d), inlet(in), serial(ser) {}
    orn_object *dest;
    long inlet;
    uint64_t serial;
    // The destination's route (typed_route) for the selector last delivered
    // through this connection, found at the cache epoch route_stamp. It holds
    // while the epoch is unchanged: a method added to any class moves it, and
    // a connection removed takes its route with it. 0: none found yet.
    orn_symbol *route_sel = nullptr;
    uint64_t route_stamp = 0;
    TypedRoute route;
};
} // namespace orn::rt

struct orn_outlet : orn::rt::PooledRecord {
    orn_object *owner;
    orn_symbol *type;
    orn::rt::RecordVector<orn::rt::Connection> conns;
};

namespace orn::rt {
namespace {

void inlet_free(Inlet *in) { in->~Inlet(); }

orn_class *build_inlet() {
    return class_new("inlet", nullptr, orn_method_cast(&inlet_free), sizeof(Inlet), nullptr, 0);
}

const bool builder_set = [] {
    set_host_class_builder(HostClass::Inlet, build_inlet);
    return true;
}();

Inlet *as_inlet(void *p) {
    if (!live(p)) return nullptr;
    return static_cast<orn_object *>(p)->o_class == host_class(HostClass::Inlet) ? static_cast<Inlet *>(p)
                                                                                 : nullptr;
}

// Cords removed since the process started. While neither this nor the count
// of freed objects has changed, a copy of a connection list is still exact.
uint64_t g_disconnects = 0;

bool connected(const orn_outlet *o, const orn_object *dest, long inlet) {
    for (auto &c : o->conns)
        if (c.dest == dest && c.inlet == inlet) return true;
    return false;
}

// Messages nested within messages: a cord that leads a message back to
// where it came from (an object's outlet to its own inlet, a circle of
// boxes) would recurse until the stack is gone. Past kMaxDepth nested
// deliveries the message is dropped with one console error, and nothing more
// is delivered until the outermost delivery has returned.
constexpr int kMaxDepth = 1000;
int g_depth = 0;
bool g_overflow = false;

void deliver_now(orn_outlet *o, orn_symbol *sel, long argc, orn_atom *argv);

inline void deliver_to(Connection &c, orn_symbol *sel, long argc, orn_atom *argv);
void check_route(const Connection &c, orn_symbol *sel);
inline __attribute__((always_inline)) void call_dest(const TypedRoute &route, orn_object *dest,
                                                     orn_symbol *sel, long argc, orn_atom *argv);

// deliver past its common case (below).
__attribute__((noinline)) void deliver_whole(orn_outlet *o, orn_symbol *sel, long argc, orn_atom *argv) {
    if (!o || o->conns.empty() || g_overflow) return;
    if (g_depth >= kMaxDepth) {
        g_overflow = true;
        object_error(o->owner, "stack overflow: a cord leads a message back to where it came from");
        return;
    }
    ++g_depth;
    // One connection, the most common: nothing is delivered after it, so
    // nothing it does needs checking here.
    if (o->conns.size() == 1)
        deliver_to(o->conns.front(), sel, argc, argv);
    else
        deliver_now(o, sel, argc, argv);
    if (--g_depth == 0) g_overflow = false;
}

// Delivers a message out of o. An outlet without connections delivers
// nothing. Its one connection, whose route is kept, to a destination at the
// connection's inlet already, below the depth limit (the most common case by
// far): the call alone, as deliver_to would make it; anything else the whole
// way.
inline void deliver(orn_outlet *o, orn_symbol *sel, long argc, orn_atom *argv) {
    if (!o || o->conns.empty()) return;
    if (o->conns.size() == 1 && !g_overflow && g_depth < kMaxDepth) {
        Connection &c = o->conns.front();
        if (c.route_sel == sel && c.route_stamp == cache_epoch() &&
            st(c.dest)->current_inlet == int32_t(c.inlet)) {
            if constexpr (kCheckCaches) check_route(c, sel);
            ++g_depth;
            call_dest(c.route, c.dest, sel, argc, argv);
            if (--g_depth == 0) g_overflow = false;
            return;
        }
    }
    deliver_whole(o, sel, argc, argv);
}

// The check build: the route a connection keeps is the one dispatch finds now.
void check_route(const Connection &c, orn_symbol *sel) {
    TypedRoute fresh = typed_route(c.dest->o_class, sel);
    if (!(fresh == c.route))
        cache_check_failed("outlet routes", "connection to %p kept another routine for '%s'",
                           static_cast<void *>(c.dest), sel->s_name);
}

// c keeps the route found now for sel.
__attribute__((noinline)) void find_route(Connection &c, orn_symbol *sel) {
    c.route = typed_route(c.dest->o_class, sel);
    c.route_sel = sel;
    c.route_stamp = cache_epoch();
}

// The call of a delivery to dest: through route, or, when no method takes the
// message, through typed dispatch whole (the attributes, "anything").
inline __attribute__((always_inline)) void call_dest(const TypedRoute &route, orn_object *dest,
                                                     orn_symbol *sel, long argc, orn_atom *argv) {
    if (route.fn)
        call_route(route, dest, argc, argv);
    else
        object_method_typed(dest, sel, argc, argv, nullptr);
}

// A delivery that sets the destination's current inlet for the call and puts
// it back after it, unless the call freed the destination.
__attribute__((noinline)) void call_at_inlet(const Connection &c, orn_symbol *sel, long argc,
                                             orn_atom *argv) {
    orn_object *dest = c.dest;
    uint64_t serial = c.serial;
    TypedRoute route = c.route;
    ObjectState *ds = st(dest);
    int32_t saved = ds->current_inlet;
    ds->current_inlet = int32_t(c.inlet);
    uint64_t frees = untracked_count();
    call_dest(route, dest, sel, argc, argv);
    if (untracked_count() == frees || still_live(dest, serial)) ds->current_inlet = saved;
}

// Delivers to c's destination (live), with its current inlet set for the
// call: through the route c keeps for sel, or else the route found now, which
// c keeps. c may move or go during the call. A destination whose current
// inlet is c's already (most often the first) is called as it is: every
// other setting of it is undone by the delivery that made it, so setting and
// putting back would change nothing.
inline __attribute__((always_inline)) void deliver_to(Connection &c, orn_symbol *sel, long argc,
                                                      orn_atom *argv) {
    if (c.route_sel != sel || c.route_stamp != cache_epoch())
        find_route(c, sel);
    else if constexpr (kCheckCaches)
        check_route(c, sel);
    if (st(c.dest)->current_inlet != int32_t(c.inlet)) return call_at_inlet(c, sel, argc, argv);
    call_dest(c.route, c.dest, sel, argc, argv);
}

// Delivers to every connection in turn.
__attribute__((noinline)) void deliver_now(orn_outlet *o, orn_symbol *sel, long argc, orn_atom *argv) {
    size_t n = o->conns.size();
    orn_object *owner = o->owner;
    uint64_t owner_serial = st(owner)->serial;
    // Delivery may connect, disconnect or free anything: work from a copy of
    // the destinations.
    struct Target {
        orn_object *dest;
        long inlet;
        uint64_t serial;
    };
    std::array<Target, 8> small;
    std::vector<Target> large;
    Target *list = small.data();
    if (n > small.size()) {
        large.resize(n);
        list = large.data();
    }
    for (size_t i = 0; i < n; ++i)
        list[i] = {o->conns[i].dest, o->conns[i].inlet, o->conns[i].serial};
    uint64_t frees = untracked_count(), disconnects = g_disconnects;
    for (size_t i = 0; i < n; ++i) {
        const Target &t = list[i];
        if (untracked_count() == frees && g_disconnects == disconnects) {
            // Nothing was removed: connection i is still the one copied
            // (connecting only appends).
            deliver_to(o->conns[i], sel, argc, argv);
            continue;
        }
        if (!still_live(owner, owner_serial)) return;
        if (!still_live(t.dest, t.serial) || !connected(o, t.dest, t.inlet)) continue;
        Connection once{t.dest, t.inlet, t.serial};
        deliver_to(once, sel, argc, argv);
    }
}

void forget_incoming(orn_object *dest, orn_outlet *o) {
    if (ObjectState *ds = state_of(dest)) {
        if (std::any_of(o->conns.begin(), o->conns.end(),
                        [&](const Connection &c) { return c.dest == dest; }))
            return;
        if (ObjectRest *r = ds->rest_if_made()) {
            auto &in = r->incoming;
            in.erase(std::remove(in.begin(), in.end(), o), in.end());
        }
    }
}

} // namespace

bool outlet_connect(orn_outlet *o, void *dest, long inlet) {
    if (!o) return false;
    if (Inlet *in = as_inlet(dest); in && inlet == 0) {
        dest = in->owner;
        inlet = in->number;
    }
    ObjectState *ds = state_of(dest);
    if (!ds || inlet < 0 || inlet > static_cast<long>(ds->rest().inlets.size())) return false;
    auto *d = static_cast<orn_object *>(dest);
    if (connected(o, d, inlet)) return false;
    o->conns.push_back(Connection{d, inlet, ds->serial});
    auto &incoming = ds->rest_to_change().incoming;
    if (std::find(incoming.begin(), incoming.end(), o) == incoming.end()) incoming.push_back(o);
    return true;
}

bool outlet_disconnect(orn_outlet *o, void *dest, long inlet) {
    if (!o) return false;
    if (Inlet *in = as_inlet(dest); in && inlet == 0) {
        dest = in->owner;
        inlet = in->number;
    }
    auto it = std::find_if(o->conns.begin(), o->conns.end(),
                           [&](const Connection &c) { return c.dest == dest && c.inlet == inlet; });
    if (it == o->conns.end()) return false;
    ++g_disconnects;
    o->conns.erase(it);
    forget_incoming(static_cast<orn_object *>(dest), o);
    return true;
}

orn_outlet *object_outlet(void *x, long index) {
    ObjectState *s = state_of(x);
    if (!s || index < 0 || index >= static_cast<long>(s->outlets.size())) return nullptr;
    return s->outlets[index];
}

long object_outlet_count(void *x) {
    ObjectState *s = state_of(x);
    return s ? static_cast<long>(s->outlets.size()) : 0;
}

long object_inlet_count(void *x) {
    ObjectState *s = state_of(x);
    return s ? 1 + static_cast<long>(s->rest().inlets.size()) : 0;
}

void *outlet_owner(orn_outlet *o) { return o ? o->owner : nullptr; }

void outlet_prefetch(const orn_outlet *o, int level) {
    if (level == 0)
        __builtin_prefetch(o);
    else if (!o->conns.empty())
        __builtin_prefetch(o->conns.data());
}

long proxy_getinlet(void *x) {
    ObjectState *s = state_of(x);
    return s ? s->current_inlet : 0;
}

void outlets_drop_object(orn_object *x) {
    ObjectState *s = st(x);
    ++g_disconnects;
    // Cords from other objects to x.
    ObjectRest *rest = s->rest_if_made();
    if (rest) {
        for (orn_outlet *o : rest->incoming)
            o->conns.erase(std::remove_if(o->conns.begin(), o->conns.end(),
                                          [&](const Connection &c) { return c.dest == x; }),
                           o->conns.end());
        rest->incoming.clear();
    }
    // x's own outlets and their cords.
    for (orn_outlet *o : s->outlets) {
        RecordVector<Connection> conns = std::move(o->conns);
        o->conns.clear();
        for (auto &c : conns)
            if (ObjectState *ds = state_of(c.dest))
                if (ObjectRest *r = ds->rest_if_made()) {
                    auto &in = r->incoming;
                    in.erase(std::remove(in.begin(), in.end(), o), in.end());
                }
        delete o;
    }
    s->outlets.clear();
    std::vector<Inlet *> inlets;
    if (rest) {
        inlets = std::move(rest->inlets);
        rest->inlets.clear();
    }
    for (Inlet *in : inlets)
        freeobject(in);
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_outlet *outlet_new(void *x, const char *type) {
    ObjectState *s = state_of(x);
    if (!api_check(s != nullptr, "outlet_new", "not a live object")) return nullptr;
    // Deliveries through an outlet with cords read the common symbols
    // without a first-use test: an outlet is made only once they are filled.
    (void)cs();
    auto *o = new orn_outlet{{}, static_cast<orn_object *>(x), type ? gensym(type) : nullptr, {}};
    // Room for a few at the first: objects make their outlets one by one.
    if (s->outlets.empty()) s->outlets.reserve(4);
    s->outlets.insert(s->outlets.begin(), o);
    return o;
}

ORN_API void *inlet_new(void *x, const char *type) {
    (void)type;
    ObjectState *s = state_of(x);
    if (!api_check(s != nullptr, "inlet_new", "not a live object")) return nullptr;
    void *mem = object_alloc(host_class(HostClass::Inlet));
    if (!mem) return nullptr;
    orn_object header = *static_cast<orn_object *>(mem);
    auto *in = new (mem) Inlet;
    in->ob = header;
    in->owner = static_cast<orn_object *>(x);
    in->number = static_cast<long>(s->rest().inlets.size()) + 1;
    st(in)->owned = true;
    s->rest_to_change().inlets.push_back(in);
    return in;
}

ORN_API void outlet_bang(orn_outlet *o) { deliver(o, cs().s_bang, 0, nullptr); }

ORN_API void outlet_int(orn_outlet *o, orn_long v) {
    if (!o || o->conns.empty()) return; // before the atom is made: many outlets have no cords
    orn_atom a{};
    a.a_type = ORN_ATOM_LONG;
    a.a_w.w_long = v;
    deliver(o, cs_made().s_int, 1, &a);
}

ORN_API void outlet_float(orn_outlet *o, double v) {
    if (!o || o->conns.empty()) return;
    orn_atom a{};
    atom_setfloat(&a, v);
    deliver(o, cs_made().s_float, 1, &a);
}

ORN_API void outlet_list_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv) {
    (void)s;
    if (!api_check(argc >= 0 && (argc == 0 || argv), "outlet_list", "bad count or atoms")) return;
    deliver(o, cs().s_list, argc, argv);
}

ORN_API void outlet_anything_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv) {
    if (!api_check(s != nullptr, "outlet_anything", "null selector")) return;
    if (!api_check(argc >= 0 && (argc == 0 || argv), "outlet_anything", "bad count or atoms")) return;
    deliver(o, s, argc, argv);
}

ORN_API void outlet_list(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv) {
    outlet_list_long(o, s, argc, argv);
}

ORN_API void outlet_anything(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv) {
    outlet_anything_long(o, s, argc, argv);
}

ORN_API long outlet_connection_count(orn_outlet *o) { return o ? static_cast<long>(o->conns.size()) : 0; }

ORN_API void *outlet_connection_dest(orn_outlet *o, long n) {
    if (!o || n < 0 || n >= static_cast<long>(o->conns.size())) return nullptr;
    const Connection &c = o->conns[n];
    if (c.inlet == 0) return c.dest;
    return st(c.dest)->rest().inlets[c.inlet - 1];
}

ORN_API void *object_inlet_get(void *x, long k) {
    ObjectState *s = state_of(x);
    if (!s) return nullptr;
    const std::vector<Inlet *> &inlets = s->rest().inlets;
    if (k < 1 || k > static_cast<long>(inlets.size())) return nullptr;
    return inlets[k - 1];
}

} // extern "C"
