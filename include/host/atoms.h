/* Atoms, atom buffers and host memory. */
#ifndef ORN_HOST_ATOMS_H
#define ORN_HOST_ATOMS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* A counted copy of atoms: a_argc atoms from a_argv on. Made by atombuf_new. */
typedef struct orn_atombuf {
    long a_argc;
    orn_atom a_argv[1]; /* a_argc atoms */
} orn_atombuf;

/* Makes *a an integer atom. ORN_ERR_INVALID_PTR when a is none. */
ORN_API orn_err atom_setlong(orn_atom *a, orn_long v);
/* Makes *a a float atom. ORN_ERR_INVALID_PTR when a is none. */
ORN_API orn_err atom_setfloat(orn_atom *a, orn_float v);
/* Makes *a a symbol atom; s none stores the empty symbol. ORN_ERR_INVALID_PTR when a is none. */
ORN_API orn_err atom_setsym(orn_atom *a, orn_symbol *s);
/* Makes *a an object atom pointing to o; the atom does not own o. ORN_ERR_INVALID_PTR when a is none. */
ORN_API orn_err atom_setobj(orn_atom *a, void *o);
/*
 * Integer value: a float is truncated toward zero (beyond the range, the
 * nearest end; NaN gives 0); anything else gives 0.
 */
ORN_API orn_long atom_getlong(const orn_atom *a);
/* Float value: an integer is converted, anything else gives 0. */
ORN_API orn_float atom_getfloat(const orn_atom *a);
/* Symbol value: the empty symbol for none and for anything but a symbol atom. */
ORN_API orn_symbol *atom_getsym(const orn_atom *a);
/* The object an object atom points to (not owned by the caller), or none. */
ORN_API void *atom_getobj(const orn_atom *a);
/* The atom's type (ORN_ATOM_NONE ... ORN_ATOM_OBJ); ORN_ATOM_NONE for none. */
ORN_API long atom_gettype(const orn_atom *a);
/* True when the atom points to a live dictionary. */
ORN_API long atomisdictionary(const orn_atom *a);
/* True when the atom points to a live atom array. */
ORN_API long atomisatomarray(const orn_atom *a);
/* True when the atom points to a live string object. */
ORN_API long atomisstring(const orn_atom *a);
/*
 * Writes argument idx into *s when it is a symbol atom and idx lies within
 * argc; otherwise ORN_ERR_GENERIC and *s is left as it was.
 */
ORN_API orn_err atom_arg_getsym(orn_symbol **s, long idx, long argc, const orn_atom *argv);

/* A copy of argc atoms, or none when no memory can be had. The caller frees it with atombuf_free. */
ORN_API orn_atombuf *atombuf_new(long argc, const orn_atom *argv);
/* Frees a buffer from atombuf_new; accepts none. The objects its atoms point to are not freed. */
ORN_API void atombuf_free(orn_atombuf *b);

/* size bytes of zeroed host memory, or none. The caller frees it with sysmem_freeptr. */
ORN_API void *sysmem_newptr(long size);
/*
 * The block p resized to size bytes (its first bytes kept, the grown part
 * zeroed), which may move it; none p makes a new block. None when no memory
 * can be had, and p is then still valid.
 */
ORN_API void *sysmem_resizeptr(void *p, long size);
/* Frees host memory (from sysmem_newptr, sysmem_resizeptr or a getter); accepts none. */
ORN_API void sysmem_freeptr(void *p);
/* Copies size bytes from src to dst; the two may overlap. */
ORN_API void sysmem_copyptr(const void *src, void *dst, long size);

ORN_EXTERN_C_END

#endif
