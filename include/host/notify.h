/*
 * Notification and attachment.
 *
 * A client attached to a server receives each of the server's notifications
 * through its "notify" method (code 9):
 *   notify(client, orn_symbol *sender_name, orn_symbol *msg, void *sender, void *data)
 * Attaching the same client to the same server twice keeps one attachment.
 */
#ifndef ORN_HOST_NOTIFY_H
#define ORN_HOST_NOTIFY_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* Registers server in name_space (when not yet) and attaches client to it. */
ORN_API orn_err object_attach_byptr_register(void *client, void *server, orn_symbol *name_space);
ORN_API orn_err object_attach_byptr(void *client, void *server);
ORN_API orn_err object_detach_byptr(void *client, void *server);
/* Calls "notify" of every client of x, in the order they attached. */
ORN_API orn_err object_notify(void *x, orn_symbol *msg, void *data);

ORN_EXTERN_C_END

#endif
