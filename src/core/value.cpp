// The value path: every read and write of the value, wherever it is kept,
// goes through the routines here, together with its output under `thru`.
//
// Place of the value: unbound, the self-value attribute named `name`; bound
// to an attribute, `target_attr` of the target object; bound to a value, the
// target object's own "getvalueof" and "setvalueof".
//
// `busy` is set for exactly one write into the place or one output: a store
// or output that starts meanwhile is dropped. The event marker (kind 15,
// subtype 1, the storing object) is on the chain for exactly the time of the
// write, so a store nested inside it, and a storage object that started a
// recall, can tell who is writing.
#include "vexil.h"

#include <climits>
#include <type_traits>

namespace {

constexpr long marker_kind = 15;
constexpr long marker_subtype = 1;

bool is_marker(const orn_eventcontext *frame) {
    return frame->kind == marker_kind && frame->subtype == marker_subtype;
}

bool store_is_nested() {
    for (orn_eventcontext *frame = eventcontext_get(); frame; frame = frame->next)
        if (is_marker(frame)) return true;
    return false;
}

// The object holding the value, and the attribute within it (none: the
// object's own value).
struct place {
    void *object;
    orn_symbol *attr;
};

place value_place(vexil_object *x) {
    const vexil_binding &b = x->binding;
    if (!b.target_box) return {x, x->name};
    void *object = b.target_object ? b.target_object : jbox_get_object(b.target_box);
    return {object, vexil_is_name(b.target_attr) ? b.target_attr : nullptr};
}

// A write that would come back from the storage object this instance is
// bound to, while that storage object recalls. p is the value's place, just
// found: bound to a value, its object is the target box's, asked already.
bool is_feedback(vexil_object *x, const place &p) {
    if (!x->binding.target_box) return false;
    void *target = x->binding.target_object ? jbox_get_object(x->binding.target_box) : p.object;
    for (orn_eventcontext *frame = eventcontext_get(); frame; frame = frame->next) {
        if (!is_marker(frame) || !object_classname_compare(frame->object, vexil_sym.vexilstorage)) continue;
        if (frame->object == target) return true;
    }
    return false;
}

void warn_feedback(vexil_object *x) {
    object_warn(x, "feedback routing detected. Attempting to set a vexilstorage value from a vexil bound to "
                   "the same vexilstorage object.");
    void *boxes[2] = {x->box, x->binding.target_box};
    object_show(2, boxes, 0);
}

// ---- published objects ---------------------------------------------------------

// The registry of one kind of object value, with the selector its output uses.
struct shared_kind {
    long (*is)(const orn_atom *a);
    void *(*find)(orn_symbol *name);
    orn_err (*release)(void *object);
    void *(*publish)(void *object, orn_symbol **name);
    orn_err (*copy)(const void *src, void *dst);
    orn_symbol *(*selector)();
};

// The registry calls of one object type, taking and giving untyped objects.
template <typename T, T *(*find)(orn_symbol *), orn_err (*release)(T *), T *(*publish)(T *, orn_symbol **),
          orn_err (*copy)(const T *, T *)>
constexpr shared_kind registry_of(long (*is)(const orn_atom *), orn_symbol *(*selector)()) {
    return {
        is,
        [](orn_symbol *name) -> void * { return find(name); },
        [](void *o) { return release(static_cast<T *>(o)); },
        [](void *o, orn_symbol **name) -> void * { return publish(static_cast<T *>(o), name); },
        [](const void *src, void *dst) { return copy(static_cast<const T *>(src), static_cast<T *>(dst)); },
        selector};
}

const shared_kind shared_kinds[] = {
    registry_of<orn_dictionary, dictobj_findregistered_retain, dictobj_release, dictobj_register,
                dictionary_clone_to_existing>(atomisdictionary, [] { return vexil_common->s_dictionary; }),
    registry_of<orn_atomarray, arrayobj_findregistered_retain, arrayobj_release, arrayobj_register,
                atomarray_clone_to_existing>(atomisatomarray, [] { return vexil_sym.array; }),
    registry_of<orn_string, stringobj_findregistered_retain, stringobj_release, stringobj_register,
                string_clone_to_existing>(atomisstring, [] { return vexil_common->s_string; }),
};

const shared_kind *kind_of(const orn_atom *a) {
    for (const shared_kind &k : shared_kinds)
        if (k.is(a)) return &k;
    return nullptr;
}

// The bit of `published` that stands for kind.
uint8_t published_bit(const shared_kind &kind) { return uint8_t(1u << (&kind - shared_kinds)); }

// Publishes the value's object under the instance's one shared name: the
// object already registered there takes a copy of the value, else a clone is
// registered. False when nothing could be published. The instance hears
// when a clone it registered goes away (vexil_forget_shared_data), so that
// `published` names only objects of its own that are still registered.
bool publish(vexil_object *x, const shared_kind &kind, void *value) {
    if (x->shared_data_name) {
        if (void *found = kind.find(x->shared_data_name)) {
            if (found != value) kind.copy(value, found);
            kind.release(found);
            return true;
        }
    }
    void *clone = object_clone(value);
    if (!clone) return false;
    if (!kind.publish(clone, &x->shared_data_name)) {
        object_free(clone);
        return false;
    }
    x->published |= published_bit(kind);
    object_attach_byptr(x, clone);
    return true;
}

// Inline in each output: most are one number.
__attribute__((always_inline)) inline void send_value(vexil_object *x, long argc, orn_atom *argv) {
    orn_outlet *out = x->value_outlet;
    long type = atom_gettype(argv);
    if (type == ORN_ATOM_SYM) {
        // Counts beyond a short go out whole through the long-count call.
        if (argc - 1 > SHRT_MAX)
            outlet_anything_long(out, atom_getsym(argv), argc - 1, argv + 1);
        else
            outlet_anything(out, atom_getsym(argv), short(argc - 1), argv + 1);
        return;
    }
    if (argc >= 2) {
        if (argc > SHRT_MAX)
            outlet_list_long(out, vexil_common->s_list, argc, argv);
        else
            outlet_list(out, vexil_common->s_list, short(argc), argv);
        return;
    }
    switch (type) {
    case ORN_ATOM_LONG:
        outlet_int(out, atom_getlong(argv));
        return;
    case ORN_ATOM_FLOAT:
        outlet_float(out, atom_getfloat(argv));
        return;
    case ORN_ATOM_OBJ:
        break;
    default:
        return;
    }
    const shared_kind *kind = kind_of(argv);
    if (!kind || !publish(x, *kind, atom_getobj(argv))) return;
    orn_atom name;
    atom_setsym(&name, x->shared_data_name);
    outlet_anything(out, kind->selector(), 1, &name);
}

// The output of argc atoms at argv (which nothing the output reaches can
// change), busy for its time; watch: x's.
__attribute__((always_inline)) inline void send_framed(vexil_object *x, long argc, orn_atom *argv,
                                                       const vexil_watch &watch) {
    x->busy = 1;
    send_value(x, argc, argv);
    if (!watch.gone()) x->busy = 0;
}

// Whether a store is output under `thru`, not while loading.
bool outputs_stores(const vexil_object *x) {
    return !x->loading && (x->thru == 1 || (x->thru == 2 && !x->from_inlet));
}

} // namespace

