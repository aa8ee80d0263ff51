/*
 * Outlets and their connections. An outlet keeps an ordered list of
 * connections; each destination is either an object (the cord ends at its left
 * inlet) or one of the object's further inlets.
 */
#ifndef ORN_HOST_OUTLETS_H
#define ORN_HOST_OUTLETS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* An outlet of an object, owned by the object; opaque. */
typedef struct orn_outlet orn_outlet;

/*
 * A new outlet of x, to the left of those made before (the last one made is
 * outlet 0). type is kept but not checked: every outlet sends any message.
 * Owned by x: it goes when x is freed.
 */
ORN_API orn_outlet *outlet_new(void *x, const char *type);
/*
 * A further inlet of x, to the right of those made before (inlet 1, 2, ...);
 * type is not used. An object owned by x: it goes when x is freed.
 */
ORN_API void *inlet_new(void *x, const char *type);
/*
 * Sending: each call delivers the message to every connection of the outlet
 * in order, through typed dispatch, before it returns. A cord removed or a
 * destination freed on the way is skipped, and delivery stops when the
 * outlet's object is freed. The atoms stay the caller's. This one sends "bang".
 */
ORN_API void outlet_bang(orn_outlet *o);
/* Sends "int" with one integer. */
ORN_API void outlet_int(orn_outlet *o, orn_long v);
/* Sends "float" with one float. */
ORN_API void outlet_float(orn_outlet *o, double v);
/* Sends "list" with the atoms (the selector s is not used: a list is always "list"). */
ORN_API void outlet_list(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv);
/* Sends the message s with the atoms. */
ORN_API void outlet_anything(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv);
/* As outlet_list, for lists longer than a short count carries. */
ORN_API void outlet_list_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv);
/* As outlet_anything, for messages longer than a short count carries. */
ORN_API void outlet_anything_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv);

/* Number of connections of the outlet; 0 for none. */
ORN_API long outlet_connection_count(orn_outlet *o);
/* The destination of connection n (an object, or one of its further inlets), or none. */
ORN_API void *outlet_connection_dest(orn_outlet *o, long n);
/* Further inlet k (1 for the first) of an object, or none. Owned by the object. */
ORN_API void *object_inlet_get(void *x, long k);

ORN_EXTERN_C_END

#endif
