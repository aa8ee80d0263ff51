// The three stages of an instance's life: creation, the deferred `load` that
// finishes it once the patch around it exists, and the free method.
#include "vexil.h"

#include <climits>

namespace {

// Argument counts as the attribute-argument calls take them.
short short_count(long argc) { return argc > SHRT_MAX ? short(SHRT_MAX) : short(argc); }

// The saved value of the box being created, when the host is creating it from
// saved data: a copy of its "restore" entry, with an object value replaced by
// the instance's own clone so that the saved data keeps its object.
void read_saved_value(vexil_object *x) {
    static orn_symbol *const hash_d = gensym("#D");
    orn_object *data = hash_d->s_thing;
    if (!data) return;
    long count = 0;
    orn_atom *atoms = nullptr;
    dictionary_copyatoms(reinterpret_cast<orn_dictionary *>(data), vexil_sym.restore, &count, &atoms);
    if (count <= 0 || !atoms) {
        sysmem_freeptr(atoms);
        return;
    }
    if (vexil_atom_is_owned_kind(atoms)) {
        void *clone = object_clone(atom_getobj(atoms));
        if (!clone) {
            // Without a copy of its own the instance would later free the
            // saved data's object: nothing waits then.
            sysmem_freeptr(atoms);
            return;
        }
        atom_setobj(atoms, clone);
        count = 1;
    }
    x->restore_count = count > INT32_MAX ? INT32_MAX : int32_t(count);
    x->restore_atoms = atoms;
}

// Parameter mode decides whether `load` may run now and whether it is quiet.
enum class load_gate { wait, quiet, full };

load_gate parameter_gate(vexil_object *x) {
    if (!vexil_parameter_mode(x)) return load_gate::full;
    if (!object_parameter_is_initialized(x)) return load_gate::wait;
    if (object_parameter_is_in_Dovu(x) || object_parameter_is_in_orntilde(x)) return load_gate::quiet;
    return load_gate::full;
}

// The value that `load` restores: `initial` wins over a saved value.
bool chosen_value(vexil_object *x, long *argc, orn_atom **argv) {
    if (x->initial_count != 0 && x->initial_atoms) {
        *argc = x->initial_count;
        *argv = x->initial_atoms;
        return true;
    }
    if (x->restore_count != 0 && x->restore_atoms) {
        *argc = x->restore_count;
        *argv = x->restore_atoms;
        return true;
    }
    return false;
}

} // namespace

vexil_watch *vexil_innermost_watch = nullptr;

void vexil_release_saved_value(vexil_object *x) {
    if (x->restore_count != 0 && x->restore_atoms) {
        if (vexil_atom_is_owned_kind(x->restore_atoms)) object_free(atom_getobj(x->restore_atoms));
    }
    sysmem_freeptr(x->restore_atoms);
    x->restore_atoms = nullptr;
    x->restore_count = 0;
}

bool vexil_in_load_context() {
    for (orn_eventcontext *frame = eventcontext_get(); frame; frame = frame->next)
        if (frame->kind == 8) return true;
    return false;
}

void *vexil_new(orn_symbol *s, long argc, orn_atom *argv) {
    (void)s;
    orn_common_symbols *cs = vexil_common;

    orn_symbol *name = cs->s_empty;
    orn_symbol *path = cs->s_empty;
    long leading = attr_args_offset(short_count(argc), argv);
    if (leading != 0 && argc > 0) {
        atom_arg_getsym(&name, 0, leading, argv);
        atom_arg_getsym(&path, 1, leading, argv);
    }

    auto *x = static_cast<vexil_object *>(object_alloc(vexil_class));
    if (!x) return nullptr;
    if (name == cs->s_empty) name = symbol_unique();
    x->creation_args = nullptr;
    x->load_task = nullptr;
    if (vexil_name_conflict(x, name) != 0) {
        freeobject(x);
        return nullptr;
    }

    // The self-value attribute is made from `name` and `type`.
    x->name = name;
    x->type = cs->s_atom;
    vexil_new_self_value(x);

    static orn_symbol *const hash_p = gensym("#P");
    static orn_symbol *const hash_b = gensym("#B");
    object_obex_lookup(x, hash_p, &x->patcher);
    object_obex_lookup(x, hash_b, &x->box);

    x->restore_count = 0;
    x->restore_atoms = nullptr;
    x->shared_data_name = nullptr;
    read_saved_value(x);

    // Outlets right to left: dumpout, then the middle outlet, then the left.
    object_obex_store(x, cs->s_dumpout, outlet_new(x, nullptr));
    x->initial_count = 0;
    x->initial_atoms = nullptr;
    x->bindto_outlet = outlet_new(x, nullptr);
    x->value_outlet = outlet_new(x, nullptr);

    vexil_clear_binding(&x->binding, 1);
    x->binding.bindto = path;

    x->busy = 0;
    x->dirty = 0;
    x->autorestore = 1;
    x->thru = 1;
    x->exclude_key = nullptr;
    x->creation_args = atombuf_new(argc, argv);
    x->load_task = qelem_new(x, orn_method_cast(vexil_load));
    x->loading = 1;
    x->load_queued = 0;
    x->from_inlet = 0;
    x->default_priority = 0;
    atom_setsym(&x->default_interp[0], vexil_sym.linear);
    x->default_interp[1] = orn_atom{};
    x->default_active = 1;
    // Made by the first message that needs it (see vexil_anything).
    x->inlet_buffer = nullptr;
    x->param_busy = 0;
    x->plain_store = 0;
    x->param_mode_read = 0;
    x->connect_queued = 0;
    x->own_store = 0;

    object_attach_byptr_register(x, x, cs->s_box);
    object_parameter_init(x, 0);
    vexil_sym.hash_x->s_thing = &x->ob;
    if (x->patcher) object_attach_byptr_register(x, x->patcher, cs->s_nobox);

    if (vexil_in_load_context()) return x; // the patcher's "loadbang_vexil" runs `load`
    x->load_queued = 1;
    qelem_set(x->load_task);
    return x;
}

