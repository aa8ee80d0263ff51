/* Registration by name in a namespace, and hash tables keyed by symbols. */
#ifndef ORN_HOST_REGISTRY_H
#define ORN_HOST_REGISTRY_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef struct orn_hashtab orn_hashtab; /* an object; opaque */

/* Registers x under name in name_space; returns x, or none when the name is taken. */
ORN_API void *object_register(orn_symbol *name_space, orn_symbol *name, void *x);
ORN_API void *object_findregistered(orn_symbol *name_space, orn_symbol *name);
ORN_API orn_err object_unregister(void *x);

/* A table with slotcount slots (0: the default). Freed with object_free or hashtab_chuck. */
ORN_API orn_hashtab *hashtab_new(long slotcount);
/* Stores val under key, in place of an earlier entry. Flag 1: the table never frees val. */
ORN_API orn_err hashtab_storeflags(orn_hashtab *t, orn_symbol *key, void *val, long flags);
ORN_API orn_err hashtab_store(orn_hashtab *t, orn_symbol *key, void *val);
/* ORN_ERR_NONE and *val on success; an error when there is no entry. */
ORN_API orn_err hashtab_lookup(orn_hashtab *t, orn_symbol *key, void **val);
/* Removes the entry without freeing its value. */
ORN_API orn_err hashtab_chuckkey(orn_hashtab *t, orn_symbol *key);
/* Frees the table without freeing the values. */
ORN_API orn_err hashtab_chuck(orn_hashtab *t);
ORN_API long hashtab_getsize(orn_hashtab *t);

ORN_EXTERN_C_END

#endif
