// The host's internal object model: what lies behind orn_object::o_host and
// orn_class, and the calls that the host's own parts (patchers, boxes, built-in
// classes, the parameter system) use beyond the public C interface.
//
// Everything here is main-thread only, like the rest of the host. The calls
// are exported from the library so that the host's tests and tools can use
// them; modules never see this header.
//
// Invariants:
// - Every object made by object_alloc has an ObjectState in o_host until
//   freeobject has finished with it; live(x) tells whether x is such an object.
// - Symbols are never freed, so symbol pointers are stable keys everywhere.
// - Attachment lists hold no duplicates and never name a freed object.
// - What the host's caches of recent answers depend on (attachments,
//   attribute indices, an object's box and owner, a class's methods) changes
//   only through the types of core/cache_epoch.hpp, which move the cache epoch.
#pragma once

#include <host/host.h>
#include <orn/runtime.h>

#include "atoms/records.hpp"
#include "core/cache_epoch.hpp"
#include "core/ptrmap.hpp"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orn::rt {

struct Inlet;

// ---- methods and classes ------------------------------------------------

// A method of a class: the routine, its argument-type codes (without the
// closing 0) and the parameter flags given by class_parameter_addmethod.
struct Method {
    orn_method fn = nullptr;
    short codes[8] = {};
    short ncodes = 0;
    long param_flags = 0;
    bool parameter = false; // registered through class_parameter_addmethod
};

// A sticky attribute-attribute: every attribute added to the class while it
// is set receives a copy of it under its name.
struct Sticky {
    orn_symbol *name = nullptr; // e.g. "category"
    orn_object *attr = nullptr; // the attribute-attribute object given to class_sticky
};

using CloneFn = void *(*)(void *x);

// Where a typed message goes in a class when one of its methods takes it:
// the routine, the code of its first argument (ORN_ARG_END: it takes none)
// and the selector it is given (an int may reach a "float" or a "list"
// method). No routine when no method takes the message before the object's
// attributes are asked (object_method_typed goes on from there). A route
// names what a class's methods were when it was found; a method added moves
// the cache epoch, so a route kept with the epoch holds while it is unchanged.
struct TypedRoute {
    orn_method fn = nullptr;
    short code = ORN_ARG_END;
    orn_symbol *s = nullptr;
    bool operator==(const TypedRoute &) const = default;
};

// A class's methods by name. Read freely; add() is the only change, and it
// moves the cache epoch (cached answers name the routines of classes).
class MethodTable {
  public:
    using Entry = PtrMap<Method>::Entry;
    const Method *get(const void *name) const { return map_.get(name); }
    // The entry of name, or end(), as a standard map gives it.
    const Entry *find(const void *name) const { return map_.find(name); }
    const Entry *end() const { return nullptr; }
    size_t size() const { return map_.size(); }
    // Stores m under name, in place of an earlier method of that name.
    void add(const void *name, const Method &m) {
        map_.assign(name, m);
        note_cache_change();
    }

  private:
    PtrMap<Method> map_;
};

// An object's extra store: a few values by name. Most objects hold two
// ("#P", "#B") or none, so they lie in the record itself; more go to a list.
class ExtraStore {
  public:
    // The value stored under key, or none (a stored none reads as none too).
    void *find(const orn_symbol *key) const {
        for (size_t i = 0; i < n_ && i < kInline; ++i)
            if (inline_[i].first == key) return inline_[i].second;
        for (const auto &e : more_)
            if (e.first == key) return e.second;
        return nullptr;
    }
    void assign(orn_symbol *key, void *value) {
        for (size_t i = 0; i < n_ && i < kInline; ++i)
            if (inline_[i].first == key) {
                inline_[i].second = value;
                return;
            }
        for (auto &e : more_)
            if (e.first == key) {
                e.second = value;
                return;
            }
        if (n_ < kInline)
            inline_[n_] = {key, value};
        else
            more_.emplace_back(key, value);
        ++n_;
    }

