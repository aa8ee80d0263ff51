// The exclusion table of a patcher: a host hash table registered in "nobox"
// under a key formed from the patcher, mapping the scripting name of each
// bound box to the instance bound to it. The table never owns the instances.
#include "vexil.h"

#include <cstdio>

namespace {

// "__exclude_" and the patcher pointer in upper-case hexadecimal: at most
// 10 + 16 characters, so the buffer always holds it.
orn_symbol *exclude_key_of(void *patcher) {
    char text[256];
    std::snprintf(text, sizeof text, "__exclude_%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(patcher)));
    return gensym(text);
}

orn_hashtab *find_table(orn_symbol *key) {
    if (!key) return nullptr;
    return static_cast<orn_hashtab *>(object_findregistered(vexil_common->s_nobox, key));
}

} // namespace

void vexil_exclude_open(vexil_object *x) {
    x->exclude_key = exclude_key_of(x->patcher);
    if (object_findregistered(vexil_common->s_nobox, x->exclude_key)) return;
    orn_hashtab *table = hashtab_new(0);
    if (!table) return;
    if (!object_register(vexil_common->s_nobox, x->exclude_key, table)) {
        hashtab_chuck(table);
        return;
    }
    quittask_install(orn_method_cast(vexil_exclude_release), x->patcher);
}

long vexil_exclude_add(orn_symbol *key, orn_symbol *boxname, vexil_object *x) {
    orn_hashtab *table = find_table(key);
    if (!table || !vexil_is_name(boxname)) return -1;
    hashtab_storeflags(table, boxname, x, 1);
    return 0;
}

long vexil_exclude_remove(orn_symbol *key, orn_symbol *boxname, vexil_object *x) {
    orn_hashtab *table = find_table(key);
    if (!table || !vexil_is_name(boxname)) return -1;
    void *holder = nullptr;
    if (hashtab_lookup(table, boxname, &holder) != ORN_ERR_NONE) return -1;
    // Another instance that bound this name later keeps its entry.
    if (holder != x) return -1;
    hashtab_chuckkey(table, boxname);
    return 0;
}

void vexil_exclude_release(void *patcher) {
    orn_hashtab *table = find_table(exclude_key_of(patcher));
    if (!table) return;
    object_unregister(table);
    hashtab_chuck(table);
}
