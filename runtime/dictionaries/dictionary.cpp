// Dictionaries: entries of atoms under symbol keys, in insertion order.
#include "dictionaries/dictionaries.hpp"

#include <algorithm>
#include <unordered_set>

namespace orn::rt {
namespace {

// Keeps lists of atoms under symbol keys in a vector that is searched from the front. Appending
// builds a fresh entry, which replaces the one with the same key in its place or goes to the end,
// so keys stay unique. The objects an entry must free are listed in owned, apart from its atoms,
// and release_entry frees them when the entry is deleted, replaced or cleared. Cloning copies
// owned objects as well, so each dictionary frees only its own.
orn_class *g_dictionary_class = nullptr;

// Keys are compared by address, which is enough for interned symbols. The result points into the
// vector and is good only until entries are added or removed.
DictionaryEntry *find_entry(orn_dictionary *d, orn_symbol *key) {
    for (auto &e : d->data->entries)
        if (e.key == key) return &e;
    return nullptr;
}

// Frees the objects an entry owns, except those listed in keep.
void release_entry(DictionaryEntry &e, const std::unordered_set<void *> &keep = {}) {
    for (void *o : e.owned)
        if (!keep.count(o)) object_free(o);
    // Kept objects leave the list too, so the caller must have given them to another entry first.
    e.owned.clear();
}

// The entry frees o; the host's shutdown leaves it to the entry.
void add_owned(DictionaryEntry &e, void *o) {
    // An object that stands in two atoms is listed once; listed twice, it would be freed twice.
    if (!o || std::find(e.owned.begin(), e.owned.end(), o) != e.owned.end()) return;
    e.owned.push_back(o);
    if (ObjectState *s = state_of(o)) s->owned = true;
}

void clear(orn_dictionary *d) {
    for (auto &e : d->data->entries)
        release_entry(e);
    d->data->entries.clear();
}

// A copy of an entry that owns copies of the objects the source entry owns.
// An owned object that cannot be copied leaves an empty atom in its place,
// so the two dictionaries never share an object one of them frees.
DictionaryEntry copy_entry(const DictionaryEntry &src) {
    // The owned list starts empty and is filled only with the copies made below.
    DictionaryEntry out{src.key, src.atoms, {}};
    std::vector<std::pair<void *, void *>> copied; // an object listed twice is copied once
    for (auto &a : out.atoms) {
        if (a.a_type != ORN_ATOM_OBJ || !a.a_w.w_obj) continue;
        void *o = a.a_w.w_obj;
        // An object the source does not own stays as it is, and both entries point to it.
        if (std::find(src.owned.begin(), src.owned.end(), o) == src.owned.end()) continue;
        void *copy = nullptr;
        for (auto &[from, to] : copied)
            if (from == o) copy = to;
        // With A owned, the atoms A, 5, A become B, 5, B, where B is the one copy, and the new
        // entry owns B once.
        if (!copy && (copy = object_clone(o))) copied.emplace_back(o, copy);
        if (copy) {
            atom_setobj(&a, copy);
            add_owned(out, copy);
        } else {
            a = orn_atom{};
        }
    }
    return out;
}

void *dictionary_free_method(orn_dictionary *d) {
    // The registration goes first, so no look-up by name can find the dictionary while its entries
    // are being freed.
    registry_forget(d);
    if (d->data) {
        clear(d);
        delete d->data;
        d->data = nullptr;
    }
    return nullptr;
}

void *dictionary_new_method(void *) { return dictionary_new(); }

} // namespace

void dictionary_class_init() {
    g_dictionary_class =
        class_new("dictionary", orn_method_cast(dictionary_new_method),
                  orn_method_cast(dictionary_free_method), sizeof(orn_dictionary), nullptr, 0);
    class_register(gensym("nobox"), g_dictionary_class);
}

void dictionary_class_forget() { g_dictionary_class = nullptr; }

bool is_dictionary(const void *x) {
    return x && g_dictionary_class && static_cast<const orn_object *>(x)->o_class == g_dictionary_class;
}

const std::vector<DictionaryEntry> *dictionary_entries(const orn_dictionary *d) {
    return d && d->data ? &d->data->entries : nullptr;
}

// Fills a new dictionary through dictionary_clone_to_existing, so both ways of cloning treat owned
// objects alike.
void *dictionary_clone(void *x) {
    auto *copy = dictionary_new();
    if (copy) dictionary_clone_to_existing(static_cast<orn_dictionary *>(x), copy);
    return copy;
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

orn_dictionary *dictionary_new(void) {
    if (!g_dictionary_class) return nullptr;
    auto *d = static_cast<orn_dictionary *>(object_alloc(g_dictionary_class));
    if (!d) return nullptr;
    d->data = new DictionaryData;
    return d;
}

// With flags 0 the entry takes over the objects in argv, and the caller must no longer free them;
// with any other value it takes over no new ones.
orn_err dictionary_appendatoms_flags(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv,
                                     long flags) {
    if (!d || !d->data || !key || argc < 0 || (argc > 0 && !argv)) return ORN_ERR_INVALID_PTR;
    // The atoms are copied before the old entry is released, so argv may point into the atoms of
    // the entry being replaced.
    DictionaryEntry fresh{key, std::vector<orn_atom>(argv, argv + argc), {}};
    if (flags == 0)
        for (auto &a : fresh.atoms)
            if (a.a_type == ORN_ATOM_OBJ) add_owned(fresh, a.a_w.w_obj);
    if (auto *e = find_entry(d, key)) {
        // An object the entry owned that is handed in again stays alive and owned.
        std::unordered_set<void *> keep;
        for (auto &a : fresh.atoms)
            if (a.a_type == ORN_ATOM_OBJ) keep.insert(a.a_w.w_obj);
        // This matters when flags is not 0, since fresh owns nothing until here. If the old entry
        // owns A and B and the new atoms are B and C, A is freed, B stays owned and C is not
        // owned.
        for (void *o : e->owned)
            if (keep.count(o)) add_owned(fresh, o);
        release_entry(*e, keep);
        *e = std::move(fresh);
    } else {
        d->data->entries.push_back(std::move(fresh));
    }
    return ORN_ERR_NONE;
}

orn_err dictionary_appendatoms(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv) {
    return dictionary_appendatoms_flags(d, key, argc, argv, 0);
}

// A missing key gives ORN_ERR_GENERIC, while an entry without atoms succeeds with 0 and null.
// Otherwise the caller gets a new block that the dictionary keeps no record of, so freeing it
// falls to the caller. The objects in it are not copied and still belong to the entry if it owned
// them.
orn_err dictionary_copyatoms(orn_dictionary *d, orn_symbol *key, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_INVALID_PTR;
    *argc = 0;
    *argv = nullptr;
    if (!d || !d->data) return ORN_ERR_INVALID_PTR;
    auto *e = find_entry(d, key);
    if (!e) return ORN_ERR_GENERIC;
    if (e->atoms.empty()) return ORN_ERR_NONE;
    auto *out = static_cast<orn_atom *>(sysmem_newptr(long(e->atoms.size() * sizeof(orn_atom))));
    if (!out) return ORN_ERR_OUT_OF_MEM;
    std::copy(e->atoms.begin(), e->atoms.end(), out);
    *argc = long(e->atoms.size());
    *argv = out;
    return ORN_ERR_NONE;
}

// A null key finds nothing, because dictionary_appendatoms_flags refuses to store one.
long dictionary_hasentry(orn_dictionary *d, orn_symbol *key) {
    return d && d->data && find_entry(d, key) ? 1 : 0;
}

long dictionary_getentrycount(orn_dictionary *d) { return d && d->data ? long(d->data->entries.size()) : 0; }

// The keys come in insertion order, in a new block that is the caller's to free; the symbols
// themselves are shared. An empty dictionary succeeds with 0 and null.
orn_err dictionary_getkeys(orn_dictionary *d, long *numkeys, orn_symbol ***keys) {
    if (!numkeys || !keys) return ORN_ERR_INVALID_PTR;
    *numkeys = 0;
    *keys = nullptr;
    if (!d || !d->data) return ORN_ERR_INVALID_PTR;
    auto &entries = d->data->entries;
    if (entries.empty()) return ORN_ERR_NONE;
    auto *out = static_cast<orn_symbol **>(sysmem_newptr(long(entries.size() * sizeof(orn_symbol *))));
    if (!out) return ORN_ERR_OUT_OF_MEM;
    for (size_t i = 0; i < entries.size(); ++i)
        out[i] = entries[i].key;
    *numkeys = long(entries.size());
    *keys = out;
    return ORN_ERR_NONE;
}

orn_err dictionary_deleteentry(orn_dictionary *d, orn_symbol *key) {
    if (!d || !d->data) return ORN_ERR_INVALID_PTR;
    auto &entries = d->data->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->key != key) continue;
        release_entry(*it);
        // Erasing ends the life of the iterator, so the loop must not go on; keys are unique, so
        // there is no second match to look for. The other entries keep their order.
        entries.erase(it);
        return ORN_ERR_NONE;
    }
    return ORN_ERR_GENERIC;
}

orn_err dictionary_clone_to_existing(const orn_dictionary *src, orn_dictionary *dst) {
    if (!src || !src->data || !dst || !dst->data) return ORN_ERR_INVALID_PTR;
    // Cloning onto itself would replace every owned object by a copy and free the one that others
    // may point to.
    if (src == dst) return ORN_ERR_NONE;
    // Copy first: src may hold objects that clearing dst would free.
    std::vector<DictionaryEntry> copies;
    copies.reserve(src->data->entries.size());
    for (auto &e : src->data->entries)
        copies.push_back(copy_entry(e));
    clear(dst);
    dst->data->entries = std::move(copies);
    return ORN_ERR_NONE;
}

} // extern "C"