  private:
    static constexpr size_t kInline = 3;
    std::pair<orn_symbol *, void *> inline_[kInline]{};
    size_t n_ = 0;
    std::vector<std::pair<orn_symbol *, void *>> more_;
};

} // namespace orn::rt

// The class record behind the opaque orn_class.
struct orn_class {
    orn_symbol *name = nullptr;
    orn_symbol *name_space = nullptr; // set by class_register; none before
    orn_method newfn = nullptr;
    orn_method freefn = nullptr;
    long size = 0;
    short codes[8] = {}; // constructor argument codes, without the closing 0
    short ncodes = 0;
    orn::rt::MethodTable methods;
    orn::rt::AttrIndex<orn::rt::PtrMap<orn_object *>> attrs; // class attributes, by name and in order
    long obex_offset = -1;                                   // -1: no extra-store field
    std::vector<orn::rt::Sticky> sticky;
    orn::rt::CloneFn clone = nullptr; // object_clone; none: the class cannot be copied
    bool parameter_class = false;     // class_parameter_init was called
    bool host_owned = false;          // made by the host itself (attribute, inlet, ...)
    void *user = nullptr;             // free slot for the part of the host that made the class
    // The route (orn::rt::typed_route) of the selector a typed message to an
    // object of the class last had, found at cache epoch route_stamp: it holds
    // while the epoch is unchanged (a method added moves it). 0: none yet.
    orn_symbol *route_sel = nullptr;
    uint64_t route_stamp = 0;
    orn::rt::TypedRoute route;
    // The routines of its "getvalueof" and "setvalueof" (none: it has no such
    // method), found at cache epoch value_stamp (orn::rt::value_methods):
    // they hold while the epoch is unchanged. 0: not found yet.
    uint64_t value_stamp = 0;
    orn_method getvalueof = nullptr;
    orn_method setvalueof = nullptr;
};

namespace orn::rt {

// ---- objects --------------------------------------------------------------

// Whom one notification of an object reaches, as a snapshot (runtime/notify/):
// the objects whose client lists it goes to (at most three), who is named as
// sender to the clients of each, and each delivery.
struct NotifySource {
    orn_object *server; // whose client list the clients were taken from
    uint64_t server_serial;
    orn_object *sender;
    uint64_t sender_serial;
    orn_symbol *sender_name;
};

// A delivery: what calling the client needs first (its notification
// routine when the snapshot was taken, the sender and its name, copied
// from its source), then what tells whether it is still due.
struct NotifyDelivery {
    orn_object *client;
    orn_method fn;
    orn_object *sender;
    orn_symbol *sender_name;
    uint64_t client_serial;
    size_t source;
};

// The snapshot of a recent notification of an object that reached a few
// clients: while the cache epoch is what it was when it was taken (its
// stamp), the same notification reaches the same clients from the same
// sources. Each object's latest lies in its ObjectRest; the notification
// code's small table names the latest few. What a delivery reads comes
// first, so that a notification to two clients reads two lines of it.
struct alignas(64) GroupPlan : PooledLinedRecord {
    uint64_t stamp;
    size_t n;
    size_t nsources;
    NotifyDelivery d[4];
    const void *object;
    NotifySource sources[3];
};

// Frees a group plan's record, or keeps it until no delivery can be reading
// it (runtime/notify/).
struct GroupPlanFree {
    ORN_API void operator()(GroupPlan *g) const noexcept;
};
using GroupPlanPtr = std::unique_ptr<GroupPlan, GroupPlanFree>;

// The parts of an object's host state that few objects have: most objects
// are attribute objects, which have none of them, so they lie in a record of
// their own, made when one of them is first changed.
struct ObjectRest : PooledRecord {
    // This object's latest notification that reached a few clients (made by
    // the first such), so that its plan holds however many other objects
    // notify in turn (a recall of thousands of clients). First: a
    // notification reads nothing else here.
    GroupPlanPtr group_plan;
    // The extra store under every key but "#P" and "#B" (ObjectState).
    ExtraStore obex;
    // The objects this one is attached to, in attachment order (their
    // clients lists name this one).
    AttachmentList servers;
    // Attributes marked disabled for the inspector.
    std::vector<orn_symbol *> disabled;
    // Further inlets 1, 2, ... (index 0 = inlet 1).
    std::vector<Inlet *> inlets;
    // Outlets of other objects with a cord to this object or its inlets.
    std::vector<orn_outlet *> incoming;
};

// The host-side state of an object, reached from orn_object::o_host.
// The fields that storing, reading and notifying touch come first, in its
// first two lines (it starts on a line): what a write into an attribute and
// a notification of few clients read of an attribute's or a box's state
// (its clients, where its notification plan is named, its owner and its
// box) fill the first; an object's outlets and parameter record the second.
// The rest (the dynamic attributes' index, the extra store, the rarely used
// parts) after.
struct ObjectState : PooledLinedRecord {
    // Attachments: clients receive this object's notifications, in
    // attachment order (the other way, servers, is in rest()).
    AttachmentList clients;

