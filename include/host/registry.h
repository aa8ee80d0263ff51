/* Registration by name in a namespace, and hash tables keyed by symbols. */
#ifndef ORN_HOST_REGISTRY_H
#define ORN_HOST_REGISTRY_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* A hash table keyed by symbol pointer; an object; opaque. */
typedef struct orn_hashtab orn_hashtab;

/*
 * Registers x under name in name_space and returns x; none when another
 * object has that name there (x again is accepted). The registry does not
 * own x; freeing x unregisters it.
 */
ORN_API void *object_register(orn_symbol *name_space, orn_symbol *name, void *x);
/* The object registered under name in name_space (not owned by the caller), or none. */
ORN_API void *object_findregistered(orn_symbol *name_space, orn_symbol *name);
/* Drops every registration of x; ORN_ERR_GENERIC when it has none. x is not freed. */
ORN_API orn_err object_unregister(void *x);

/*
 * A table keyed by symbols, with room for slotcount entries to begin with (0:
 * the default). The caller frees it with object_free (which frees the values
 * stored with flags 0 that are objects) or hashtab_chuck.
 */
ORN_API orn_hashtab *hashtab_new(long slotcount);
/*
 * Stores val under key, in place of an earlier entry; a replaced value (other
 * than val) that was stored with flags 0 and is a live object is freed. Flag
 * 1: the table never frees val.
 */
ORN_API orn_err hashtab_storeflags(orn_hashtab *t, orn_symbol *key, void *val, long flags);
/* hashtab_storeflags with flags 0: the table owns val when it is an object. */
ORN_API orn_err hashtab_store(orn_hashtab *t, orn_symbol *key, void *val);
/* ORN_ERR_NONE and the value in *val; an error, and *val none, when there is no entry. */
ORN_API orn_err hashtab_lookup(orn_hashtab *t, orn_symbol *key, void **val);
/* Removes the entry without freeing its value; an error when there is none. */
ORN_API orn_err hashtab_chuckkey(orn_hashtab *t, orn_symbol *key);
/* Frees the table without freeing any value. */
ORN_API orn_err hashtab_chuck(orn_hashtab *t);
/* The number of entries. */
ORN_API long hashtab_getsize(orn_hashtab *t);

ORN_EXTERN_C_END

#endif
