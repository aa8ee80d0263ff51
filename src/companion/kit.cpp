// The client kit: naming, re-reading and announcing a client through its
// companion. Linked into the vexil module and, as a static library, into
// modules of client classes; it uses only the host API and what kit.h
// declares.
#include "companion/kit.h"

namespace {

// The extra-store keys of an object's patcher and box, interned on first use.
orn_symbol *key_patcher() {
    static orn_symbol *s = gensym("#P");
    return s;
}

orn_symbol *key_box() {
    static orn_symbol *s = gensym("#B");
    return s;
}

// The companion's class name, also its key in the client's extra store.
orn_symbol *key_companion() {
    static orn_symbol *s = gensym("vexil_obex");
    return s;
}

enum class BoxLookup { Found, Retry, GivenUp };

// Finds the client's box in its extra store. A client made outside a patch
// load has no patcher from "#P" at attach time, so the patcher is taken from
// the extra store together with the box.
BoxLookup find_box(vexil_obex_object *c) {
    if (!c->box) c->box = object_obex_lookup(c->owner, key_box(), nullptr);
    if (!c->box) {
        int8_t before = c->attempts;
        if (c->attempts < INT8_MAX) ++c->attempts; // stays at the top rather than wrapping
        if (before <= 9) return BoxLookup::Retry;
        error("error resolving object to box. unable to link object to vexil system");
        return BoxLookup::GivenUp;
    }
    c->attempts = 0;
    if (!c->patcher) c->patcher = object_obex_lookup(c->owner, key_patcher(), nullptr);
    return BoxLookup::Found;
}

} // namespace

vexil_obex_object *vexil_obex_lookup(void *client) {
    return static_cast<vexil_obex_object *>(object_obex_lookup(client, key_companion(), nullptr));
}

void vexil_obex_name_task(vexil_obex_object *c) {
    switch (find_box(c)) {
    case BoxLookup::Retry:
        qelem_set(c->name_task);
        return;
    case BoxLookup::GivenUp:
        return;
    case BoxLookup::Found:
        break;
    }
    object_attr_setsym(c->owner, vexil_common->s_name, c->pending_name);
    c->pending_name = vexil_common->s_empty;
}

void vexil_obex_sync_name(vexil_obex_object *c, orn_symbol *, short, orn_atom *) {
    switch (find_box(c)) {
    case BoxLookup::Retry:
        defer_low(c, orn_method_cast(&vexil_obex_sync_name), nullptr, 0, nullptr);
        return;
    case BoxLookup::GivenUp:
        return;
    case BoxLookup::Found:
        break;
    }
    orn_symbol *boxname = vexil_box_name(c->box);
    if (boxname == c->name) return;
    c->pending_name = boxname ? boxname : vexil_common->s_empty;
    vexil_obex_name_task(c);
}

void vexil_obex_attach(void *client, orn_symbol *name) {
    if (vexil_obex_object *c = vexil_obex_lookup(client)) {
        if (name) c->pending_name = name;
        qelem_set(c->name_task);
        return;
    }
    void *args[4] = {client, key_patcher()->s_thing, nullptr, name};
    auto *c =
        static_cast<vexil_obex_object *>(object_new_imp(vexil_common->s_nobox, key_companion(), 4, args));
    if (!c) return;
    object_obex_store(client, key_companion(), c);
    c->pending_name = c->name;
    c->name = vexil_common->s_empty;
    qelem_set(c->name_task);
}

void vexil_obex_release(void *client) {
    vexil_obex_object *c = vexil_obex_lookup(client);
    if (!c) return;
    object_obex_store(client, key_companion(), nullptr);
    freeobject(c);
}

orn_err vexil_obex_set_name(void *client, void *, long argc, orn_atom *argv) {
    if (argc == 0 || !argv) return ORN_ERR_GENERIC;
    vexil_obex_object *c = vexil_obex_lookup(client);
    void *patcher = c ? c->patcher : nullptr;
    void *box = c ? c->box : nullptr;
    orn_symbol *requested = atom_getsym(argv);

    orn_symbol *result = nullptr;
    if (patcher && box && vexil_box_name(box)) result = vexil_match_box_name(patcher, box, requested);
    if (!result) {
        orn_symbol *chosen = vexil_is_name(requested) ? requested : symbol_unique();
        // Without a box there is nothing to name: the same as a refusal.
        if (!box || jbox_set_varname(box, chosen) != 0) {
            error("vexil: could not change name");
            return ORN_ERR_GENERIC;
        }
        result = vexil_box_name(box);
    }
    if (result == c->name) return ORN_ERR_NONE;

    object_attach_byptr(client, box);
    c->name = result;
    vexil_announce(client, nullptr);
    return ORN_ERR_NONE;
}

orn_err vexil_obex_get_name(void *client, void *, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_NONE;
    orn_atom *atom = vexil_getter_atom(argc, argv);
    if (!atom) {
        *argc = 0;
        return ORN_ERR_OUT_OF_MEM;
    }
    vexil_obex_object *c = vexil_obex_lookup(client);
    atom_setsym(atom, c && c->name ? c->name : vexil_common->s_empty);
    return ORN_ERR_NONE;
}

void vexil_obex_notify(void *client, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    vexil_obex_object *c = vexil_obex_lookup(client);
    if (!c || !c->box || sender != c->box) return;
    // The going-away notification, and the box's own report that its
    // scripting name changed, both lead to a later re-read of the name.
    bool renamed = msg == vexil_common->s_attr_modified && data &&
                   object_method_imp(data, vexil_common->s_getname, 0, nullptr) == vexil_common->s_varname;
    if (msg != vexil_common->s_free && !renamed) return;
    defer_low(c, orn_method_cast(&vexil_obex_sync_name), nullptr, 0, nullptr);
}

void vexil_obex_store_name(void *client, orn_symbol *name) {
    if (vexil_obex_object *c = vexil_obex_lookup(client)) c->name = name;
}

void *vexil_obex_getb(void *client) {
    vexil_obex_object *c = vexil_obex_lookup(client);
    return c ? c->box : nullptr;
}

void *vexil_obex_getp(void *client) {
    vexil_obex_object *c = vexil_obex_lookup(client);
    return c ? c->patcher : nullptr;
}

void *vexil_obex_getn(void *client) {
    vexil_obex_object *c = vexil_obex_lookup(client);
    return c ? c->name : nullptr;
}

void *vexil_obex_bubble_now(void *client, orn_symbol *message) {
    vexil_announce(client, message);
    return nullptr;
}

void vexil_obex_setup_class(orn_class *c) {
    void *attr =
        attr_offset_new(vexil_common->s_name->s_name, vexil_common->s_symbol, 0,
                        orn_method_cast(&vexil_obex_get_name), orn_method_cast(&vexil_obex_set_name), 0);
    if (attr) class_addattr(c, attr);
    class_addmethod(c, orn_method_cast(&method_true), "isvexil", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&vexil_obex_getb), "getb", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&vexil_obex_getp), "getp", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&vexil_obex_getn), "getn", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&vexil_obex_bubble_now), "bubble_now", ORN_ARG_CODE, 0);
}