  private:
    std::unique_ptr<ObjectRest> rest_;

  public:
    // For an attribute object added with object_addattr: the object that owns it.
    AttrOwner attr_owner;
    // The generic-object box that holds this object, for notification relay
    // (set_held_box sets both).
    Watched<orn_object *> held_box;
    Watched<uint64_t> held_box_serial;

    // Outlets from left (index 0) to right.
    RecordVector<orn_outlet *> outlets;

    // The parameter system's record of this object, when it has one.
    void *param_state = nullptr;

    uint64_t serial = 0; // creation order, for freeing what is left at shutdown

    // The inlet at which the message being handled arrived (0: the left inlet).
    int32_t current_inlet = 0;

    bool freeing = false;         // freeobject has started
    bool going_away_sent = false; // the going-away notification went out
    // Freed by whatever owns it (its class, its owner object), never on its
    // own when the host shuts down.
    bool owned = false;
    // Once freed, the record's memory is withheld (the registries' call):
    // no later object is given this address while it is.
    bool withhold_address = false;

    // The extra store's "#P" (the patcher) and "#B" (the box), filled in
    // while a creation context is set; every other key is in rest(). The
    // record's extra-store field, when its class has one, holds the address
    // of this state.
    void *obex_patcher = nullptr;
    void *obex_box = nullptr;

    // Dynamic attributes by name and in the order they were added. Most
    // objects have at most two (a value, a parameter's valueof).
    DynAttrIndex dyn_index;

    // What only some objects have (rest() reads it as empty before).
    const ObjectRest &rest() const { return rest_ ? *rest_ : kNoRest; }
    // The same, to change: made by the first change.
    ObjectRest &rest_to_change() {
        if (!rest_) rest_ = std::make_unique<ObjectRest>();
        return *rest_;
    }
    // The same when it was made, else none.
    ObjectRest *rest_if_made() { return rest_.get(); }
    const ObjectRest *rest_if_made() const { return rest_.get(); }

