/* Objects, method calls and the per-instance extra store. */
#ifndef ORN_HOST_OBJECTS_H
#define ORN_HOST_OBJECTS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/*
 * A zeroed record of the class with its header set up; the extra store, when
 * the class has one, already holds "#P" and "#B" of the box being made. None
 * when no memory can be had.
 */
ORN_API void *object_alloc(orn_class *c);
/*
 * Creates an object of a registered class with a code-9 constructor, handing
 * it argc (at most 6) pointer-sized arguments. The caller frees the object.
 */
ORN_API void *object_new_imp(orn_symbol *name_space, orn_symbol *classname, long argc, void **argv);
/*
 * Runs the class's free method, then the host's clean-up: the object's clients
 * get the going-away notification, every attachment to and from the object and
 * every queued run aimed at it are dropped, its dynamic attributes and extra
 * store are freed. Accepts none.
 */
ORN_API void freeobject(void *x);
/* The same as freeobject. */
ORN_API orn_err object_free(void *x);
/* A new, independent copy of the object, or none when its class cannot be copied. */
ORN_API void *object_clone(void *x);
ORN_API orn_symbol *object_classname(void *x);
/* Non-zero when the object's class name is name. */
ORN_API long object_classname_compare(void *x, orn_symbol *name);
/*
 * Calls the object's method s with argc (at most 6) pointer-sized arguments
 * and returns its result; none when the object has no such method.
 */
ORN_API void *object_method_imp(void *x, orn_symbol *s, long argc, void **argv);
/*
 * Sends a typed message: the method of that selector dispatched by its codes;
 * without one, an attribute of that name is written; without one, "anything".
 * *rv, when given, receives the result. An error when nothing took it.
 */
ORN_API orn_err object_method_typed(void *x, orn_symbol *s, long argc, orn_atom *argv, orn_atom *rv);
/* The object's "getvalueof": a new array that the caller frees. */
ORN_API orn_err object_getvalueof(void *x, long *argc, orn_atom **argv);
/* The object's "setvalueof"; the atoms stay the caller's. */
ORN_API orn_err object_setvalueof(void *x, long argc, orn_atom *argv);

/* Extra store: the value under key, also written into *val; none when absent. */
ORN_API void *object_obex_lookup(void *x, orn_symbol *key, void **val);
ORN_API orn_err object_obex_store(void *x, orn_symbol *key, void *val);
/* Sends a message out of the outlet kept under the dumpout key. */
ORN_API void object_obex_dumpout(void *x, orn_symbol *s, long argc, orn_atom *argv);

ORN_EXTERN_C_END

#endif
