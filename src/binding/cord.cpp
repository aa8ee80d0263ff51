// Binding by patch cord: a cord from the middle outlet to the left inlet of
// one object that can give and take a value designates the target. A cord
// that breaks a rule is removed again.
#include "vexil.h"

namespace {

// Where a connection of the middle outlet ends: the box, and the inlet of its
// object (0 the left inlet, k the further inlet k).
struct cord_end {
    void *box = nullptr;
    void *object = nullptr;
    long inlet = -1;
};

cord_end find_cord_end(void *patcher, void *dest) {
    cord_end end;
    for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        void *object = jbox_get_object(box);
        if (!object) continue;
        if (dest == object) return {box, object, 0};
        for (long k = 1;; ++k) {
            void *inlet = object_inlet_get(object, k);
            if (!inlet) break;
            if (inlet == dest) return {box, object, k};
        }
    }
    return end;
}

// Always true: the cord was refused (and removed).
bool refuse(vexil_object *x, const cord_end &end, long inlet, const char *message) {
    object_error(x, "%s", message);
    vexil_disconnect_cord(x->patcher, x->box, 1, end.box, inlet);
    return true;
}

// The one cord of the middle outlet ends at the left inlet of end's object.
// True when the cord was refused and removed.
bool bind_by_cord(vexil_object *x, const cord_end &end, long flag) {
    if (end.object == x) return refuse(x, end, 0, "cannot bind vexil object to itself");
    if (!zgetfn(end.object, vexil_common->s_getvalueof) || !zgetfn(end.object, vexil_common->s_setvalueof))
        return refuse(x, end, 0, "does not support this object");
    if (vexil_closes_ring(x, end.box)) {
        vexil_report_ring(x, vexil_box_name(end.box));
        vexil_disconnect_cord(x->patcher, x->box, 1, end.box, 0);
        return true;
    }

    vexil_unbind(x, x->patcher, &x->binding, 1);
    orn_symbol *n = vexil_box_name(end.box);
    if (!n) {
        jbox_set_varname(end.box, jpatcher_uniqueboxname(x->patcher, jbox_get_ornclass(end.box)));
        n = jbox_get_varname(end.box);
        jpatcher_set_dirty(x->patcher, 1);
        // A box that reads back no name at all is treated as one whose name is empty.
        if (!vexil_is_name(n)) {
            n = vexil_common->s_empty;
            object_error(nullptr, "vexil: could not name box");
        }
    }
    x->binding.bindto = n;
    if (n == vexil_common->s_empty) {
        object_error(x, "unexpected error naming userconnect object");
        vexil_disconnect_cord(x->patcher, x->box, 1, end.box, 0);
        vexil_reclaim_value(x);
        return true;
    }
    x->binding.target_box = end.box;
    vexil_attach_target(x, end.box);
    if (flag) return false;
    vexil_watch watch(x);
    object_notify(x, vexil_common->s_modified, nullptr);
    if (!watch.gone()) vexil_output_if_thru(x);
    return false;
}

// The count cords of the middle outlet o, checked once by the connection
// rules; again: checked after a removal. True when one of them was refused
// and removed.
bool check_cords(vexil_object *x, orn_outlet *o, long count, long flag, bool again) {
    if (count == 1) {
        cord_end end = find_cord_end(x->patcher, outlet_connection_dest(o, 0));
        // What is left after a removal may be the cord the instance is bound by.
        if (again && end.inlet == 0 && end.box == x->binding.target_box &&
            !vexil_is_name(x->binding.target_attr))
            return false;
        if (end.inlet == 0) return bind_by_cord(x, end, flag);
        if (end.inlet > 0 && object_classname(end.object) == vexil_sym.outlet)
            return refuse(x, end, end.inlet, "does not support the outlet object");
        if (end.inlet > 0) return refuse(x, end, end.inlet, "can only connect to a left inlet");
        return false;
    }

    // Several cords: the binding stays, and the first cord that is not the
    // one to the bound object's left inlet is removed.
    void *bound = x->binding.target_box ? jbox_get_object(x->binding.target_box) : nullptr;
    for (long i = 0; i < count; ++i) {
        cord_end end = find_cord_end(x->patcher, outlet_connection_dest(o, i));
        if (end.inlet < 0 || (end.inlet == 0 && end.object == bound)) continue;
        return refuse(x, end, end.inlet, "can only connect to one object");
    }
    return false;
}

void connect_task(vexil_object *x, orn_symbol *, short, orn_atom *) {
    x->connect_queued = 0;
    vexil_connect_outlet(x, 0);
}

} // namespace

// Cords drawn before the deferred work runs are checked by one run of it,
// which checks again after each removal: a second run would bind once more
// by the cord the first one left.
void *vexil_userconnect(vexil_object *x, void *outlet) {
    if (!outlet || outlet != x->bindto_outlet || x->connect_queued) return nullptr;
    x->connect_queued = 1;
    defer_low(x, orn_method_cast(connect_task), nullptr, 0, nullptr);
    return nullptr;
}

void vexil_connect_outlet(vexil_object *x, long flag) {
    orn_outlet *o = x->bindto_outlet;
    long count = o ? outlet_connection_count(o) : 0;

    if (count == 0) {
        vexil_unbind(x, x->patcher, &x->binding, 1);
        vexil_reclaim_value(x);
        return;
    }

    // Each refusal removes one cord. The cords left are checked again at once,
    // as the next opening of the patch would check them, until none is
    // removed: the patch then saves as it opens.
    for (bool again = false; check_cords(x, o, count, flag, again); again = true) {
        long left = outlet_connection_count(o);
        if (left == 0 || left >= count) return;
        count = left;
    }
}

void vexil_disconnect_cord(void *patcher, void *srcbox, long outlet, void *dstbox, long inlet) {
    static orn_symbol *const disconnect = gensym("disconnect");
    orn_atom argv[4];
    atom_setobj(&argv[0], srcbox);
    atom_setlong(&argv[1], outlet);
    atom_setobj(&argv[2], dstbox);
    atom_setlong(&argv[3], inlet);
    object_method_typed(patcher, disconnect, 4, argv, nullptr);
}

bool vexil_has_cord(vexil_object *x) {
    return x->bindto_outlet && outlet_connection_count(x->bindto_outlet) > 0 &&
           outlet_connection_dest(x->bindto_outlet, 0) != nullptr;
}
