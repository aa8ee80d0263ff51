/* Atoms, atom buffers and memory. */
#ifndef ORN_HOST_ATOMS_H
#define ORN_HOST_ATOMS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef struct orn_atombuf {
    long a_argc;
    orn_atom a_argv[1]; /* a_argc atoms */
} orn_atombuf;

ORN_API orn_err atom_setlong(orn_atom *a, orn_long v);
ORN_API orn_err atom_setfloat(orn_atom *a, orn_float v);
ORN_API orn_err atom_setsym(orn_atom *a, orn_symbol *s);
ORN_API orn_err atom_setobj(orn_atom *a, void *o);
/* Integer value: a float is truncated, anything else gives 0. */
ORN_API orn_long atom_getlong(const orn_atom *a);
/* Float value: an integer is converted, anything else gives 0. */
ORN_API orn_float atom_getfloat(const orn_atom *a);
/* Symbol value: the empty symbol for anything but a symbol atom. */
ORN_API orn_symbol *atom_getsym(const orn_atom *a);
/* Object value, or none. */
ORN_API void *atom_getobj(const orn_atom *a);
ORN_API long atom_gettype(const orn_atom *a);
/* True when the atom holds a dictionary / an atom array / a string object. */
ORN_API long atomisdictionary(const orn_atom *a);
ORN_API long atomisatomarray(const orn_atom *a);
ORN_API long atomisstring(const orn_atom *a);
/* Writes argument idx as a symbol into *s when it is a symbol atom within argc. */
ORN_API orn_err atom_arg_getsym(orn_symbol **s, long idx, long argc, const orn_atom *argv);

/* A copy of the atoms. The caller frees it with atombuf_free. */
ORN_API orn_atombuf *atombuf_new(long argc, const orn_atom *argv);
ORN_API void atombuf_free(orn_atombuf *b);

/* Memory: sysmem_newptr gives zeroed memory or none; sysmem_freeptr accepts none. */
ORN_API void *sysmem_newptr(long size);
ORN_API void *sysmem_resizeptr(void *p, long size);
ORN_API void sysmem_freeptr(void *p);
ORN_API void sysmem_copyptr(const void *src, void *dst, long size);

ORN_EXTERN_C_END

#endif
