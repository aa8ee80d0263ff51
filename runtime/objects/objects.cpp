// Objects: allocation, creation by class name, freeing, copies, class names
// and the value methods.
#include "objects/objects.hpp"
#include "atoms/memory.hpp"
#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <utility>

namespace orn::rt {
namespace {

// Pairs of patcher and box, innermost creation last. The vector is made on first use and never
// deleted, so code that runs during static destruction can still reach it.
std::vector<std::pair<void *, void *>> &creation_stack() {
    static auto *v = new std::vector<std::pair<void *, void *>>;
    return *v;
}

} // namespace

// Each object allocated from here until the matching clear_creation_context takes this pair. A
// nested creation pushes its own pair, which hides the outer one until it is popped.
void set_creation_context(void *patcher, void *box) { creation_stack().emplace_back(patcher, box); }

// Pops only the innermost pair: after pushes for box A and then box B, one clear makes new objects
// take A again. With nothing pushed it does nothing.
void clear_creation_context() {
    if (!creation_stack().empty()) creation_stack().pop_back();
}

void creation_context_reset() { creation_stack().clear(); }

// The box is kept with its serial, by which freeobject can tell whether that same box is still
// live before it calls into it. A box whose serial is 0 is stored as none.
void set_held_box(void *object, void *box) {
    ObjectState *s = state_of(object);
    if (!s) return;
    uint64_t serial = serial_of(box);
    s->held_box_serial.set(serial);
    s->held_box.set(serial ? static_cast<orn_object *>(box) : nullptr);
}

// Sent at most once per object. The flag is set before any client is called, so a client's routine
// that leads back here finds it set and returns.
void notify_going_away(void *x) {
    ObjectState *s = state_of(x);
    if (!s || s->going_away_sent) return;
    s->going_away_sent = true;
    // Only x's own clients hear that x goes away: relaying it to an owner's or
    // a box's clients would tell them the owner or the box is gone.
    if (s->clients.empty()) return;
    const orn_common_symbols &k = cs();
    // A client's routine may attach, detach or free clients, which would upset a walk over the
    // live list. The copy is walked instead, and each entry is tested again before its call.
    std::vector<std::pair<orn_object *, uint64_t>> snapshot;
    snapshot.reserve(s->clients.size());
    for (orn_object *c : s->clients)
        snapshot.emplace_back(c, st(c)->serial);
    orn_symbol *name = static_cast<orn_object *>(x)->o_class->name;
    for (auto &[c, serial] : snapshot) {
        if (!still_live(c, serial) || !still_live(x, s->serial)) continue;
        // Still live is not enough: with clients A and B, A's routine may detach B without freeing
        // it, and B must then hear nothing.
        if (!s->clients.contains(c)) continue;
        if (const Method *m = find_method(c, hs().notify)) {
            void *args[4] = {name, k.s_free, x, nullptr};
            call_code9(m->fn, c, 4, args);
        }
    }
}

// A missing method is kept as null, so a class without value methods is not searched again while
// the epoch stands.
void find_value_methods(orn_class *c) {
    const Method *get = c->methods.get(cs().s_getvalueof), *set = c->methods.get(cs().s_setvalueof);
    c->getvalueof = get ? get->fn : nullptr;
    c->setvalueof = set ? set->fn : nullptr;
    c->value_stamp = cache_epoch();
}

void check_value_methods(const orn_class *c) {
    const Method *get = c->methods.get(cs().s_getvalueof), *set = c->methods.get(cs().s_setvalueof);
    const char *name = c->name ? c->name->s_name : "";
    if (c->getvalueof != (get ? get->fn : nullptr))
        cache_check_failed("value methods", "class '%s' kept another routine for 'getvalueof'", name);
    if (c->setvalueof != (set ? set->fn : nullptr))
        cache_check_failed("value methods", "class '%s' kept another routine for 'setvalueof'", name);
}

namespace {

// A value method (none: the class has none) called with its two arguments.
inline orn_err call_value_method(orn_method fn, void *x, void *a, void *b) {
    if (!fn) return ORN_ERR_GENERIC;
    return static_cast<orn_err>(
        reinterpret_cast<intptr_t>(fn_cast<void *(*)(void *, void *, void *)>(fn)(x, a, b)));
}

// The class's value methods kept for the current epoch (the check build
// works them out again).
inline bool value_methods_kept(const orn_class *c) {
    // Any move of the cache epoch makes the kept pair stale, even when this class's own methods
    // did not change.
    if (c->value_stamp != cache_epoch()) return false;
    if constexpr (kCheckCaches) check_value_methods(c);
    return true;
}

// The call after the value methods are found again: out of line, so that a
// call through the kept ones saves no register and jumps to the method.
__attribute__((noinline)) orn_err call_value_method_found(orn_class *c, orn_method orn_class::*which, void *x,
                                                          void *a, void *b) {
    // The caller passes which member to call, not its value: the routine must be read after this
    // refresh, as the one kept before it may be out of date.
    find_value_methods(c);
    return call_value_method(c->*which, x, a, b);
}

} // namespace

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *object_alloc(orn_class *c) {
    if (!api_check(c != nullptr, "object_alloc", "null class")) return nullptr;
    auto *x = static_cast<orn_object *>(new_object_block(c->size));
    if (!x) return nullptr;
    x->o_class = c;
    ObjectState *s = track(x);
    // A negative offset means the class has no field for the state pointer.
    if (c->obex_offset >= 0) *reinterpret_cast<void **>(reinterpret_cast<char *>(x) + c->obex_offset) = s;
    if (!creation_stack().empty()) {
        s->obex_patcher = creation_stack().back().first;
        s->obex_box = creation_stack().back().second;
    }
    return x;
}

ORN_API void *object_new_imp(orn_symbol *name_space, orn_symbol *classname, long argc, void **argv) {
    if (!api_check(argc >= 0 && argc <= 6, "object_new_imp", "argument count outside 0..6")) return nullptr;
    if (!api_check(argc == 0 || argv, "object_new_imp", "no arguments")) return nullptr;
    orn_class *c = class_getifloaded(name_space, classname);
    if (!c) {
        error("object_new_imp: no class %s in %s", classname ? classname->s_name : "(none)",
              name_space ? name_space->s_name : "(none)");
        return nullptr;
    }
    if (!c->newfn) return nullptr;
    // Without arguments there is no argv[0] to lead the call. Otherwise argv[0] goes in the first
    // place and the rest follow: three arguments become argv[0] and a count of 2.
    if (argc == 0) return fn_cast<void *(*)()>(c->newfn)();
    return call_code9(c->newfn, argv[0], argc - 1, argv + 1);
}

// The class's free routine runs first, while x still has its state, outlets and clients. The
// clients hear next, then the other families forget x, and only then do the state and the memory
// go.
ORN_API void freeobject(void *x) {
    if (!x) return;
    ObjectState *s = state_of(x);
    if (!api_check(s != nullptr, "freeobject", "not a live object")) return;
    // A second free of x from within its own free routine or a client's routine ends here, and the
    // outer call finishes the work.
    if (s->freeing) return;
    s->freeing = true;
    auto *ob = static_cast<orn_object *>(x);
    if (ob->o_class && ob->o_class->freefn) fn_cast<void *(*)(void *)>(ob->o_class->freefn)(x);
    notify_going_away(x);
    // Freed while a box holds it (not by the box): the box lets go of it.
    if (s->held_box && still_live(s->held_box, s->held_box_serial)) box_drop_object(s->held_box, x);
    // These calls must come before untrack: outlets_drop_object, for one, reads x's state to find
    // its cords and inlets.
    notify_drop_object(ob);
    scheduler_drop_object(x);
    outlets_drop_object(ob);
    attributes_drop_object(ob);
    registry_drop_object(x);
    // Copied now, since s is x's state only until untrack.
    bool withhold = s->withhold_address;
    untrack(ob);
    if (withhold)
        withhold_block(x);
    else
        sysmem_freeptr(x);
}

ORN_API orn_err object_free(void *x) {
    if (!x) return ORN_ERR_NONE;
    if (!live(x)) {
        // Called with false only to report the misuse; the error code is returned whatever it
        // answers.
        api_check(false, "object_free", "not a live object");
        return ORN_ERR_INVALID_PTR;
    }
    freeobject(x);
    return ORN_ERR_NONE;
}

ORN_API void *object_clone(void *x) {
    if (!live(x)) return nullptr;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    return c->clone ? c->clone(x) : nullptr;
}

ORN_API orn_symbol *object_classname(void *x) {
    if (!x) return nullptr;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    return c ? c->name : nullptr;
}

ORN_API long object_classname_compare(void *x, orn_symbol *name) {
    // Compares symbol pointers, not text, so name must be the symbol itself. A null object or name
    // gives 0.
    return x && name && object_classname(x) == name;
}

ORN_API orn_err object_getvalueof(void *x, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_INVALID_PTR;
    orn_class *c = x ? static_cast<orn_object *>(x)->o_class : nullptr;
    if (!c) return ORN_ERR_GENERIC;
    if (!value_methods_kept(c)) return call_value_method_found(c, &orn_class::getvalueof, x, argc, argv);
    return call_value_method(c->getvalueof, x, argc, argv);
}

ORN_API orn_err object_setvalueof(void *x, long argc, orn_atom *argv) {
    if (__builtin_expect(argc < 0, 0))
        return api_refuse("object_setvalueof", "negative count", ORN_ERR_GENERIC);
    orn_class *c = x ? static_cast<orn_object *>(x)->o_class : nullptr;
    if (!c) return ORN_ERR_GENERIC;
    // The method is called with pointer arguments only, so the count travels as a pointer's value:
    // a count of 3 arrives as the address 3.
    void *n = reinterpret_cast<void *>(static_cast<intptr_t>(argc));
    if (!value_methods_kept(c)) return call_value_method_found(c, &orn_class::setvalueof, x, n, argv);
    return call_value_method(c->setvalueof, x, n, argv);
}

ORN_API void *object_obex_lookup(void *x, orn_symbol *key, void **val) {
    // Cleared first, so that a lookup on something that is not a live object still leaves null in
    // val.
    if (val) *val = nullptr;
    ObjectState *s = state_of(x);
    if (!s) return nullptr;
    // Two keys are answered from fields of the state, which object_alloc fills from the creation
    // context; the others are searched for in the object's own table.
    void *found = key == hs().hash_p   ? s->obex_patcher
                  : key == hs().hash_b ? s->obex_box
                                       : s->rest().obex.find(key);
    if (val) *val = found;
    return found;
}

ORN_API orn_err object_obex_store(void *x, orn_symbol *key, void *val) {
    ObjectState *s = state_of(x);
    if (!s || !key) return ORN_ERR_INVALID_PTR;
    if (key == hs().hash_p)
        s->obex_patcher = val;
    else if (key == hs().hash_b)
        s->obex_box = val;
    else
        s->rest_to_change().obex.assign(key, val);
    return ORN_ERR_NONE;
}

ORN_API void object_obex_dumpout(void *x, orn_symbol *s, long argc, orn_atom *argv) {
    // The outlet is whatever was stored under this key with object_obex_store, and it must be an
    // outlet, as the cast does not test it. With none stored, the message is dropped silently.
    void *o = object_obex_lookup(x, cs().s_dumpout, nullptr);
    if (o) outlet_anything_long(static_cast<orn_outlet *>(o), s, argc, argv);
}

} // extern "C"
