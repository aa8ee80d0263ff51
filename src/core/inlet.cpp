// The inlet messages: every value that arrives goes to the parameter system in
// parameter mode, otherwise it is stored with `from_inlet` set; "prestore"
// chunks assemble a saved value before `load` runs.
#include "vexil.h"

namespace {

constexpr long inlet_buffer_atoms = 256;
// The largest total a chunk may announce. `load` copies the whole waiting
// array, so a total beyond any real value would otherwise make one message
// cost gigabytes.
constexpr long restore_total_max = 1L << 20;

// One chunk of a saved value: the total, the index of its first atom, and its
// atoms. A chunk whose atoms would not all lie within the waiting array, or
// whose total is below 1 or above restore_total_max when it would make the
// array, is dropped whole. Total and index are checked as the host's long
// they arrive as: cut to 32 bits first, 2^32 + 1 would pass as 1.
void restore_chunk(vexil_object *x, long argc, orn_atom *argv) {
    if (!argv || argc <= 2) return;
    orn_long total = atom_getlong(argv);
    orn_long index = atom_getlong(argv + 1);
    orn_long count = argc - 2;
    bool waiting = x->restore_count != 0 && x->restore_atoms;
    if (!waiting && total > restore_total_max) return;
    orn_long limit = waiting ? x->restore_count : total;
    if (limit < 1 || index < 0 || index > limit - count) return;
    // The waiting value owns a dictionary, atom array or string in its first
    // atom (it frees it with itself): one arriving there is taken as a clone,
    // and the clone it replaces is freed.
    void *clone = nullptr;
    if (index == 0 && vexil_atom_is_owned_kind(argv + 2)) {
        clone = object_clone(atom_getobj(argv + 2));
        if (!clone) return;
    }
    if (!waiting) {
        x->restore_atoms = static_cast<orn_atom *>(sysmem_newptr(long(total) * long(sizeof(orn_atom))));
        x->restore_count = int32_t(total);
        if (!x->restore_atoms) {
            if (clone) object_free(clone);
            return;
        }
    }
    if (index == 0 && vexil_atom_is_owned_kind(x->restore_atoms)) object_free(atom_getobj(x->restore_atoms));
    sysmem_copyptr(argv + 2, x->restore_atoms + index, count * long(sizeof(orn_atom)));
    if (clone) atom_setobj(x->restore_atoms, clone);
}

} // namespace

void vexil_handoff(vexil_object *x, long argc, orn_atom *argv, long final) {
    if (vexil_parameter_mode(x)) {
        if (x->busy) return; // an echo of the instance's own output, dropped as a store drops it
        // The same echo after it went round through the parameter system's
        // queue, on the way of other instances in parameter mode.
        vexil_object *origin = vexil_echo_origin();
        if (origin == x) return;
        bool noted = vexil_push_echo(x, origin);
        vexil_watch watch(x);
        orn_err taken = object_parameter_value_setvalueof(x, argc, argv, final);
        // A value not taken over does not come back.
        if (noted && taken != ORN_ERR_NONE && !watch.gone()) vexil_drop_last_echo(x);
        return;
    }
    // The instance's own change, back from a loop through the parameter
    // system (see vexil_echo_origin): dropped as a busy instance drops it.
    if (vexil_handback_origin == x) return;
    vexil_watch watch(x);
    x->from_inlet = 1;
    // The mode was read just now: the store's own change notification needs
    // not read it again while no change of parameter_enable has come since
    // (every change of it is announced to the instance).
    x->plain_store = 1;
    vexil_store_value(x, argc, argv);
    if (watch.gone()) return;
    x->from_inlet = 0;
    x->plain_store = 0;
}

void vexil_int(vexil_object *x, orn_long n) {
    orn_atom a;
    atom_setlong(&a, n);
    vexil_handoff(x, 1, &a, 1);
}

void vexil_float(vexil_object *x, double f) {
    orn_atom a;
    atom_setfloat(&a, f);
    vexil_handoff(x, 1, &a, 1);
}

void vexil_list(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv) {
    (void)s;
    if (argc == 0 || !argv) return;
    vexil_handoff(x, argc, argv, 1);
}

// A message with a selector of its own: the selector, then its arguments.
void vexil_anything(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv) {
    if (s == vexil_sym.prestore) {
        restore_chunk(x, argc, argv);
        return;
    }
    long count = argc + 1;
    // The scratch buffer is made when a message first needs it and kept
    // until the instance is freed; a failed allocation is tried again by
    // the next such message.
    if (count <= inlet_buffer_atoms && !x->inlet_buffer)
        x->inlet_buffer = static_cast<orn_atom *>(sysmem_newptr(inlet_buffer_atoms * long(sizeof(orn_atom))));
    orn_atom *value = count <= inlet_buffer_atoms
                          ? x->inlet_buffer
                          : static_cast<orn_atom *>(sysmem_newptr(count * long(sizeof(orn_atom))));
    if (!value) return;
    bool temporary = value != x->inlet_buffer;
    atom_setsym(value, s);
    if (argc > 0) sysmem_copyptr(argv, value + 1, argc * long(sizeof(orn_atom)));
    vexil_handoff(x, count, value, 1);
    if (temporary) sysmem_freeptr(value);
}

// The arguments are the message to assign ("assign foo 1" assigns foo 1);
// the word "assign" itself is not part of the value.
void vexil_assign(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv) {
    (void)s;
    if (argc == 0 || !argv) return;
    vexil_handoff(x, argc, argv, 0);
}

void vexil_dictionary(vexil_object *x, orn_symbol *name) {
    orn_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) return;
    orn_atom a;
    atom_setobj(&a, d);
    vexil_handoff(x, 1, &a, 1);
    dictobj_release(d);
}

void vexil_init(vexil_object *x) {
    if (x->initial_count != 0 && x->initial_atoms) vexil_store_own(x, x->initial_count, x->initial_atoms);
}