void vexil_release_shared_data(vexil_object *x) {
    if (!x->shared_data_name) return;
    // Only a registry that holds an object of the instance's own is asked:
    // while that object lives, no other of its kind can take the name. The
    // look-up's reference goes back first; freeing then unregisters.
    for (const shared_kind &kind : shared_kinds) {
        if (!(x->published & published_bit(kind))) continue;
        x->published &= uint8_t(~published_bit(kind));
        if (void *found = kind.find(x->shared_data_name)) {
            kind.release(found);
            object_detach_byptr(x, found);
            object_free(found);
        }
    }
}

void vexil_forget_shared_data(vexil_object *x, void *object) {
    orn_atom a;
    atom_setobj(&a, object);
    if (const shared_kind *kind = kind_of(&a)) x->published &= uint8_t(~published_bit(*kind));
}

namespace {

orn_err fetch_from(place p, long *argc, orn_atom **argv) {
    if (!p.object) return ORN_ERR_GENERIC;
    if (!p.attr) return object_getvalueof(p.object, argc, argv);
    // A missing attribute is no error, and leaves the caller's count and
    // atoms as they were; the attribute is looked for only when the read fails.
    long given_count = *argc;
    orn_atom *given = *argv;
    orn_err result = object_attr_getvalueof(p.object, p.attr, argc, argv);
    if (result != ORN_ERR_NONE && !object_attr_get(p.object, p.attr)) {
        *argc = given_count;
        *argv = given;
        return ORN_ERR_NONE;
    }
    return result;
}

constexpr long output_buffer_atoms = 16;

// vexil_fetch_value for output: the self-value attribute of an unbound
// instance hands its atoms out into the caller's array of *argc atoms when
// they fit, so that most outputs allocate nothing. A value that fills the
// array may have been cut short, and is read again into an array of its own.
// Only the instance's own attribute is read so: its getter is the host's,
// which writes no more atoms than the array holds; a bound target's getter
// may be any class's, and gets no array of the caller's. *argv is the
// caller's array or one to free.
void fetch_for_output(vexil_object *x, long *argc, orn_atom **argv) {
    place p = value_place(x);
    if (p.object == x && p.attr == x->name && vexil_read_self(x, argc, argv)) return;
    *argc = 0;
    *argv = nullptr;
    fetch_from(p, argc, argv);
}

} // namespace

