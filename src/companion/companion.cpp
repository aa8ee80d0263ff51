// The companion class "vexil_obex": a small object kept in a client's extra
// store that remembers the client's patcher, box and name.
#include "vexil.h"

void *vexil_obex_new(void *owner, void *patcher, void *box, orn_symbol *name) {
    auto *c = static_cast<vexil_obex_object *>(object_alloc(vexil_obex_class));
    if (!c) return nullptr;
    c->owner = owner;
    c->patcher = patcher;
    c->box = box;
    c->name = name ? name : vexil_common->s_empty;
    c->name_task = qelem_new(c, orn_method_cast(&vexil_obex_name_task));
    c->pending_name = vexil_common->s_empty;
    c->attempts = 0;
    return c;
}

void vexil_obex_free(vexil_obex_object *c) {
    if (c->box) object_detach_byptr(c->owner, c->box);
    qelem_unset(c->name_task);
    qelem_free(c->name_task);
}
