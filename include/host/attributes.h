/*
 * Attributes: class attributes and their attribute-attributes, dynamic
 * instance attributes, reading and writing attributes by name.
 *
 * The getter protocol: orn_err get(void *x, void *attr, long *argc,
 * orn_atom **argv). When *argc is 0 or *argv none, the getter allocates with
 * sysmem_newptr (the caller frees); otherwise it fills at most the caller's
 * *argc atoms and sets *argc to the count. -4 (ORN_ERR_OUT_OF_MEM) when it
 * cannot allocate.
 * Setter: orn_err set(void *x, void *attr, long argc, orn_atom *argv); the
 * atoms stay the caller's. A setter runs on every write, also when the value
 * does not change.
 *
 * Attribute objects are objects. They answer, through object_method_imp:
 *   gettype ()                        -> type-name symbol
 *   getname ()                        -> name symbol
 *   get     (x, long *argc, orn_atom **argv) -> orn_err: x's value, by the getter protocol
 *   set     (x, long argc, orn_atom *argv)   -> orn_err: a write by code, through the setter
 *   set_default ()                    -> the default set routine, or none
 *   setmethod (get or set symbol, routine) -> installs a getter or a setter
 * The default set routine, orn_err (*)(void *x, void *attr, long argc,
 * orn_atom *argv), stores the atoms (argc 0 empties the value) without
 * notifying. Every other write of an attribute makes its owner notify its
 * clients with the attribute-modified notification and the attribute object
 * as data (docs/host.md says from which sender).
 */
#ifndef ORN_HOST_ATTRIBUTES_H
#define ORN_HOST_ATTRIBUTES_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* A getter, by the getter protocol above. */
typedef orn_err (*orn_attr_getter)(void *x, void *attr, long *argc, orn_atom **argv);
/* A setter: writes the atoms into x's attribute attr and returns an error code. */
typedef orn_err (*orn_attr_setter)(void *x, void *attr, long argc, orn_atom *argv);

/* Attribute flags. */
enum {
    ORN_ATTR_GET_OPAQUE = 0x100,    /* cannot be read by message */
    ORN_ATTR_SET_OPAQUE = 0x200,    /* cannot be set by message */
    ORN_ATTR_GET_OPAQUE_USER = 0x1, /* cannot be read by the user */
    ORN_ATTR_SET_OPAQUE_USER = 0x2  /* cannot be set by the user */
};

/*
 * A class attribute object for a field of the record at offset. type is a
 * type name ("char", "long", "int32", "int64", "float32", "float64",
 * "symbol", "atom"; none means "atom"). getter and setter may be none for the
 * host's defaults, which read and write the field. The caller owns the
 * object until class_addattr takes it.
 */
ORN_API void *attr_offset_new(const char *name, orn_symbol *type, long flags, orn_method getter,
                              orn_method setter, long offset);
/*
 * A class attribute object for an array of at most size elements at offset.
 * offsetcount is the offset of a long count field, or 0 when the accessors
 * keep the count. Owned as attr_offset_new's.
 */
ORN_API void *attr_offset_array_new(const char *name, orn_symbol *type, long size, long flags,
                                    orn_method getter, orn_method setter, long offsetcount, long offset);
/*
 * A dynamic attribute object that holds its own value, a list of atoms
 * converted to type as they are written; getter or setter none means the
 * host's. The caller owns it until object_addattr takes it.
 */
ORN_API void *attribute_new(const char *name, orn_symbol *type, long flags, orn_method getter,
                            orn_method setter);
/*
 * An attribute object holding a value built from fmt, one atom per character:
 * "s" an orn_symbol *, "l" a long, "f" a double. Owned as attribute_new's.
 */
ORN_API void *attribute_new_format(const char *name, orn_symbol *type, long flags, const char *fmt, ...);
/*
 * Adds a class attribute object; the class owns it from then on. One of the
 * same name is freed and replaced in its place. The attribute receives the
 * class's sticky attribute-attributes (class_sticky).
 */
ORN_API orn_err class_addattr(orn_class *c, void *attr);
/* The class attribute object of that name, or none; owned by the class. */
ORN_API void *class_attr_get(orn_class *c, orn_symbol *attrname);
/*
 * Sets an attribute-attribute of a class attribute from text, parsed into atoms
 * ("label", "style", "enumvals", "category", "basic", "save", "default", ...),
 * in place of one of the same name. An error, with a console line, when the
 * class has no attribute attrname.
 */
ORN_API orn_err class_attr_addattr_parse(orn_class *c, const char *attrname, const char *attrattr,
                                         orn_symbol *type, long flags, const char *text);
/* The same from atoms, which stay the caller's. */
ORN_API orn_err class_attr_addattr_atoms(orn_class *c, const char *attrname, const char *attrattr,
                                         orn_symbol *type, long flags, long argc, orn_atom *argv);
/*
 * Reads an attribute-attribute of a class attribute into a new array that the
 * caller frees; an error when either is missing.
 */
ORN_API orn_err class_attr_getattr(orn_class *c, orn_symbol *attrname, orn_symbol *attrattr, long *argc,
                                   orn_atom **argv);
/*
 * Clip filter of an attribute: every number written later, before the setter
 * sees it, is clipped to min (when usemin) and max (when usemax); integers
 * stay integers, with the bounds rounded inward.
 */