orn_err vexil_fetch_value(vexil_object *x, long *argc, orn_atom **argv) {
    return fetch_from(value_place(x), argc, argv);
}

// ---- echoes through the parameter system ------------------------------------
//
// Outside parameter mode a value that an instance's output sends round a loop
// of cords comes back while the instance is still busy, and is dropped. In
// parameter mode each instance on the loop hands the value to the parameter
// system, whose queue hands it back later, when nothing is busy any more. So
// an instance notes, for each value it hands over, whose change the value
// carries (echoes, oldest first, as the parameter system hands them back),
// and the output of a value handed back carries that origin on
// (vexil_handback_origin). The origin drops the value when it comes back to
// its inlet (vexil_handoff), in parameter mode or not. Several changes can be on their way round one loop
// at a time (every instance outputs once at `load`); each stops where it
// started.

struct vexil_echo {
    vexil_object *origin; // whose change the value carries; none: the instance's own
    vexil_echo *next;
};

vexil_object *vexil_handback_origin = nullptr;

namespace {

// The store of the oldest value the instance handed over, back from the
// parameter system: its output carries the value's origin on.
__attribute__((noinline)) void output_handback(vexil_object *x) {
    vexil_echo *oldest = x->echoes;
    x->echoes = oldest->next;
    vexil_object *outer = vexil_handback_origin;
    vexil_handback_origin = oldest->origin ? oldest->origin : x;
    sysmem_freeptr(oldest);
    vexil_output_if_thru(x);
    vexil_handback_origin = outer;
}

} // namespace

bool vexil_push_echo(vexil_object *x, vexil_object *origin) {
    auto *echo = static_cast<vexil_echo *>(sysmem_newptr(long(sizeof(vexil_echo))));
    if (!echo) {
        // Without a note the values that wait could no longer be told
        // apart: none of them carries an origin then.
        vexil_release_echoes(x);
        return false;
    }
    *echo = vexil_echo{origin, nullptr};
    vexil_echo **end = &x->echoes;
    while (*end)
        end = &(*end)->next;
    *end = echo;
    return true;
}

