/* Objects, method calls and the per-instance extra store. */
#ifndef ORN_HOST_OBJECTS_H
#define ORN_HOST_OBJECTS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/*
 * A zeroed record of the class with its header set up and, when the class
 * has an extra-store offset, the extra store's address written there. While
 * the host makes a box, the extra store already holds "#P" (the patcher) and
 * "#B" (the box). None when no memory can be had. Freed with freeobject; the
 * object a box's constructor returns belongs to the box and goes with it.
 */
ORN_API void *object_alloc(orn_class *c);
/*
 * Creates an object of a class registered in name_space, calling its code-9
 * constructor with argc (at most 6) pointer-sized arguments. None, with a
 * console error, when there is no such class. The caller frees the object.
 */
ORN_API void *object_new_imp(orn_symbol *name_space, orn_symbol *classname, long argc, void **argv);
/*
 * Runs the class's free method, then the host's clean-up: the object's clients
 * get the going-away notification, every attachment to and from the object and
 * every queued run aimed at it are dropped, its outlets and further inlets go
 * (with every cord to them), its dynamic attributes are freed, its
 * registrations dropped and its extra store freed (not the values in it). Accepts none; a second call
 * from inside the free method does nothing. It may be called from inside any
 * of the object's methods or notifications: the caller then touches nothing of
 * the object afterwards.
 */
ORN_API void freeobject(void *x);
/* The same as freeobject; ORN_ERR_INVALID_PTR when x is not a live object. */
ORN_API orn_err object_free(void *x);
/*
 * A new, independent copy of the object that the caller frees, or none when
 * its class cannot be copied (only dictionaries, atom arrays and strings can).
 */
ORN_API void *object_clone(void *x);
/* The object's class name, or none for none. */
ORN_API orn_symbol *object_classname(void *x);
/* Non-zero when the object's class name is name. */
ORN_API long object_classname_compare(void *x, orn_symbol *name);
/*
 * Calls the object's method s, of any code, with argc (at most 6)
 * pointer-sized arguments and returns its result; none when the object has no
 * such method.
 */
ORN_API void *object_method_imp(void *x, orn_symbol *s, long argc, void **argv);
/*
 * Sends a typed message: the method of that selector dispatched by its codes
 * ("int" and "float" stand in for each other, then "list"); without one, an
 * attribute of that name is written as by a message; without one, "anything".
 * An error, with a console line, when nothing took it. Typed methods give no
 * result: *rv, when given, is made an empty atom. The atoms stay the caller's.
 */
ORN_API orn_err object_method_typed(void *x, orn_symbol *s, long argc, orn_atom *argv, orn_atom *rv);
/*
 * Calls the object's "getvalueof" method (x, long *argc, orn_atom **argv),
 * which hands out a new array that the caller frees. ORN_ERR_GENERIC when the
 * object has no such method.
 */
ORN_API orn_err object_getvalueof(void *x, long *argc, orn_atom **argv);
/*
 * Calls the object's "setvalueof" method (x, long argc, orn_atom *argv); the
 * atoms stay the caller's. ORN_ERR_GENERIC when the object has no such method.
 */
ORN_API orn_err object_setvalueof(void *x, long argc, orn_atom *argv);

/*
 * Extra store: the value under key, also written into *val (when val is
 * given); none when absent. The store does not own its values.
 */
ORN_API void *object_obex_lookup(void *x, orn_symbol *key, void **val);
/* Stores val under key in place of an earlier value; the store never frees it. */
ORN_API orn_err object_obex_store(void *x, orn_symbol *key, void *val);
/* Sends a message out of the outlet kept under the dumpout key; nothing when there is none. */
ORN_API void object_obex_dumpout(void *x, orn_symbol *s, long argc, orn_atom *argv);

ORN_EXTERN_C_END

#endif