void vexil_load(vexil_object *x) {
    if (!x->loading) return;
    load_gate gate = parameter_gate(x);
    if (gate == load_gate::wait) {
        qelem_set(x->load_task);
        return;
    }
    bool quiet = gate == load_gate::quiet;

    // Every step may reach other objects, which may free the instance.
    vexil_watch watch(x);
    orn_atombuf *args = x->creation_args;
    attr_args_process(x, args ? short_count(args->a_argc) : 0, args ? args->a_argv : nullptr);
    if (watch.gone()) return;
    object_attr_setsym(x, vexil_common->s_name, x->name);
    if (watch.gone()) return;
    vexil_exclude_open(x);
    if (vexil_is_name(x->binding.bindto)) vexil_bind_report(x, x->binding.bindto);
    if (watch.gone()) return;
    if (vexil_has_cord(x)) vexil_connect_outlet(x, 1);
    if (watch.gone()) return;
    if (!x->invisible) vexil_announce(x, nullptr);
    if (watch.gone()) return;

    long count = 0;
    orn_atom *atoms = nullptr;
    if (!quiet && x->autorestore && chosen_value(x, &count, &atoms)) {
        vexil_store_own(x, count, atoms);
        if (watch.gone()) return;
        object_obex_dumpout(x, vexil_sym.restore, 0, nullptr);
        if (watch.gone()) return;
    }
    vexil_release_saved_value(x);

    if (x->box) object_attach_byptr_register(x, x->box, vexil_common->s_box);
    x->loading = 0;
    if (!quiet && x->autorestore) vexil_output_if_thru(x);
}

// Also works on the half-built record of a refused creation, where every
// field it releases is still none.
void vexil_free(vexil_object *x) {
    for (vexil_watch *w = vexil_innermost_watch; w; w = w->outer)
        if (w->x == x) w->freed = true;
    vexil_release_shared_data(x);
    if (x->creation_args) atombuf_free(x->creation_args);
    x->creation_args = nullptr;
    qelem_free(x->load_task);
    x->load_task = nullptr;

    void *old_target = x->binding.target_box;
    if (old_target) vexil_unbind(x, x->patcher, &x->binding, 1);
    object_detach_byptr(x, x);
    // The unbind detaches from the box the path leads to now; the box that
    // was bound, the own box and the patcher are left behind otherwise.
    if (old_target) object_detach_byptr(x, old_target);
    if (x->box) object_detach_byptr(x, x->box);
    if (x->patcher) object_detach_byptr(x, x->patcher);

    // The self-value attribute goes with the instance; an object it owns
    // would be left behind.
    vexil_release_self_value(x);

    if (x->initial_count != 0 && x->initial_atoms) {
        sysmem_freeptr(x->initial_atoms);
        x->initial_atoms = nullptr;
        x->initial_count = 0;
    }
    vexil_release_saved_value(x);
    vexil_release_echoes(x);
    sysmem_freeptr(x->inlet_buffer);
    x->inlet_buffer = nullptr;
    object_parameter_free(x);
    if (vexil_sym.hash_x->s_thing == &x->ob) vexil_sym.hash_x->s_thing = nullptr;
}
