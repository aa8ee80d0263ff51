// Hash tables keyed by symbol pointer. A table is an object (class
// "hashtab"), so object_free frees it; values stored with flags 0 that are
// live objects are freed with the table, values stored with flag 1 never.
#include "classdef/classdef.hpp"
#include "core/core.hpp"

#include <new>
#include <unordered_map>

// Maps symbols to untyped pointers for C callers, with flags on each entry that decide whether the
// table owns the value. Calls on an existing table check it through is_table before touching the
// map. Replacing a value and freeing the table both go through free_value, while hashtab_chuckkey
// drops an entry and leaves its value alive. hashtab_chuck sets keep_values before freeing, and
// hashtab_free then skips the values.
struct orn_hashtab {
    orn_object ob;
    struct Entry {
        void *val;
        long flags;
    };
    std::unordered_map<orn_symbol *, Entry> entries;
    bool keep_values = false; // hashtab_chuck: free the table only
};

namespace orn::rt {
namespace {

// Only bit 0 of flags counts: with 2 a live value is still freed, with 3 it is kept.
void free_value(const orn_hashtab::Entry &e) {
    if (!(e.flags & 1) && live(e.val)) freeobject(e.val);
}

void hashtab_free(orn_hashtab *t) {
    // Moved to a local first, so that freeing a value cannot change the map being walked.
    auto entries = std::move(t->entries);
    if (!t->keep_values)
        for (auto &[k, e] : entries)
            free_value(e);
    t->~orn_hashtab();
}

orn_class *build_hashtab() {
    return class_new("hashtab", nullptr, orn_method_cast(&hashtab_free), sizeof(orn_hashtab), nullptr, 0);
}

const bool builder_set = [] {
    set_host_class_builder(HostClass::Hashtab, build_hashtab);
    return true;
}();

bool is_table(orn_hashtab *t, const char *call) {
    return api_check(t && live(t) && t->ob.o_class == host_class(HostClass::Hashtab), call,
                     "not a hash table");
}

} // namespace
} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_hashtab *hashtab_new(long slotcount) {
    if (!api_check(slotcount >= 0, "hashtab_new", "negative slot count")) return nullptr;
    void *mem = object_alloc(host_class(HostClass::Hashtab));
    if (!mem) return nullptr;
    // Constructing the table in this memory need not preserve the header already there, so it is
    // copied out and put back.
    orn_object header = *static_cast<orn_object *>(mem);
    auto *t = new (mem) orn_hashtab;
    t->ob = header;
    if (slotcount) t->entries.reserve(static_cast<size_t>(slotcount));
    return t;
}

ORN_API orn_err hashtab_storeflags(orn_hashtab *t, orn_symbol *key, void *val, long flags) {
    if (!is_table(t, "hashtab_storeflags") || !key) return ORN_ERR_INVALID_PTR;
    auto it = t->entries.find(key);
    if (it != t->entries.end()) {
        orn_hashtab::Entry old = it->second;
        // The entry is updated before the old value is freed, so it does not point at a freed
        // object meanwhile. Storing the same pointer again changes only its flags.
        it->second = {val, flags};
        if (old.val != val) free_value(old);
    } else {
        t->entries.emplace(key, orn_hashtab::Entry{val, flags});
    }
    return ORN_ERR_NONE;
}

ORN_API orn_err hashtab_store(orn_hashtab *t, orn_symbol *key, void *val) {
    return hashtab_storeflags(t, key, val, 0);
}

ORN_API orn_err hashtab_lookup(orn_hashtab *t, orn_symbol *key, void **val) {
    // Cleared first, so a failed lookup leaves null. A null val just tests for the key.
    if (val) *val = nullptr;
    if (!is_table(t, "hashtab_lookup")) return ORN_ERR_INVALID_PTR;
    auto it = t->entries.find(key);
    if (it == t->entries.end()) return ORN_ERR_GENERIC;
    if (val) *val = it->second.val;
    return ORN_ERR_NONE;
}

ORN_API orn_err hashtab_chuckkey(orn_hashtab *t, orn_symbol *key) {
    if (!is_table(t, "hashtab_chuckkey")) return ORN_ERR_INVALID_PTR;
    return t->entries.erase(key) ? ORN_ERR_NONE : ORN_ERR_GENERIC;
}

ORN_API orn_err hashtab_chuck(orn_hashtab *t) {
    if (!is_table(t, "hashtab_chuck")) return ORN_ERR_INVALID_PTR;
    t->keep_values = true;
    freeobject(t);
    return ORN_ERR_NONE;
}

ORN_API long hashtab_getsize(orn_hashtab *t) {
    if (!is_table(t, "hashtab_getsize")) return 0;
    return static_cast<long>(t->entries.size());
}

} // extern "C"
