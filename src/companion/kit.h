// The companion's client kit: what a class of another module uses to have its
// instances named and announced to storage objects the way vexil instances
// are. The client class calls vexil_obex_setup_class once, each instance
// calls vexil_obex_attach in its constructor, passes every notification to
// vexil_obex_notify from its "notify" method and calls vexil_obex_release in
// its free method. A module that links the kit on its own (not the vexil
// module) calls vexil_obex_kit_init in its entry point first.
#pragma once

#include "vexil.h"

// Sets up the module globals the kit reads (the common symbols and the
// module symbols). The companion class itself comes from the vexil module.
VEXIL_HIDDEN void vexil_obex_kit_init();

// Adds the "name" attribute and the methods "isvexil", "getb", "getp", "getn"
// and "bubble_now" to a client class.
VEXIL_HIDDEN void vexil_obex_setup_class(orn_class *c);
// Gets or creates the client's companion and queues the naming; name may be none.
VEXIL_HIDDEN void vexil_obex_attach(void *client, orn_symbol *name);
// Frees the client's companion, if it has one; for the client's free method.
VEXIL_HIDDEN void vexil_obex_release(void *client);
// The client's companion, or none.
VEXIL_HIDDEN vexil_obex_object *vexil_obex_lookup(void *client);

// Accessors of the client's "name" attribute.
extern "C" VEXIL_HIDDEN orn_err vexil_obex_set_name(void *client, void *attr, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN orn_err vexil_obex_get_name(void *client, void *attr, long *argc, orn_atom **argv);
// The notification hook of the client's "notify" method.
VEXIL_HIDDEN void vexil_obex_notify(void *client, orn_symbol *sender_name, orn_symbol *msg, void *sender,
                                    void *data);
// Re-reads the name of the client's box; runs from the low-priority queue.
extern "C" VEXIL_HIDDEN void vexil_obex_sync_name(vexil_obex_object *c, orn_symbol *s, short argc,
                                                  orn_atom *argv);
// Sets the companion's name without renaming anything.
VEXIL_HIDDEN void vexil_obex_store_name(void *client, orn_symbol *name);

// The client methods "getb", "getp", "getn" and "bubble_now".
extern "C" VEXIL_HIDDEN void *vexil_obex_getb(void *client);
extern "C" VEXIL_HIDDEN void *vexil_obex_getp(void *client);
extern "C" VEXIL_HIDDEN void *vexil_obex_getn(void *client);
extern "C" VEXIL_HIDDEN void *vexil_obex_bubble_now(void *client, orn_symbol *message);
