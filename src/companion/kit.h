// The companion's client kit: what a class of another module uses to have its
// instances named and announced to storage objects the way vexil instances
// are. The client class calls vexil_obex_setup_class once, each instance
// calls vexil_obex_attach in its constructor, passes every notification to
// vexil_obex_notify from its "notify" method and calls vexil_obex_release in
// its free method. A module that links the kit on its own (not the vexil
// module) calls vexil_obex_kit_init in its entry point first.
//
// The kit sees the host API and this header only. Everything here runs on the
// host's main thread, from the client's constructor, methods, notifications
// and free method, and from the queues.
#pragma once

#include <host/host.h>

#define VEXIL_HIDDEN __attribute__((visibility("hidden")))

// ---- the companion ------------------------------------------------------------

// The record of the companion class "vexil_obex": a small object kept in a
// client's extra store under "vexil_obex" that remembers the client's
// patcher, box and name. The client owns it through the kit.
struct vexil_obex_object {
    orn_object ob;
    void *owner;
    orn_symbol *name;
    void *patcher;
    void *box;
    orn_qelem *name_task;
    orn_symbol *pending_name;
    int8_t attempts;
};

// ---- for client classes ---------------------------------------------------------

// Sets up the module globals the kit reads (the common symbols and the
// module symbols), once, from the client module's entry point. The companion
// class itself comes from the vexil module. Defined with the globals
// (module/symbols.cpp).
VEXIL_HIDDEN void vexil_obex_kit_init();

// Adds the "name" attribute and the methods "isvexil", "getb", "getp", "getn"
// and "bubble_now" to a client class; from the entry point, before instances exist.
VEXIL_HIDDEN void vexil_obex_setup_class(orn_class *c);
// Gets or creates the client's companion and queues the naming; name may be
// none. From the constructor; again at any time to be named again.
VEXIL_HIDDEN void vexil_obex_attach(void *client, orn_symbol *name);
// Frees the client's companion, if it has one; from the client's free method
// (the host does not free what an extra store holds).
VEXIL_HIDDEN void vexil_obex_release(void *client);
// The client's companion (owned by the client), or none.
VEXIL_HIDDEN vexil_obex_object *vexil_obex_lookup(void *client);

// Accessors of the client's "name" attribute, by the host's getter protocol.
extern "C" VEXIL_HIDDEN orn_err vexil_obex_set_name(void *client, void *attr, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN orn_err vexil_obex_get_name(void *client, void *attr, long *argc, orn_atom **argv);
// The notification hook of the client's "notify" method: every notification
// the client receives is passed on; a re-read of the name is queued, never run
// inside the notification.
VEXIL_HIDDEN void vexil_obex_notify(void *client, orn_symbol *sender_name, orn_symbol *msg, void *sender,
                                    void *data);
// Re-reads the name of the client's box; runs from the low-priority queue.
extern "C" VEXIL_HIDDEN void vexil_obex_sync_name(vexil_obex_object *c, orn_symbol *s, short argc,
                                                  orn_atom *argv);
// The companion's naming task (its queue element's routine): names the client
// once its box is known.
extern "C" VEXIL_HIDDEN void vexil_obex_name_task(vexil_obex_object *c);
// Sets the companion's name without renaming anything.
VEXIL_HIDDEN void vexil_obex_store_name(void *client, orn_symbol *name);

// The client methods "getb", "getp", "getn" and "bubble_now" (code 9): the
// box, the patcher and the name (owned by the host), or none; "bubble_now"
// announces the client now and answers none.
extern "C" VEXIL_HIDDEN void *vexil_obex_getb(void *client);
extern "C" VEXIL_HIDDEN void *vexil_obex_getp(void *client);
extern "C" VEXIL_HIDDEN void *vexil_obex_getn(void *client);
extern "C" VEXIL_HIDDEN void *vexil_obex_bubble_now(void *client, orn_symbol *message);

// ---- what the kit takes from the module ------------------------------------------
// The kit library compiles the sources of these with the kit
// (src/CMakeLists.txt); the module sees them through vexil.h, which includes
// this header.

// module/symbols.cpp: the host's common-symbol table.
VEXIL_HIDDEN extern orn_common_symbols *vexil_common;
// A symbol that is neither none nor the empty symbol.
inline bool vexil_is_name(const orn_symbol *s) { return s && s != vexil_common->s_empty; }
// naming/keep_rule.cpp: a box's scripting name, or none when it has none.
VEXIL_HIDDEN orn_symbol *vexil_box_name(void *box);
// naming/keep_rule.cpp: the box's name when the keep rule prefers it to requested, else none.
VEXIL_HIDDEN orn_symbol *vexil_match_box_name(void *patcher, void *box, orn_symbol *requested);
// naming/announce.cpp: calls the storage objects from object's patcher up with
// the path that leads to it, as message (none: "vexil_new").
VEXIL_HIDDEN void vexil_announce(void *object, orn_symbol *message);
// core/getter.cpp: the first atom of a getter's result array, allocated when the
// caller gave none; the count becomes 1. None when it could not allocate.
VEXIL_HIDDEN orn_atom *vexil_getter_atom(long *argc, orn_atom **argv);
