// Bind and unbind: the `bindto` setter, binding by path with its result
// codes, making a found box the instance's target, giving a target up, and
// the deferred retry.
#include "vexil.h"

namespace {

enum bind_code : long {
    bound_or_no_path = 0,
    own_name = 1,
    not_bindable = 2,
    reset = 3,
    ring = 4,
};

// The object whose value a vexil bound by value reads and writes, or none
// when the object is no vexil of this module or is not bound by value.
void *next_by_value(void *object) {
    if (!object || !object_classname_compare(object, vexil_sym.vexil)) return nullptr;
    const vexil_binding &b = static_cast<vexil_object *>(object)->binding;
    if (!b.target_box || vexil_is_name(b.target_attr)) return nullptr;
    return b.target_object ? b.target_object : jbox_get_object(b.target_box);
}

// The name the failure message gives the instance: its box's scripting name,
// or its own name for a box that has none.
const char *own_label(vexil_object *x) {
    orn_symbol *n = vexil_box_name(x->box);
    if (!n) n = x->name;
    return n ? n->s_name : "";
}

// A path that leads to the instance itself: a binding is kept, a pending path
// dropped.
long refuse_self(vexil_object *x) {
    if (vexil_is_name(x->binding.bindto) && !x->binding.target_box) {
        vexil_clear_binding(&x->binding, 1);
        // A target-lost instance has no self-value attribute left.
        if (!x->self_attr) vexil_fall_back(x);
    }
    return own_name;
}

} // namespace

bool vexil_closes_ring(vexil_object *x, void *box) {
    // Reads and writes by value pass from each vexil to its target; a chain
    // that comes back to x, or runs in a circle of its own, would never end.
    void *slow = jbox_get_object(box);
    void *fast = slow;
    while (fast) {
        if (fast == x) return true;
        fast = next_by_value(fast);
        if (!fast) return false;
        if (fast == x) return true;
        fast = next_by_value(fast);
        slow = next_by_value(slow);
        if (fast && fast == slow) return true;
    }
    return false;
}

void vexil_report_ring(vexil_object *x, orn_symbol *path) {
    object_error(x, "(%s): cannot bind to target (%s): the binding would close a ring of vexil objects",
                 own_label(x), path ? path->s_name : "");
}

void vexil_reclaim_value(vexil_object *x) {
    if (x->self_attr) return;
    // While loading, the 0 is set as creation sets it: in parameter mode the
    // "int" path would hand it back only after `load` has restored the saved
    // value, and overwrite it.
    if (x->loading) {
        vexil_make_self_value(x);
        return;
    }
    if (vexil_make_self_attr(x)) vexil_int(x, 0);
}

void vexil_fall_back(vexil_object *x) {
    if (vexil_has_cord(x)) vexil_connect_outlet(x, 0);
    // A cord that is refused (to the instance itself, to an object without
    // a value, closing a ring) leaves no target either.
    if (!x->binding.target_box) vexil_reclaim_value(x);
}

orn_err vexil_set_bindto(vexil_object *x, void *, long argc, orn_atom *argv) {
    orn_symbol *path = argc != 0 && argv ? atom_getsym(argv) : nullptr;
    if (x->loading) {
        x->binding.bindto = path;
        return ORN_ERR_NONE;
    }
    vexil_bind_report(x, path);
    return ORN_ERR_NONE;
}

void vexil_bind_report(vexil_object *x, orn_symbol *path) {
    long code = vexil_bind(x, path);
    if (code == own_name)
        object_error(x, "cannot bind vexil object to itself");
    else if (code == not_bindable)
        object_error(x, "(%s): failed to bind to target (%s)", own_label(x), path->s_name);
}

long vexil_bind(vexil_object *x, orn_symbol *path) {
    vexil_binding fresh{path, nullptr, nullptr, vexil_common->s_empty};
    long code = bound_or_no_path;

    if (path && path == x->name) return refuse_self(x);

    if (path == vexil_common->s_empty) {
        if (x->self_attr) {
            x->binding = fresh;
            return reset;
        }
        // A bound instance gives its target up fully, so that its value is
        // kept somewhere again.
        vexil_unbind(x, x->patcher, &x->binding, 1);
        vexil_fall_back(x);
        return reset;
    }

    if (path) {
        if (vexil_resolve_target(x->patcher, &fresh) == 0) {
            // Another path to the instance's own value ("a@a", or its box
            // under another name) is refused as its own name is.
            bool by_value = !vexil_is_name(fresh.target_attr);
            if (by_value && jbox_get_object(fresh.target_box) == x) return refuse_self(x);
            if (by_value && vexil_closes_ring(x, fresh.target_box)) {
                vexil_report_ring(x, path);
                // A bound instance keeps its binding, as with its own name.
                if (x->binding.target_box) return ring;
                code = ring;
            } else {
                if (vexil_is_name(x->binding.bindto)) vexil_unbind(x, x->patcher, &x->binding, 1);
                x->binding = fresh;
                vexil_attach_target(x, x->binding.target_box);
                vexil_watch watch(x);
                object_notify(x, vexil_common->s_modified, nullptr);
                if (!watch.gone()) vexil_output_if_thru(x);
                return bound_or_no_path;
            }
        } else {
            code = not_bindable;
        }
    }

    // No target: an unbound instance keeps everything, including its path.
    if (x->self_attr) return code;
    vexil_unbind(x, x->patcher, &x->binding, 0);
    vexil_fall_back(x);
    return code;
}

void vexil_attach_target(vexil_object *x, void *box) {
    orn_symbol *n = vexil_box_name(box);
    if (!n) return;
    object_attach_byptr_register(x, box, vexil_common->s_box);
    if (x->self_attr) vexil_remove_self_attr(x);
    vexil_exclude_add(x->exclude_key, n, x);
    object_attr_setdisabled(x, vexil_common->s_disabled_while_bound, 1);
}

void vexil_unbind(vexil_object *x, void *patcher, vexil_binding *record, long clear_path) {
    // The box detached from is the one the stored path leads to now. The own
    // box is never given up here: the instance follows its renames.
    if (vexil_is_name(record->bindto)) {
        orn_symbol *scratch = nullptr;
        void *box = jpatcher_resolvebox(patcher, record->bindto, &scratch);
        if (box && box != x->box) object_detach_byptr(x, box);
    }
    vexil_clear_binding(record, clear_path);
}

void vexil_clear_binding(vexil_binding *record, long clear_path) {
    record->target_box = nullptr;
    record->target_object = nullptr;
    if (clear_path) {
        record->bindto = vexil_common->s_empty;
        record->target_attr = vexil_common->s_empty;
    }
}

void vexil_rebind_task(vexil_object *x, orn_symbol *, short, orn_atom *) {
    if (!x->binding.target_box && vexil_is_name(x->binding.bindto)) vexil_bind(x, x->binding.bindto);
    if (!x->invisible) vexil_announce(x, nullptr);
}