void vexil_drop_last_echo(vexil_object *x) {
    vexil_echo **last = &x->echoes;
    if (!*last) return;
    while ((*last)->next)
        last = &(*last)->next;
    sysmem_freeptr(*last);
    *last = nullptr;
}

void vexil_release_echoes(vexil_object *x) {
    while (vexil_echo *echo = x->echoes) {
        x->echoes = echo->next;
        sysmem_freeptr(echo);
    }
}

vexil_object *vexil_echo_origin() {
    if (vexil_handback_origin) return vexil_handback_origin;
    vexil_object *outermost = nullptr;
    for (vexil_watch *w = vexil_innermost_watch; w; w = w->outer)
        if (!w->gone() && w->x->busy) outermost = w->x;
    return outermost;
}

namespace {

// The output right after a store the instance alone heard (watch: the
// store's): the atoms its answer handed out, copied, as a read would give
// them, or else the read without its look-up.
void output_own_store(vexil_object *x, const vexil_watch &watch, const orn_alone_write &answer) {
    long count = answer.stored_count;
    if (!answer.stored || count >= output_buffer_atoms) {
        vexil_output_after_own_store(x, watch, answer);
        return;
    }
    if (!outputs_stores(x) || x->busy) return;
#ifdef ORN_CHECK_CACHES
    vexil_self_value_unit::check_stored(x, count, answer.stored);
#endif
    if (count <= 0) return;
    orn_atom buffer[output_buffer_atoms];
    for (long i = 0; i < count; ++i)
        buffer[i] = answer.stored[i];
    send_framed(x, count, buffer, watch);
}

// What one write into the value's place came to: its result and whether no
// attribute took it (a missing attribute); a store into the self-value
// attribute adds its write's answer (vexil_store_self).
struct write_outcome {
    orn_err result = ORN_ERR_NONE;
    bool missing = false;
};
struct own_write_outcome : write_outcome {
    // Only withheld is read unless the alone write filled the rest.
    orn_alone_write answer;
    own_write_outcome() { answer.withheld = 0; }
};

// The store's frame around write(watch): busy and the event marker for the
// time of the write, then the output. Each place has its own write, so the
// bound places carry nothing of the unbound one's.
template <typename Write> orn_err store_framed(vexil_object *x, bool nested, Write write) {
    x->busy = 1;
    eventcontext_begin(marker_kind, marker_subtype, 0, x);
    // The write and the notification reach other objects, which may free x.
    vexil_watch watch(x);
    auto done = write(watch);
    if (done.missing) {
        eventcontext_end();
        x->busy = 0;
        return ORN_ERR_NONE;
    }
    eventcontext_end();
    if (watch.gone()) return done.result;
    x->busy = 0;

    // A store made by no other object's write and not at the inlet, while a
    // value handed over waits: the parameter system hands that value back.
    if (x->echoes && !nested && !x->from_inlet && !x->own_store) {
        output_handback(x);
        return done.result;
    }
    if constexpr (std::is_same_v<decltype(done), own_write_outcome>) {
        if (done.answer.withheld) {
            output_own_store(x, watch, done.answer);
            return done.result;
        }
    }
    vexil_output_if_thru(x);
    return done.result;
}

// The notification of a store into an attribute. A nested store that did not
// come from the inlet stays quiet, so a chain of bound instances does not
// echo a change back along itself.
void tell_stored(vexil_object *x, bool nested, const vexil_watch &watch) {
    if (!watch.gone() && (!nested || x->from_inlet)) object_notify(x, vexil_common->s_setvalueof, nullptr);
}

} // namespace

