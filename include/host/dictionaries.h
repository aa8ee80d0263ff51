/*
 * Dictionaries, atom arrays and strings, and their registries by name. All
 * three are objects: object_clone copies them, object_free frees them.
 */
#ifndef ORN_HOST_DICTIONARIES_H
#define ORN_HOST_DICTIONARIES_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* Keyed entries of atoms, in the order the keys were first stored; opaque. */
typedef struct orn_dictionary orn_dictionary;
/* A list of atoms; opaque. */
typedef struct orn_atomarray orn_atomarray;
/* A text; opaque. */
typedef struct orn_string orn_string;

/* A new, empty dictionary that the caller frees with object_free (or hands to a registry). */
ORN_API orn_dictionary *dictionary_new(void);
/*
 * Stores a copy of the atoms under key, in place of an entry of that key (new
 * keys go last). Flags 0: the dictionary takes ownership of the objects of its
 * object atoms and frees them with the entry; other flags: it owns none.
 */
ORN_API orn_err dictionary_appendatoms_flags(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv,
                                             long flags);
/* dictionary_appendatoms_flags with flags 0. */
ORN_API orn_err dictionary_appendatoms(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv);
/*
 * A copy of the entry's atoms that the caller frees (none for an empty entry);
 * object atoms still point to the dictionary's objects. An error when there is
 * no entry of that key.
 */
ORN_API orn_err dictionary_copyatoms(orn_dictionary *d, orn_symbol *key, long *argc, orn_atom **argv);
/* Non-zero when the key has an entry. */
ORN_API long dictionary_hasentry(orn_dictionary *d, orn_symbol *key);
/* The number of entries. */
ORN_API long dictionary_getentrycount(orn_dictionary *d);
/* The keys in order, in a new array that the caller frees (none when there are none). */
ORN_API orn_err dictionary_getkeys(orn_dictionary *d, long *numkeys, orn_symbol ***keys);
/* Removes the entry of that key, freeing the objects it owned; an error when there is none. */
ORN_API orn_err dictionary_deleteentry(orn_dictionary *d, orn_symbol *key);
/* Makes dst's content a copy of src's (objects it owned are cloned); dst's old content goes. */
ORN_API orn_err dictionary_clone_to_existing(const orn_dictionary *src, orn_dictionary *dst);

/* A new atom array holding a copy of the atoms, which the caller frees with object_free. */
ORN_API orn_atomarray *atomarray_new(long argc, orn_atom *argv);
/* The array's atoms, owned by the array and valid until it changes or goes. */
ORN_API orn_err atomarray_getatoms(orn_atomarray *a, long *argc, orn_atom **argv);
/* Replaces the array's atoms by a copy of the given ones (which may be its own). */
ORN_API orn_err atomarray_setatoms(orn_atomarray *a, long argc, orn_atom *argv);
/* Makes dst's atoms a copy of src's. */
ORN_API orn_err atomarray_clone_to_existing(const orn_atomarray *src, orn_atomarray *dst);

/* A new string object holding a copy of text (none: ""), which the caller frees with object_free. */
ORN_API orn_string *string_new(const char *text);
/* The string's text, owned by the string and valid until it changes or goes; none for none. */
ORN_API const char *string_getptr(orn_string *s);
/* Makes dst's text a copy of src's. */
ORN_API orn_err string_clone_to_existing(const orn_string *src, orn_string *dst);

/*
 * Registries, one per kind, so that one name may stand for a dictionary and an
 * atom array at once. A registration holds one reference; each retaining
 * look-up adds one, each release gives one back, and the object is freed when
 * none is left. object_free of a registered object frees it at once and
 * unregisters it.
 */
/*
 * Takes ownership of d and registers it under *name (a fresh name when *name
 * is none, empty or taken), leaving the name used in *name; returns d. A
 * dictionary registered already keeps its name.
 */
ORN_API orn_dictionary *dictobj_register(orn_dictionary *d, orn_symbol **name);
/* The dictionary under name, with a reference the caller gives back (dictobj_release); none when absent. */
ORN_API orn_dictionary *dictobj_findregistered_retain(orn_symbol *name);
/* Gives one reference back; an error for a dictionary not registered. */
ORN_API orn_err dictobj_release(orn_dictionary *d);
/* As dictobj_register, for atom arrays. */
ORN_API orn_atomarray *arrayobj_register(orn_atomarray *a, orn_symbol **name);
/* As dictobj_findregistered_retain, for atom arrays. */
ORN_API orn_atomarray *arrayobj_findregistered_retain(orn_symbol *name);
/* As dictobj_release, for atom arrays. */
ORN_API orn_err arrayobj_release(orn_atomarray *a);
/* As dictobj_register, for strings. */
ORN_API orn_string *stringobj_register(orn_string *s, orn_symbol **name);
/* As dictobj_findregistered_retain, for strings. */
ORN_API orn_string *stringobj_findregistered_retain(orn_symbol *name);
/* As dictobj_release, for strings. */
ORN_API orn_err stringobj_release(orn_string *s);

ORN_EXTERN_C_END

#endif
