/*
 * Notification and attachment.
 *
 * A client attached to a server receives each of the server's notifications
 * through its "notify" method (code 9):
 *   notify(client, orn_symbol *sender_name, orn_symbol *msg, void *sender, void *data)
 * The sender name is the sender's class name. No notification reaches an
 * object after it is freed.
 */
#ifndef ORN_HOST_NOTIFY_H
#define ORN_HOST_NOTIFY_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* Attaches client to server, as object_attach_byptr. name_space names where the server is registered;
 * no call looks servers up by it, so it is not kept. */
ORN_API orn_err object_attach_byptr_register(void *client, void *server, orn_symbol *name_space);
/*
 * Attaches client to server: client receives server's notifications until it
 * detaches or either is freed. Attaching again keeps one attachment. Made
 * inside a notification, it takes part from the next notification on.
 */
ORN_API orn_err object_attach_byptr(void *client, void *server);
/*
 * Ends the attachment; ORN_ERR_GENERIC (and no console line) when there is
 * none. Made inside a notification, the rest of that delivery skips client.
 */
ORN_API orn_err object_detach_byptr(void *client, void *server);
/*
 * Calls "notify" of every client of x once, in the order they attached, and
 * of the clients that x's owner and the box holding x relay to (docs/host.md).
 * Every delivery is made before it returns; a client freed or detached on the
 * way is skipped. It may be called from inside a notification. data is
 * handed over as it is; the host keeps nothing of it.
 */
ORN_API orn_err object_notify(void *x, orn_symbol *msg, void *data);

ORN_EXTERN_C_END

#endif
