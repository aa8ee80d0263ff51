/*
 * Patchers and boxes. A patcher holds boxes in order. A box of the generic
 * object class holds a separate object (jbox_get_object); any other box is its
 * own object, and jbox_get_object gives the box itself. Patchers and boxes are
 * objects: they take attributes, methods and attachments. They belong to the
 * host, which frees them; a module never does.
 */
#ifndef ORN_HOST_PATCHERS_H
#define ORN_HOST_PATCHERS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* The patcher's first box in its order, or none (also for what is not a patcher). */
ORN_API void *jpatcher_get_firstobject(void *patcher);
/* The box after box in its patcher's order, or none. */
ORN_API void *jbox_get_nextobject(void *box);
/* The object of the box; the box itself for a box that is its own object; none for an empty box. */
ORN_API void *jbox_get_object(void *box);
/* The class name of what the box holds (of its text, for a box left without an object). */
ORN_API orn_symbol *jbox_get_ornclass(void *box);
/* The box's scripting name; the empty symbol when it has none, none when box is not a box. */
ORN_API orn_symbol *jbox_get_varname(void *box);
/*
 * Sets the scripting name (none or the empty symbol clears it). Non-zero means
 * refused (another box of the patcher has it), and nothing is sent. A change
 * makes the box send the attribute-modified notification for its "varname"
 * attribute, and, outside a file load, its patchers the retry notification,
 * both before the call returns.
 */
ORN_API orn_err jbox_set_varname(void *box, orn_symbol *name);
/* The patcher containing the box, or none. */
ORN_API void *jbox_get_patcher(void *box);
/* A scripting name not used in the patcher yet, made from a class name ("box" for none). */
ORN_API orn_symbol *jpatcher_uniqueboxname(void *patcher, orn_symbol *classname);
/*
 * Resolves a host path from patcher to a box, or none: scripting names
 * separated by "/", optionally ending in "@attr" (docs/host-patchers.md,
 * "Paths"). When the path names an attribute, its name goes into *attr (when
 * attr is given); otherwise *attr is left as it was.
 */
ORN_API void *jpatcher_resolvebox(void *patcher, orn_symbol *path, orn_symbol **attr);
/* The patcher containing the box that holds or hosts the patcher; none at the top. */
ORN_API void *jpatcher_get_parentpatcher(void *patcher);
/* The box holding the patcher in its parent, or none (a top-level or voice patcher). */
ORN_API void *jpatcher_get_box(void *patcher);
/* The patcher's own name, or none. */
ORN_API orn_symbol *jpatcher_get_name(void *patcher);
/* Marks the patcher modified (dirty non-zero) or not. */
ORN_API orn_err jpatcher_set_dirty(void *patcher, long dirty);
/* True while the patcher is marked modified. */
ORN_API long jpatcher_get_dirty(void *patcher);
/* The object holding the patcher's parameter hub in its extra store (the patcher itself). */
ORN_API void *jpatcher_get_hubholder(void *patcher);
/*
 * The next subpatcher of an object (or of a box's object); *index starts at 0
 * and is advanced. None at the end. arg is not used.
 */
ORN_API void *object_subpatcher(void *x, long *index, void *arg);
/* Shows argc boxes to the user; the host keeps no reference to the array. */
ORN_API void object_show(long argc, void **boxes, long flags);

ORN_EXTERN_C_END

#endif