  private:
    ORN_API static const ObjectRest kNoRest;
};

// Reads ahead for a notification of the object whose state is s (a caller
// about to notify many objects in turn): level 0 the record where its group
// plan is named (s itself read), level 1 the lines of the plan that its
// first deliveries read (the record read).
inline void notify_prefetch(const ObjectState &s, int level) {
    const ObjectRest *r = s.rest_if_made();
    if (!r) return;
    if (level == 0) {
        __builtin_prefetch(&r->group_plan);
    } else if (const GroupPlan *g = r->group_plan.get()) {
        __builtin_prefetch(g);
        __builtin_prefetch(reinterpret_cast<const char *>(g) + 64);
    }
}

// The only changes of the attachment lists (object_attach_byptr,
// object_detach_byptr and freeing use them). Each changes both ways at once
// and moves the cache epoch; false when there was nothing to change.
inline bool attach(ObjectState &client_state, orn_object *client, ObjectState &server_state,
                   orn_object *server) {
    if (server_state.clients.contains(client)) return false;
    server_state.clients.add(client);
    client_state.rest_to_change().servers.add(server);
    note_cache_change();
    return true;
}

inline bool detach(ObjectState &client_state, orn_object *client, ObjectState &server_state,
                   orn_object *server) {
    if (!server_state.clients.remove(client)) return false;
    client_state.rest_to_change().servers.remove(server);
    note_cache_change();
    return true;
}

// The state of a live object, or none for anything else (a freed object, a
// foreign pointer). Nearly every host call asks this of the same few objects,
// so the answer comes from a small direct-mapped cache of live objects in
// front of the table of all of them; the cache never names a freed object
// (freeing an object clears its slot).
struct LiveCacheSlot {
    const void *object;
    ObjectState *state;
};
constexpr size_t kLiveCacheSlots = 256;
ORN_API extern LiveCacheSlot g_live_cache[kLiveCacheSlots];
inline size_t live_cache_slot(const void *x) {
    return size_t((reinterpret_cast<uintptr_t>(x) >> 4) ^ (reinterpret_cast<uintptr_t>(x) >> 12)) &
           (kLiveCacheSlots - 1);
}
ORN_API ObjectState *state_lookup(const void *x); // the table, then the cache slot filled
// The check build: the table's answer for a cache slot's object.
ORN_API void check_live_slot(const void *x, const ObjectState *cached);
inline ObjectState *state_of(const void *x) {
    const LiveCacheSlot &slot = g_live_cache[live_cache_slot(x)];
    // An empty slot is {none, none}: a null x that meets one gets none, as the table gives.
    if (slot.object == x) {
        if constexpr (kCheckCaches)
            if (x) check_live_slot(x, slot.state);
        return slot.state;
    }
    return state_lookup(x);
}
// Puts live object x with its state s into its cache slot, as a look-up of
// x would, for a caller that kept both (while no object was freed) and is
// about to hand x to calls that look it up: they then find it without the
// table. The check build compares s with the table's answer.
inline void remember_live(const void *x, ObjectState *s) {
    if constexpr (kCheckCaches) check_live_slot(x, s);
    g_live_cache[live_cache_slot(x)] = {x, s};
}
// True while x is an object made by object_alloc that has not been freed.
inline bool live(const void *x) { return state_of(x) != nullptr; }

// The only changes of which object owns a dynamic attribute: the owner's
// index (whose changes move the cache epoch) and the attribute's attr_owner
// change together.
// attr (not owned yet) becomes owner's attribute of that name.
inline void own_attr(ObjectState &owner_state, orn_object *owner, ObjectState &attr_state, orn_object *attr,
                     const void *name) {
    owner_state.dyn_index.put(name, attr);
    attr_state.attr_owner.v_ = owner;
}
// The owner's attribute of that name leaves it; returned (none: it had none).
inline orn_object *disown_attr(ObjectState &owner_state, const void *name) {
    orn_object *attr = owner_state.dyn_index.remove(name);
    if (ObjectState *as = state_of(attr)) as->attr_owner.v_ = nullptr;
    return attr;
}
// attr leaves the object that owns it, if any.
inline void leave_owner(ObjectState &attr_state, orn_object *attr) {
    orn_object *owner = attr_state.attr_owner;
    if (!owner) return;
    attr_state.attr_owner.v_ = nullptr;
    if (ObjectState *os = state_of(owner)) os->dyn_index.remove_attr(attr);
}
// Every attribute leaves the owner; returned in order.
inline std::vector<orn_object *> disown_all(ObjectState &owner_state) {
    std::vector<orn_object *> attrs = owner_state.dyn_index.remove_all();
    for (orn_object *a : attrs)
        if (ObjectState *as = state_of(a)) as->attr_owner.v_ = nullptr;
    return attrs;
}

// ---- creation context -----------------------------------------------------

// While set, object_alloc puts "#P" = patcher and "#B" = box into the extra
// store of every object it makes. Set it around a box's constructor call and
// clear it right after; contexts nest (set pushes, clear pops).
ORN_API void set_creation_context(void *patcher, void *box);
ORN_API void clear_creation_context();

// ---- relay, going away, copies ------------------------------------------

// Records that box (a generic-object box) holds object, so the object's
// notifications also reach the box's clients with the box as sender. None
// as box ends the relay.
ORN_API void set_held_box(void *object, void *box);

// Sends the going-away notification (s_free, sender x) to x's clients now,
// once: freeobject does not send it again. A box's free method calls this
// first, while clients can still detach, then frees its object.
ORN_API void notify_going_away(void *x);

// Gives a class a clone routine for object_clone.
ORN_API void set_class_clone(orn_class *c, CloneFn fn);

// Classes named "dictionary", "atomarray" and "string" are what
// atomisdictionary, atomisatomarray and atomisstring recognise.

// ---- dispatch -------------------------------------------------------------

// Calls a routine as a code-9 method: fn(x, argv[0], ..., argv[argc-1]) with
// 0 <= argc <= 6. Returns its pointer-sized result.
ORN_API void *call_code9(orn_method fn, void *x, long argc, void **argv);
// The method record of the object's class for s, or none.
ORN_API const Method *find_method(void *x, orn_symbol *s);
// The route of a typed message with selector s to an object of class c
// (TypedRoute, above). The class keeps the route it gave last.
ORN_API TypedRoute typed_route(orn_class *c, orn_symbol *s);
// The route c keeps for s while it holds, or none; the check build works it
// out again and stops on a difference (check_kept_route).
ORN_API void check_kept_route(orn_class *c, orn_symbol *s);
inline const TypedRoute *kept_route(orn_class *c, orn_symbol *s) {
    if (c->route_sel != s || c->route_stamp != cache_epoch()) return nullptr;
    if constexpr (kCheckCaches) check_kept_route(c, s);
    return &c->route;
}
// Finds the "getvalueof" and "setvalueof" routines of class c again and keeps
// them for the current epoch (object_getvalueof and object_setvalueof ask on
// every bound value's message, and call the kept ones while the epoch is
// unchanged); the check build works the kept ones out again
// (check_value_methods) and stops on a difference.
ORN_API void find_value_methods(orn_class *c);
ORN_API void check_value_methods(const orn_class *c);
// Calls a route's routine (it has one) for x with the arguments its code asks
// for; inline into every caller, where it is most of a message's dispatch.
inline __attribute__((always_inline)) void call_route(const TypedRoute &r, void *x, long argc,
                                                      orn_atom *argv);
// Adds a method with its codes read from a 0-ended list (as class_addmethod),
// with parameter flags (as class_parameter_addmethod).
ORN_API orn_err add_method_v(orn_class *c, orn_method fn, const char *name, va_list codes, long param_flags,
                             bool parameter);
// Runs the class's constructor for a box's arguments: code 8 gets (class
// name, argc, argv); no code gets nothing; code 9 gets argc (at most 6)
// pointer-sized values taken from the atoms' long values. The new object or none.
ORN_API void *class_construct(orn_class *c, long argc, orn_atom *argv);

// Who writes an attribute: code (object_attr_setvalueof and the like), a
// message (typed dispatch), or the user (inspector, box arguments, patch load).
enum class WriteOrigin { Code, Message, User };
// Writes attribute object attr of x through its filter and setter and sends
// the attribute-modified notification. An error when the flags refuse the
// write for that origin (nothing changes then).
ORN_API orn_err attr_write(void *x, void *attr, long argc, orn_atom *argv, WriteOrigin origin);

// ---- outlets and inlets ---------------------------------------------------

// A further inlet: a small host object (class "inlet") standing for inlet
// `number` of `owner`. Cords to it deliver to the owner with current_inlet set.
struct Inlet {
    orn_object ob;
    orn_object *owner = nullptr;
    long number = 0; // 1, 2, ...
};

// Appends a connection from o to dest's inlet (0: the left inlet, k: further
// inlet k). false when dest has no such inlet or the cord exists already.
ORN_API bool outlet_connect(orn_outlet *o, void *dest, long inlet);
// Removes that connection; false when there was none.
ORN_API bool outlet_disconnect(orn_outlet *o, void *dest, long inlet);
// Outlet index (0 = leftmost) of x, or none; the number of outlets and of
// inlets (the left inlet counted: 1 + further inlets).
ORN_API orn_outlet *object_outlet(void *x, long index);
ORN_API long object_outlet_count(void *x);
ORN_API long object_inlet_count(void *x);
// The object that owns an outlet.
ORN_API void *outlet_owner(orn_outlet *o);
// The inlet at which the message being handled by x arrived (0: left inlet).
ORN_API long proxy_getinlet(void *x);
// Asks the processor to load what a message through the outlet reads first:
// level 0 the outlet's record, level 1 (once that has arrived) its connections.
ORN_API void outlet_prefetch(const orn_outlet *o, int level);

// ---- text ------------------------------------------------------------------

// A word read by the number rule of texts (docs/host.md, "Atoms as text"),
// which the patch reader applies to JSON numbers too: a decimal integer
// within 64 bits, or a decimal float that a double holds (not overflowing,
// and not a nonzero number that would become zero). *a is set for a number.
enum class NumberRead { NotANumber, Number, IntegerOutOfRange, FloatOutOfRange };
NumberRead read_number(std::string_view w, orn_atom *a);
// Atoms as text, one blank between them, each written by `one`.
std::string joined_atoms(long argc, const orn_atom *argv, std::string (*one)(const orn_atom &));

// ---- host subsystems ------------------------------------------------------

// A part of the host that keeps its own state (patchers, built-in classes,
// parameters) registers here from a static initializer:
//   static const bool registered = orn::rt::add_subsystem("patchers", init, shutdown);
// runtime_init calls every init after the core is ready, in registration
// order; runtime_shutdown calls every shutdown in reverse order, after the
// quit tasks and before the remaining objects are freed and classes forgotten.
ORN_API bool add_subsystem(const char *name, void (*init)(), void (*shutdown)());

// ---- boundary check ------------------------------------------------------

// Reports a contract break by the caller of a host call ("<call>: <what>")
// on the console and returns false when cond is false.
ORN_API bool api_check_failed(const char *call, const char *what); // prints, returns false
inline bool api_check(bool cond, const char *call, const char *what) {
    return __builtin_expect(cond, 1) ? true : api_check_failed(call, what);
}
// The report of a check that failed, as api_check makes it, returning result:
// a host call that returns it right away jumps to it, so that its own way
// keeps no frame for the report.
[[gnu::cold, gnu::noinline]] ORN_API long api_refuse(const char *call, const char *what, long result);

// ---- methods as routines ---------------------------------------------------

// A method (or any routine) as the exact type it is called with; the other
// way is the host API's orn_method_cast.
template <typename T, typename F> T fn_cast(F *fn) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(fn));
}