ORN_API orn_err attr_addfilter_clip(void *attr, double min, double max, long usemin, long usemax);
/*
 * Every class attribute added to c until class_sticky_clear receives a copy of
 * the attribute-attribute o under the name s, in place of a sticky one of the
 * same name. stickyname is "sticky_attr". The class takes ownership of o and
 * frees it when the sticky entry is cleared.
 */
ORN_API orn_err class_sticky(orn_class *c, orn_symbol *stickyname, orn_symbol *s, void *o);
/* Ends the sticky attribute-attribute s (every one when s is none) and frees it. */
ORN_API orn_err class_sticky_clear(orn_class *c, orn_symbol *stickyname, orn_symbol *s);

/*
 * Adds a dynamic attribute object to x, which owns it from then on and frees
 * it when x is freed. ORN_ERR_DUPLICATE when x already has a dynamic attribute
 * of that name; the attribute then stays the caller's.
 */
ORN_API orn_err object_addattr(void *x, void *attr);
/*
 * Removes x's dynamic attribute of that name and frees its attribute object:
 * pointers to it are invalid afterwards. ORN_ERR_GENERIC when there is none.
 */
ORN_API orn_err object_deleteattr(void *x, orn_symbol *attrname);
/*
 * x's attribute object of that name (dynamic first, then class), or none.
 * Owned by x or its class; valid until it is removed or replaced, or its
 * owner freed.
 */
ORN_API void *object_attr_get(void *x, orn_symbol *attrname);
/* The names of all x's attributes, class ones in order, then dynamic ones. The caller frees *names. */
ORN_API orn_err object_attr_getnames(void *x, long *argc, orn_symbol ***names);
/*
 * Reads an attribute through its getter into a new array (it may be none for
 * an empty value) that the caller frees; an object atom in it points to the
 * stored object. An error when x has no such attribute.
 */
ORN_API orn_err object_attr_getvalueof(void *x, orn_symbol *attrname, long *argc, orn_atom **argv);
/*
 * Writes an attribute through its setter, as code: refused (an error) only for
 * an attribute with both set-opaque flags and no setter of its own. The
 * attribute-modified notification follows the write. An error when x has no
 * such attribute.
 */
ORN_API orn_err object_attr_setvalueof(void *x, orn_symbol *attrname, long argc, orn_atom *argv);
/* What object_attr_setvalueof_alone answers besides its result. */
typedef struct orn_alone_write {
    long withheld;     /* 1: the one delivery was left to the caller */
    long stored_count; /* with stored: how many atoms it holds */
    orn_atom *stored;  /* none, or the value as the attribute's "get" gives it now */
    /* From the write's start: the attribute's default set routine, as its
       "set_default" answers then, for its setter; none: ask "set_default". */
    orn_attr_setter set_default;
} orn_alone_write;

/*
 * Host extension: object_attr_setvalueof, except that x answers the write's
 * announcement itself when it alone would hear it. When the attribute-modified
 * notification would make one delivery alone, to x through routine, naming
 * sender, it is not made and answer->withheld is 1: the caller then does at
 * once what routine does with that notification (data: the attribute).
 * Otherwise it is made as by object_attr_setvalueof and withheld is 0.
 * With withheld 1, and while the attribute reads through the host's own
 * getter and its class's "get" is the host's, answer->stored is the
 * attribute's own atoms, stored_count of them: exactly what a read through
 * its "get" gives now, after the setter, its conversion to the type and its
 * clip filter. They are valid until the attribute is written again or
 * removed; otherwise stored is none (read the value back). Before the setter
 * runs, answer->set_default is the attribute's default set routine when its
 * class's "set_default" is the host's (none otherwise): the setter, when it
 * is the caller's, may take it from there for this write instead of asking.
 */
ORN_API orn_err object_attr_setvalueof_alone(void *x, orn_symbol *attrname, long argc, orn_atom *argv,
                                             void *sender, orn_method routine, orn_alone_write *answer);
/* The attribute's first atom as an integer (atom_getlong); 0 when it has none or x has no such attribute. */
ORN_API orn_long object_attr_getlong(void *x, orn_symbol *attrname);
/* Writes one integer atom, as object_attr_setvalueof does. */
ORN_API orn_err object_attr_setlong(void *x, orn_symbol *attrname, orn_long v);
/* The attribute's first atom as a float (atom_getfloat); 0 when it has none or x has no such attribute. */
ORN_API orn_float object_attr_getfloat(void *x, orn_symbol *attrname);
/* The attribute's first atom as a symbol (atom_getsym); the empty symbol when there is none. */
ORN_API orn_symbol *object_attr_getsym(void *x, orn_symbol *attrname);
/* Writes one symbol atom, as object_attr_setvalueof does. */
ORN_API orn_err object_attr_setsym(void *x, orn_symbol *attrname, orn_symbol *s);
/* Marks an attribute of x disabled (way 1) or enabled (0) for the inspector; nothing else changes. */
ORN_API orn_err object_attr_setdisabled(void *x, orn_symbol *attrname, long way);
/* True while the attribute is marked disabled. */
ORN_API long object_attr_getdisabled(void *x, orn_symbol *attrname);

/* How many leading arguments come before the first symbol that starts with "@". */
ORN_API long attr_args_offset(short argc, const orn_atom *argv);
/*
 * Applies every "@name value..." group of a constructor's arguments through
 * the attributes' setters, as a user write (ORN_ATTR_SET_OPAQUE_USER
 * refuses); an unknown name prints "no attribute <name>" tied to x.
 */
ORN_API void attr_args_process(void *x, short argc, const orn_atom *argv);

ORN_EXTERN_C_END

#endif