orn_err vexil_store_value(vexil_object *x, long argc, orn_atom *argv) {
    bool nested = store_is_nested();
    if (x->param_busy) return ORN_ERR_NONE;
    if (argc == 0 || !argv) return ORN_ERR_NONE;
    if (x->busy) return ORN_ERR_NONE;
    place p = value_place(x);
    if (!p.object) return ORN_ERR_GENERIC;
    if (is_feedback(x, p)) {
        warn_feedback(x);
        return ORN_ERR_GENERIC;
    }

    if (p.object == x && p.attr == x->name) {
        return store_framed(x, nested, [&](const vexil_watch &watch) {
            own_write_outcome done;
            done.result = vexil_store_self(x, argc, argv, watch, &done.missing, &done.answer);
            // A store the instance alone heard tells nothing: its
            // notification would reach the instance alone, which needs
            // nothing of it.
            if (!done.missing && !done.answer.withheld) tell_stored(x, nested, watch);
            return done;
        });
    }
    return store_framed(x, nested, [&](const vexil_watch &watch) {
        write_outcome done;
        if (!p.attr) {
            done.result = object_setvalueof(p.object, argc, argv); // the target reports its own change
            return done;
        }
        // A missing attribute takes no store, and is no error.
        done.missing = !object_attr_get(p.object, p.attr);
        if (done.missing) return done;
        done.result = object_attr_setvalueof(p.object, p.attr, argc, argv);
        tell_stored(x, nested, watch);
        return done;
    });
}

orn_err vexil_store_own(vexil_object *x, long argc, orn_atom *argv) {
    vexil_watch watch(x);
    x->own_store = 1;
    orn_err result = vexil_store_value(x, argc, argv);
    if (!watch.gone()) x->own_store = 0;
    return result;
}

void vexil_output_if_thru(vexil_object *x) {
    if (outputs_stores(x)) vexil_output_value(x);
}

void vexil_output_value(vexil_object *x) {
    if (x->busy) return;
    orn_atom buffer[output_buffer_atoms];
    long argc = output_buffer_atoms;
    orn_atom *argv = buffer;
    fetch_for_output(x, &argc, &argv);
    if (argc > 0 && argv) {
        vexil_watch watch(x);
        send_framed(x, argc, argv, watch);
    }
    if (argv != buffer) sysmem_freeptr(argv);
}

orn_err vexil_get_value(vexil_object *x, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_NONE;
    return vexil_fetch_value(x, argc, argv);
}

orn_err vexil_get_size(vexil_object *x, void *attr, long *argc, orn_atom **argv) {
    (void)attr;
    if (!argc || !argv) return ORN_ERR_NONE;
    orn_atom *atom = vexil_getter_atom(argc, argv);
    if (!atom) return ORN_ERR_OUT_OF_MEM;
    long count = 0;
    orn_atom *atoms = nullptr;
    vexil_fetch_value(x, &count, &atoms);
    atom_setlong(atom, atoms ? count : 0);
    sysmem_freeptr(atoms);
    return ORN_ERR_NONE;
}

void vexil_append_to_dictionary(vexil_object *x, orn_dictionary *d) {
    if (x->initial_count != 0 && x->initial_atoms) return; // `load` restores `initial` anyway
    long argc = 0;
    orn_atom *argv = nullptr;
    vexil_fetch_value(x, &argc, &argv);
    if (argc > 0 && argv) {
        long flags = 1;
        bool write = true;
        if (vexil_atom_is_owned_kind(argv)) {
            // The saved data keeps a clone; the value keeps its own object.
            // An entry that owns its first object owns every object in it,
            // so the objects further on are cloned too (or left out as empty
            // atoms when they cannot be): they belong to others.
            void *clone = object_clone(atom_getobj(argv));
            atom_setobj(argv, clone);
            flags = 0;
            write = clone != nullptr;
            for (long i = 1; write && i < argc; ++i) {
                if (atom_gettype(argv + i) != ORN_ATOM_OBJ) continue;
                void *copy =
                    vexil_atom_is_owned_kind(argv + i) ? object_clone(atom_getobj(argv + i)) : nullptr;
                if (copy)
                    atom_setobj(argv + i, copy);
                else
                    argv[i] = orn_atom{};
            }
        }
        if (write) dictionary_appendatoms_flags(d, vexil_sym.restore, argc, argv, flags);
    }
    sysmem_freeptr(argv);
}
