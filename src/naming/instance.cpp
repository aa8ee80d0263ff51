// The instance's name: the `name` setter, which names the own box, carries
// the self-value attribute over to the new name and re-announces; the check
// against class attribute names; the deferred re-read of the box's name.
#include "vexil.h"

long vexil_name_conflict(vexil_object *x, orn_symbol *requested) {
    if (!requested) return 0;
    // The parameter system gives every instance its "valueof" attribute once
    // the instance is made, after the creation name has been checked: an
    // instance of that name would lose the one or the other.
    if (requested == vexil_sym.valueof) {
        object_error(x, "desired name conflicts with class attribute %s", requested->s_name);
        return -1;
    }
    long count = 0;
    orn_symbol **names = nullptr;
    object_attr_getnames(x, &count, &names);
    long result = 0;
    for (long i = 0; i < count && result == 0; ++i) {
        if (names[i] != requested) continue;
        // Only the self-value attribute may bear the name. Any other
        // attribute of that name, a class attribute or a dynamic one such as
        // the parameter system's "valueof", would be taken for the value.
        void *attr = object_attr_get(x, requested);
        if (attr && attr == x->self_attr) continue;
        object_error(x, "desired name conflicts with class attribute %s", requested->s_name);
        result = -1;
    }
    sysmem_freeptr(names);
    return result;
}

// The box's own name was refused: the box is given the instance's name back,
// so that the instance stays reachable under it.
void vexil_restore_box_name(vexil_object *x) {
    if (x->box && vexil_is_name(x->name) && vexil_box_name(x->box) != x->name)
        jbox_set_varname(x->box, x->name);
}

namespace {

// True when another box of the instance's patcher has the name.
bool taken_by_another_box(vexil_object *x, orn_symbol *name) {
    void *holder = x->patcher ? jpatcher_resolvebox(x->patcher, name, nullptr) : nullptr;
    return holder && holder != x->box;
}

// Writes the chosen name into the own box. While loading, a name another box
// has is not given up: the box takes the host's unique form of it instead,
// with a warning. The name written, or none (error printed) when refused.
orn_symbol *name_own_box(vexil_object *x, orn_symbol *chosen) {
    if (jbox_set_varname(x->box, chosen) == 0) return chosen;
    bool taken = taken_by_another_box(x, chosen);
    if (taken && x->loading && x->patcher) {
        orn_symbol *variant = jpatcher_uniqueboxname(x->patcher, chosen);
        if (vexil_is_name(variant) && variant != chosen && jbox_set_varname(x->box, variant) == 0) {
            object_warn(x, "name %s is taken by another box: named %s instead", chosen->s_name,
                        variant->s_name);
            return variant;
        }
    }
    if (taken)
        object_error(x, "could not change name: %s is taken by another box", chosen->s_name);
    else
        object_error(x, "could not change name");
    return nullptr;
}

} // namespace

orn_err vexil_set_name(vexil_object *x, void *, long argc, orn_atom *argv) {
    if (argc == 0 || !argv) return ORN_ERR_NONE;
    orn_symbol *requested = atom_getsym(argv);
    if (vexil_name_conflict(x, requested) != 0) return ORN_ERR_GENERIC;

    orn_symbol *chosen = vexil_match_box_name(x->patcher, x->box, requested);
    if (!chosen) chosen = vexil_is_name(requested) ? requested : symbol_unique();
    // The box's own name may be kept instead of the one requested: it must
    // not be an attribute's either, and the box does not keep it then.
    if (chosen != requested && vexil_name_conflict(x, chosen) != 0) {
        vexil_restore_box_name(x);
        return ORN_ERR_GENERIC;
    }
    // While loading the full sequence runs even for the unchanged name: the
    // box receives its name and the self-value attribute is set up.
    if (chosen == x->name && !x->loading) return ORN_ERR_NONE;

    chosen = name_own_box(x, chosen);
    if (!chosen) return ORN_ERR_GENERIC;
    orn_symbol *now = vexil_box_name(x->box);
    if (!now) now = chosen;
    if (x->dirty) jpatcher_set_dirty(x->patcher, 1);

    vexil_carried_value value = vexil_take_self_attr(x);
    object_attach_byptr_register(x, x->box, vexil_common->s_box);
    x->name = now;

    // A path that has not resolved yet is dropped with a rename after load;
    // while loading, a pending path is bound next, so no attribute is made.
    // The value moves to the new name; clients are told of it there.
    bool keeps_value = !x->binding.target_box && (!x->loading || !vexil_is_name(x->binding.bindto));
    if (keeps_value) vexil_clear_binding(&x->binding, 1);
    vexil_give_self_value(x, value, keeps_value, true);

    if (!x->invisible) vexil_announce(x, nullptr);
    return ORN_ERR_NONE;
}

void vexil_sync_name_from_box(vexil_object *x, orn_symbol *, short, orn_atom *) {
    orn_symbol *boxname = vexil_box_name(x->box);
    if (boxname && boxname == x->name) return;
    object_attr_setsym(x, vexil_common->s_name, boxname ? boxname : vexil_common->s_empty);
}
