// Notification handling: what an instance does with the notifications of its
// patcher, its own box, itself and its target box.
#include "vexil.h"

#include <cstring>

namespace {

enum notification_code : long {
    unrelated = 0,
    value_changed = 1,
    attribute_changed = 2,
    target_gone = 3,
};

// The object a notification of a box is about: the object held by a box of
// the generic-object class, otherwise the box itself.
void *notification_subject(void *sender) {
    if (!object_classname_compare(sender, vexil_common->s_objbox)) return sender;
    void *held = jbox_get_object(sender);
    return held ? held : sender;
}

// The text of a path after its last colon that is not its final character.
const char *path_suffix(const char *path) {
    size_t len = std::strlen(path);
    for (size_t i = len > 1 ? len - 1 : 0; i-- > 0;)
        if (path[i] == ':') return path + i + 1;
    return path;
}

// A vexil of this module sends its clients the value-changed notification once
// for every change of its value, wherever the value is kept. The same change
// also arrives as its "setvalueof" notification and, while it keeps the value
// itself, as the change of its self-value attribute; an instance bound to its
// value follows the value-changed notification alone, so that one change is
// output and forwarded once.
bool is_repeat(vexil_object *x, long code, orn_symbol *msg, void *sender) {
    if (code != value_changed && code != attribute_changed) return false;
    if (vexil_is_name(x->binding.target_attr) || msg == vexil_common->s_modified) return false;
    return object_classname_compare(notification_subject(sender), vexil_sym.vexil) != 0;
}

// The target box goes away: the binding keeps its path, and a rebind is
// queued for whatever box the path leads to then.
void lose_target(vexil_object *x, void *sender) {
    vexil_clear_binding(&x->binding, 0);
    if (orn_symbol *n = vexil_box_name(sender)) {
        object_detach_byptr(x, sender);
        vexil_exclude_remove(x->exclude_key, n, x);
        object_attr_setdisabled(x, vexil_common->s_disabled_while_bound, 0);
    }
    defer_low(x, orn_method_cast(vexil_rebind_task), nullptr, 0, nullptr);
}

// The own box's scripting name was changed in the box: the instance takes it
// as its name without setting the box's name again. An unbound instance's
// self-value attribute follows the name, so its value stays reachable.
void follow_box_rename(vexil_object *x) {
    orn_symbol *n = object_attr_getsym(x->box, vexil_common->s_varname);
    if (!vexil_is_name(n)) {
        // A box whose name was removed is given one again, later.
        defer_low(x, orn_method_cast(vexil_sync_name_from_box), nullptr, 0, nullptr);
        return;
    }
    // The value is looked up by the instance's name, which must not be that
    // of a class attribute; the box takes the instance's name back.
    if (vexil_name_conflict(x, n) != 0) {
        vexil_restore_box_name(x);
        return;
    }
    if (!x->binding.target_box && x->self_attr && n != x->name)
        vexil_carry_self_attr(x, n, false);
    else
        x->name = n;
    object_notify(x, vexil_common->s_attr_modified, object_attr_get(x, vexil_common->s_name));
}

// The parameter's initial value, kept by the parameter system, is mirrored
// into `initial`.
void mirror_initial(vexil_object *x, void *valueof) {
    long count = 0;
    orn_atom *atoms = nullptr;
    object_attr_getvalueof(valueof, vexil_sym.parameter_initial, &count, &atoms);
    orn_long enabled = object_attr_getlong(valueof, vexil_sym.parameter_initial_enable);

    sysmem_freeptr(x->initial_atoms);
    x->initial_atoms = nullptr;
    x->initial_count = 0;
    if (enabled && count > 0 && atoms) {
        long size = count * long(sizeof(orn_atom));
        x->initial_atoms = static_cast<orn_atom *>(sysmem_newptr(size));
        if (x->initial_atoms) {
            x->initial_count = int32_t(count);
            sysmem_copyptr(atoms, x->initial_atoms, size);
        }
    }
    sysmem_freeptr(atoms);
}

// Every notification but those each stored value brings, which vexil_notify
// answers itself (below): the changes of the own self-value attribute never
// come here.
__attribute__((noinline)) orn_err notify_any(vexil_object *x, orn_symbol *msg, void *sender, void *data) {
    if (sender == x->patcher) {
        if (msg == vexil_sym.loadbang_vexil && !x->load_queued) {
            vexil_load(x);
            return ORN_ERR_NONE;
        }
        if (msg == vexil_common->s_retry && !x->binding.target_box && vexil_is_name(x->binding.bindto))
            defer_low(x, orn_method_cast(vexil_rebind_task), nullptr, 0, nullptr);
    } else if (sender == x->box || sender == x) {
        if (msg == vexil_common->s_free) {
            defer_low(x, orn_method_cast(vexil_sync_name_from_box), nullptr, 0, nullptr);
        } else if (msg == vexil_common->s_attr_modified) {
            orn_symbol *attr = vexil_attr_name(data);
            if (sender == x->box && attr == vexil_common->s_varname) follow_box_rename(x);
            if (attr == vexil_sym.parameter_enable) {
                x->plain_store = 0;
                x->param_mode_read = 0;
                if (vexil_parameter_mode(x)) vexil_parameter_branch(x);
            }
        }
        return ORN_ERR_NONE;
    }

    long code = vexil_classify_notification(&x->binding, msg, sender, data);
    if (is_repeat(x, code, msg, sender)) code = unrelated;

    if (code == target_gone) {
        lose_target(x, sender);
        return ORN_ERR_NONE;
    }
    if (code == value_changed) {
        if (!x->busy) vexil_report_value_changed(x);
        vexil_forward_change(x, data);
        return ORN_ERR_NONE;
    }
    if (code == attribute_changed && vexil_attr_name(data) == vexil_common->s_varname) {
        void *first = vexil_has_cord(x) ? outlet_connection_dest(x->bindto_outlet, 0) : nullptr;
        if (first && first == sender) {
            vexil_connect_outlet(x, 0);
        } else {
            vexil_unbind(x, x->patcher, &x->binding, 1);
            vexil_reclaim_value(x);
        }
        return ORN_ERR_NONE;
    }

    if (msg != vexil_common->s_attr_modified) {
        // The instance is attached to the objects it published, too.
        if (msg == vexil_common->s_free && x->published) vexil_forget_shared_data(x, sender);
        return ORN_ERR_NONE;
    }
    if (code == attribute_changed) {
        vexil_report_value_changed(x);
        vexil_forward_change(x, data);
        return ORN_ERR_NONE;
    }
    void *valueof = object_attr_get(x, vexil_sym.valueof);
    if (valueof && sender == valueof) {
        orn_symbol *attr = vexil_attr_name(data);
        if (attr == vexil_sym.parameter_initial || attr == vexil_sym.parameter_initial_enable)
            mirror_initial(x, valueof);
    }
    return ORN_ERR_NONE;
}

} // namespace

