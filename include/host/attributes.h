/*
 * Attributes: class attributes and their attribute-attributes, dynamic
 * instance attributes, reading and writing attributes by name.
 *
 * Getter: orn_err get(void *x, void *attr, long *argc, orn_atom **argv). When
 * *argc is 0 or *argv none, the getter allocates with sysmem_newptr (the caller
 * frees); otherwise it reuses the caller's array of *argc atoms. -4 when it
 * cannot allocate.
 * Setter: orn_err set(void *x, void *attr, long argc, orn_atom *argv).
 *
 * Attribute objects are objects. They answer, through object_method_imp:
 *   gettype ()                        -> type-name symbol
 *   getname ()                        -> name symbol
 *   get     (x, long *argc, orn_atom **argv) -> orn_err: a copy of x's value
 *   set     (x, long argc, orn_atom *argv)   -> orn_err: runs the setter
 *   set_default ()                    -> the default set routine, or none
 * Every write of an attribute makes its owner notify its clients with the
 * attribute-modified notification and the attribute object as data.
 */
#ifndef ORN_HOST_ATTRIBUTES_H
#define ORN_HOST_ATTRIBUTES_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef orn_err (*orn_attr_getter)(void *x, void *attr, long *argc, orn_atom **argv);
typedef orn_err (*orn_attr_setter)(void *x, void *attr, long argc, orn_atom *argv);

/* Attribute flags. */
enum {
    ORN_ATTR_GET_OPAQUE = 0x100,      /* cannot be read by message */
    ORN_ATTR_SET_OPAQUE = 0x200,      /* cannot be set by message */
    ORN_ATTR_GET_OPAQUE_USER = 0x1,   /* cannot be read by the user */
    ORN_ATTR_SET_OPAQUE_USER = 0x2    /* cannot be set by the user */
};

/*
 * A class attribute stored in the record at offset. type is a type name
 * ("char", "long", "float32", "float64", "symbol", "atom"). getter and setter
 * may be none for the host's defaults, which read and write the field.
 */
ORN_API void *attr_offset_new(const char *name, orn_symbol *type, long flags,
                              orn_method getter, orn_method setter, long offset);
/*
 * An array attribute of at most size elements at offset. offsetcount is the
 * offset of a long count field, or 0 when the accessors keep the count.
 */
ORN_API void *attr_offset_array_new(const char *name, orn_symbol *type, long size, long flags,
                                    orn_method getter, orn_method setter, long offsetcount,
                                    long offset);
/* A dynamic attribute object holding its own value; getter none means the host's. */
ORN_API void *attribute_new(const char *name, orn_symbol *type, long flags,
                            orn_method getter, orn_method setter);
/* An attribute-attribute holding a value built from fmt ("s", "l", "f"). */
ORN_API void *attribute_new_format(const char *name, orn_symbol *type, long flags,
                                   const char *fmt, ...);
/* Adds a class attribute; the class owns it. */
ORN_API orn_err class_addattr(orn_class *c, void *attr);
/* The class attribute object of that name, or none. */
ORN_API void *class_attr_get(orn_class *c, orn_symbol *attrname);
/*
 * Sets an attribute-attribute of a class attribute from text, parsed into atoms
 * ("label", "style", "enumvals", "category", "basic", "save", "default", ...).
 */
ORN_API orn_err class_attr_addattr_parse(orn_class *c, const char *attrname, const char *attrattr,
                                         orn_symbol *type, long flags, const char *text);
/* The same from atoms. */
ORN_API orn_err class_attr_addattr_atoms(orn_class *c, const char *attrname, const char *attrattr,
                                         orn_symbol *type, long flags, long argc, orn_atom *argv);
/* Reads an attribute-attribute back; the caller frees *argv. */
ORN_API orn_err class_attr_getattr(orn_class *c, orn_symbol *attrname, orn_symbol *attrattr,
                                   long *argc, orn_atom **argv);
/* Clip filter of a class attribute: values below min or above max are clipped. */
ORN_API orn_err attr_addfilter_clip(void *attr, double min, double max, long usemin, long usemax);
/* Every attribute added until cleared receives the sticky attribute-attribute. */
ORN_API orn_err class_sticky(orn_class *c, orn_symbol *stickyname, orn_symbol *s, void *o);
ORN_API orn_err class_sticky_clear(orn_class *c, orn_symbol *stickyname, orn_symbol *s);

/* Adds a dynamic attribute object to the object; the object then owns it. */
ORN_API orn_err object_addattr(void *x, void *attr);
/* Removes the object's dynamic attribute of that name and frees its attribute object. */
ORN_API orn_err object_deleteattr(void *x, orn_symbol *attrname);
/* The object's attribute object of that name (dynamic first, then class), or none. */
ORN_API void *object_attr_get(void *x, orn_symbol *attrname);
/* The names of all attributes, class and dynamic. The caller frees *names. */
ORN_API orn_err object_attr_getnames(void *x, long *argc, orn_symbol ***names);
/* Reads an attribute into a new array that the caller frees. */
ORN_API orn_err object_attr_getvalueof(void *x, orn_symbol *attrname, long *argc, orn_atom **argv);
/* Writes an attribute through its setter. */
ORN_API orn_err object_attr_setvalueof(void *x, orn_symbol *attrname, long argc, orn_atom *argv);
ORN_API orn_long object_attr_getlong(void *x, orn_symbol *attrname);
ORN_API orn_err object_attr_setlong(void *x, orn_symbol *attrname, orn_long v);
ORN_API orn_float object_attr_getfloat(void *x, orn_symbol *attrname);
ORN_API orn_symbol *object_attr_getsym(void *x, orn_symbol *attrname);
ORN_API orn_err object_attr_setsym(void *x, orn_symbol *attrname, orn_symbol *s);
/* Marks an attribute disabled (1) or enabled (0) for the inspector. */
ORN_API orn_err object_attr_setdisabled(void *x, orn_symbol *attrname, long way);
ORN_API long object_attr_getdisabled(void *x, orn_symbol *attrname);

/* How many leading arguments come before the first "@name" argument. */
ORN_API long attr_args_offset(short argc, const orn_atom *argv);
/* Applies every "@name value..." group through the attributes' setters. */
ORN_API void attr_args_process(void *x, short argc, const orn_atom *argv);

ORN_EXTERN_C_END

#endif
