/*
 * Outlets and their connections. An outlet keeps an ordered list of
 * connections; each destination is either an object (the cord ends at its left
 * inlet) or one of the object's further inlets.
 */
#ifndef ORN_HOST_OUTLETS_H
#define ORN_HOST_OUTLETS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef struct orn_outlet orn_outlet; /* opaque */

/* A new outlet to the left of those made before; type none sends any message. */
ORN_API orn_outlet *outlet_new(void *x, const char *type);
/* A further inlet of x, to the right of those made before (inlet 1, 2, ...). */
ORN_API void *inlet_new(void *x, const char *type);
ORN_API void outlet_bang(orn_outlet *o);
ORN_API void outlet_int(orn_outlet *o, orn_long v);
ORN_API void outlet_float(orn_outlet *o, double v);
ORN_API void outlet_list(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv);
ORN_API void outlet_anything(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv);
/* As outlet_list and outlet_anything, for messages longer than a short count carries. */
ORN_API void outlet_list_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv);
ORN_API void outlet_anything_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv);

/* Number of connections of the outlet. */
ORN_API long outlet_connection_count(orn_outlet *o);
/* The destination of connection n (an object or a further inlet), or none. */
ORN_API void *outlet_connection_dest(orn_outlet *o, long n);
/* Further inlet k (1 for the first) of an object, or none. */
ORN_API void *object_inlet_get(void *x, long k);

ORN_EXTERN_C_END

#endif
