/*
 * Patchers and boxes. A patcher holds boxes in order. A box of the generic
 * object class holds a separate object (jbox_get_object); any other box is its
 * own object, and jbox_get_object gives the box itself. Patchers and boxes are
 * objects: they take attributes, methods and attachments.
 */
#ifndef ORN_HOST_PATCHERS_H
#define ORN_HOST_PATCHERS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

ORN_API void *jpatcher_get_firstobject(void *patcher);
ORN_API void *jbox_get_nextobject(void *box);
/* The object of the box; the box itself for a box that is its own object; none for an empty box. */
ORN_API void *jbox_get_object(void *box);
/* The class name of what the box holds. */
ORN_API orn_symbol *jbox_get_ornclass(void *box);
/* The box's scripting name; none or the empty symbol when it has none. */
ORN_API orn_symbol *jbox_get_varname(void *box);
/* Sets the scripting name; non-zero means refused (another box of the patcher has it). */
ORN_API orn_err jbox_set_varname(void *box, orn_symbol *name);
/* The patcher containing the box. */
ORN_API void *jbox_get_patcher(void *box);
/* A scripting name not used in the patcher yet, made from a class name. */
ORN_API orn_symbol *jpatcher_uniqueboxname(void *patcher, orn_symbol *classname);
/*
 * Resolves a path (docs/host.md) from patcher to a box, or none. When the path
 * names an attribute of the box, its name goes into *attr (when attr is given).
 */
ORN_API void *jpatcher_resolvebox(void *patcher, orn_symbol *path, orn_symbol **attr);
ORN_API void *jpatcher_get_parentpatcher(void *patcher);
/* The box holding the patcher in its parent, or none. */
ORN_API void *jpatcher_get_box(void *patcher);
/* The patcher's own name, or none. */
ORN_API orn_symbol *jpatcher_get_name(void *patcher);
ORN_API orn_err jpatcher_set_dirty(void *patcher, long dirty);
ORN_API long jpatcher_get_dirty(void *patcher);
/* The object holding the patcher's parameter hub. */
ORN_API void *jpatcher_get_hubholder(void *patcher);
/* The next subpatcher of an object; *index starts at 0 and is advanced. None at the end. */
ORN_API void *object_subpatcher(void *x, long *index, void *arg);
/* Shows boxes to the user. */
ORN_API void object_show(long argc, void **boxes, long flags);

ORN_EXTERN_C_END

#endif
