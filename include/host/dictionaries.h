/*
 * Dictionaries, atom arrays and strings, and their registries by name. All
 * three are objects: object_clone copies them, object_free frees them.
 */
#ifndef ORN_HOST_DICTIONARIES_H
#define ORN_HOST_DICTIONARIES_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef struct orn_dictionary orn_dictionary;
typedef struct orn_atomarray orn_atomarray;
typedef struct orn_string orn_string;

ORN_API orn_dictionary *dictionary_new(void);
/* Stores atoms under key in place of an entry. Flags 0: an object atom's object is kept by the dictionary. */
ORN_API orn_err dictionary_appendatoms_flags(orn_dictionary *d, orn_symbol *key, long argc,
                                             orn_atom *argv, long flags);
ORN_API orn_err dictionary_appendatoms(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv);
/* A copy of the entry's atoms that the caller frees; object atoms still point to the dictionary's objects. */
ORN_API orn_err dictionary_copyatoms(orn_dictionary *d, orn_symbol *key, long *argc, orn_atom **argv);
/* Non-zero when the key has an entry. */
ORN_API long dictionary_hasentry(orn_dictionary *d, orn_symbol *key);
ORN_API long dictionary_getentrycount(orn_dictionary *d);
/* The keys in order; the caller frees *keys. */
ORN_API orn_err dictionary_getkeys(orn_dictionary *d, long *numkeys, orn_symbol ***keys);
ORN_API orn_err dictionary_deleteentry(orn_dictionary *d, orn_symbol *key);
/* Makes dst's content a copy of src's. */
ORN_API orn_err dictionary_clone_to_existing(const orn_dictionary *src, orn_dictionary *dst);

ORN_API orn_atomarray *atomarray_new(long argc, orn_atom *argv);
/* The array's atoms, owned by the array. */
ORN_API orn_err atomarray_getatoms(orn_atomarray *a, long *argc, orn_atom **argv);
ORN_API orn_err atomarray_setatoms(orn_atomarray *a, long argc, orn_atom *argv);
ORN_API orn_err atomarray_clone_to_existing(const orn_atomarray *src, orn_atomarray *dst);

ORN_API orn_string *string_new(const char *text);
ORN_API const char *string_getptr(orn_string *s);
ORN_API orn_err string_clone_to_existing(const orn_string *src, orn_string *dst);

/*
 * Registries. register: takes ownership of the object and registers it under
 * *name (a fresh name when *name is none or taken), leaving the name used in
 * *name; returns the object. findregistered_retain: the object with a reference
 * that the caller gives back with release; none when absent. An object is
 * unregistered when it is freed.
 */
ORN_API orn_dictionary *dictobj_register(orn_dictionary *d, orn_symbol **name);
ORN_API orn_dictionary *dictobj_findregistered_retain(orn_symbol *name);
ORN_API orn_err dictobj_release(orn_dictionary *d);
ORN_API orn_atomarray *arrayobj_register(orn_atomarray *a, orn_symbol **name);
ORN_API orn_atomarray *arrayobj_findregistered_retain(orn_symbol *name);
ORN_API orn_err arrayobj_release(orn_atomarray *a);
ORN_API orn_string *stringobj_register(orn_string *s, orn_symbol **name);
ORN_API orn_string *stringobj_findregistered_retain(orn_symbol *name);
ORN_API orn_err stringobj_release(orn_string *s);

ORN_EXTERN_C_END

#endif