inline __attribute__((always_inline)) void call_route(const TypedRoute &r, void *x, long argc,
                                                      orn_atom *argv) {
    using LongMethod = void *(*)(void *, orn_long);
    // An integer atom to an integer routine, the most common message, is
    // told apart before the table of codes.
    if (r.code == ORN_ARG_LONG && argc > 0 && argv->a_type == ORN_ATOM_LONG) {
        fn_cast<LongMethod>(r.fn)(x, argv->a_w.w_long);
        return;
    }
    switch (r.code) {
    case ORN_ARG_END:
        fn_cast<void *(*)(void *)>(r.fn)(x);
        break;
    case ORN_ARG_LONG:
        // Anything but an integer atom, as atom_getlong reads it.
        fn_cast<LongMethod>(r.fn)(x, argc > 0 ? atom_getlong(argv) : 0);
        break;
    case ORN_ARG_FLOAT:
        fn_cast<void *(*)(void *, double)>(r.fn)(x, argc > 0 ? atom_getfloat(argv) : 0.0);
        break;
    case ORN_ARG_SYM:
        fn_cast<void *(*)(void *, orn_symbol *)>(r.fn)(x, argc > 0 ? atom_getsym(argv)
                                                                   : common_symbols_gettable()->s_empty);
        break;
    case ORN_ARG_GIMME:
        fn_cast<void *(*)(void *, orn_symbol *, long, orn_atom *)>(r.fn)(x, r.s, argc, argv);
        break;
    default:
        break;
    }
}

} // namespace orn::rt