long vexil_classify_notification(vexil_binding *record, orn_symbol *msg, void *sender, void *data) {
    if (!record->target_box || sender != record->target_box) return unrelated;
    if (msg == vexil_common->s_modified || msg == vexil_common->s_setvalueof)
        return vexil_is_name(record->target_attr) ? unrelated : value_changed;
    if (msg == vexil_common->s_attr_modified) {
        orn_symbol *attr = vexil_attr_name(data);
        if (!attr) return unrelated;
        if (attr == record->target_attr) return attribute_changed;
        // A target vexil keeps its value in an attribute named like its box,
        // which is the path's last component.
        if (object_method_imp(notification_subject(sender), vexil_sym.isvexil, 0, nullptr) &&
            !vexil_is_name(record->target_attr) && vexil_is_name(record->bindto) &&
            std::strcmp(path_suffix(record->bindto->s_name), attr->s_name) == 0)
            return attribute_changed;
        return unrelated;
    }
    if (msg == vexil_common->s_free) return target_gone;
    return unrelated;
}

void vexil_forward_change(vexil_object *x, void *data) {
    vexil_watch watch(x);
    vexil_output_if_thru(x);
    if (!watch.gone()) object_notify(x, vexil_common->s_modified, data);
}

orn_err vexil_notify(vexil_object *x, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    // Each stored value brings the instance its own "setvalueof" and
    // "modified", which need nothing, and, while it is unbound, the change of
    // its self-value attribute. These are answered here; everything else goes
    // to notify_any. A change of the own self-value attribute is a change of
    // the value, told to the parameter system and the clients, and is
    // answered here alone.
    if (sender == x) {
        if (msg != vexil_common->s_free && msg != vexil_common->s_attr_modified) return ORN_ERR_NONE;
    } else if (sender && sender == x->self_attr && msg == vexil_common->s_attr_modified) {
        vexil_report_value_changed(x);
        vexil_forward_change(x, data);
        return ORN_ERR_NONE;
    }
    return notify_any(x, msg, sender, data);
}
