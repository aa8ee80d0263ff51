/* Classes, methods and argument-type codes. */
#ifndef ORN_HOST_CLASSES_H
#define ORN_HOST_CLASSES_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/*
 * Makes a class. newfn is the constructor, freefn the free method (may be
 * none), size the record size (at least sizeof(orn_object)), menufn unused.
 * One argument-type code or none follows, then 0: code 8 hands the
 * constructor (class-name symbol, long argc, orn_atom *argv); code 9 hands it
 * up to six pointer-sized arguments (see object_new_imp); no code, nothing.
 * The free method runs from freeobject, before the host's clean-up. The class
 * is owned by the host and lives until the host shuts down. None, with a
 * console error, for more codes or an unknown one.
 */
ORN_API orn_class *class_new(const char *name, orn_method newfn, orn_method freefn, long size,
                             orn_method menufn, short type, ...);
/*
 * Registers the class in a namespace ("box" for box classes, "nobox"). 0, or
 * ORN_ERR_DUPLICATE when another class has that name there; registering the
 * same class again is accepted. Classes stay registered until the host shuts down.
 */
ORN_API orn_err class_register(orn_symbol *name_space, orn_class *c);
/* The class registered under name in name_space, or none. */
ORN_API orn_class *class_getifloaded(orn_symbol *name_space, orn_symbol *name);
/*
 * Adds a method; one of the same name is replaced. One argument-type code or
 * none follows, then 0. Dispatch of a typed message (object_method_typed,
 * outlets): no code, fn(x); 1, fn(x, orn_long); 2, fn(x, double); 3,
 * fn(x, orn_symbol *); 8, fn(x, orn_symbol *selector, long argc, orn_atom *argv).
 * Code 9 methods are reached only through object_method_imp (and the host's
 * own calls, such as "notify"). An error, with a console line, for more codes
 * or an unknown one. It may be called at any time; it takes effect at once.
 */
ORN_API orn_err class_addmethod(orn_class *c, orn_method fn, const char *name, ...);
/* The class's name, or none for none. */
ORN_API orn_symbol *class_nameget(orn_class *c);
/*
 * Where each instance keeps the pointer to its extra store: the offset of a
 * pointer field after the object header, which object_alloc fills in. An
 * offset outside the record is refused.
 */
ORN_API void class_obexoffset_set(orn_class *c, long offset);
/* A method that always answers true (1), for code-9 queries such as "isvexil". */
ORN_API void *method_true(void *x);
/* The object's method of that name, of any code, or none. Valid while the class lives. */
ORN_API orn_method zgetfn(void *x, orn_symbol *s);

ORN_EXTERN_C_END

#endif
