// vexilstorage: the storage class. Its clients are the objects that announced
// themselves to it ("vexil_new"); it keeps their values in numbered presets
// and writes them back:
//
//   store N          every client's value into preset N
//   recall N         preset N back into the clients
//   recall N M F     the values a fraction F of the way from preset N to M
//   clientlist       one console line per client: its path
//   refresh          asks every instance below it to announce itself again
//
// A recall leaves out the clients whose default_active is 0 and writes the
// others in the order of their default_priority (lowest first, equal ones in
// the order they first announced themselves). Every write goes through the
// client's "setvalueof" inside an event-context frame (15, 1) naming the
// storage object, so that a client bound to this storage object recognises
// the write as its own. Presets are saved in the box's saved data and read
// back from "#D" when the box is made from a patch file.
//
// The clients are kept by the client registry (vexilstorage_clients.hpp) and
// named by their paths (vexilstorage_paths.cpp); this file holds the class's
// methods.
#include "classes/vexilstorage.hpp"
#include "classes/classes.hpp"

#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "patchers/patchers.hpp"

#include <orn/runtime.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orn::rt {
namespace {

using storage::ClientRegistry;
using storage::Member;
using storage::Preset;
using storage::PresetPtr;
using storage::Presets;

// One write of a recall; its value is count atoms from offset on in the
// recall's values (objects belong to the presets the recall holds).
struct Write {
    void *object;
    uint64_t serial;
    orn_long priority;
    size_t offset;
    size_t count;
};

struct StorageData {
    ClientRegistry clients;
    Presets presets;
    // The arrays of the last recall, kept for the next one so that a recall
    // of many clients does not ask the C heap for large blocks each time.
    std::vector<Write> spare_writes;
    std::vector<orn_atom> spare_values;
};

struct Storage {
    orn_object ob;
    void *obex;
    orn_long accept;
    StorageData *d;
};

struct StorageSymbols {
    orn_symbol *bubble_now, *invisible;
    orn_symbol *default_interp, *default_priority, *default_active;
    orn_symbol *hash_d, *hash_p, *dictionary, *free;
};

orn_class *g_storage_class = nullptr;
StorageSymbols g_sym{};
std::vector<StorageAnnouncement> g_storage_log;

// The patcher the storage object is in, or none.
void *own_patcher(Storage *x) {
    void *patcher = nullptr;
    object_obex_lookup(x, g_sym.hash_p, &patcher);
    return patcher;
}

// The client's path as the patch names it now (see storage::current_path).
orn_symbol *client_path(Storage *x, const storage::Client &c) {
    return storage::current_path(own_patcher(x), c);
}

void note_client(Storage *x, void *patcher, orn_symbol **names, long count) {
    StorageData *d = x->d;
    orn_symbol *path = storage::announced_path(names, count);
    void *o = storage::announcing_object(patcher, names[0]);
    ClientRegistry::Announced change = d->clients.announce(patcher, names[0], path, o);
    // Attached, it hears the client's "invisible" notification and its going away.
    if (change.attach) object_attach_byptr(x, o);
    for (uint64_t id : change.dropped)
        for (auto &[n, p] : d->presets)
            p->forget(id);
}

// ---- reading ahead ----------------------------------------------------------------
//
// A recall of many clients spends much of its time waiting for each client's
// records to come from memory: its object, its host state, its slot in the
// live-object table, its attributes, its box, its outlet and the arrays
// their states point to lie in separate blocks. While one client is worked
// on, the processor is asked to load those of the next ones, one level
// deeper for each client nearer the current one, so that each level has
// arrived when the next reads it. Only for objects known to be live: a stage
// reads what an earlier one asked for.
constexpr size_t kAheadStages = 5;
constexpr size_t kLine = 64;

void prefetch_lines(const void *p, size_t size) {
    for (size_t at = 0; at < size; at += kLine)
        __builtin_prefetch(static_cast<const char *>(p) + at);
}

template <typename T> void prefetch_first(const T &v) {
    if (!v.empty()) __builtin_prefetch(v.data());
}

// Level 0 of an object: its table slot and its record's first line; reads
// nothing. Level 1: the rest of its record and its host state. Level 2: the
// client list that its notifications walk.
void prefetch_object(const void *x, int level) {
    const auto *ob = static_cast<const orn_object *>(x);
    if (level == 0) {
        prefetch_live(x);
        __builtin_prefetch(x);
    } else if (level == 1) {
        if (ob->o_class && size_t(ob->o_class->size) > kLine)
            prefetch_lines(reinterpret_cast<const char *>(ob) + kLine, size_t(ob->o_class->size) - kLine);
        prefetch_lines(ob->o_host, sizeof(ObjectState));
    } else {
        prefetch_first(st(ob)->clients);
    }
}

// Reads ahead for the client's attributes at a level; at level 2, once
// their records have arrived, for their values too.
void prefetch_attrs(const ObjectState *s, int level) {
    s->dyn_index.for_each([level](const void *, orn_object *a) {
        prefetch_object(a, level);
        if (level == 2)
            if (const AttrRecord *r = as_attr(a)) prefetch_first(r->value);
    });
}

// Stage 0 is the farthest ahead: the client's object; stage 1 its state;
// stage 2 the arrays the state points to and the objects it names (its
// attributes, its box); stage 3 their states and the outlet; stage 4 their
// arrays and the outlet's connections. The box may have gone since the state
// recorded it: its record is never read, its state only once known live.
void prefetch_stage(const void *x, size_t stage) {
    if (stage < 2) {
        prefetch_object(x, int(stage));
        return;
    }
    const ObjectState *s = st(x);
    orn_object *box = s->held_box;
    if (stage == 2) {
        prefetch_object(x, 2);
        prefetch_first(s->outlets);
        if (s->param_state) prefetch_lines(s->param_state, 2 * kLine);
        if (box) prefetch_object(box, 0);
        prefetch_attrs(s, 0);
        return;
    }
    int level = int(stage) - 2;
    prefetch_attrs(s, level);
    if (!s->outlets.empty()) outlet_prefetch(s->outlets.front(), level - 1);
    if (!box) return;
    if (level == 1) {
        // The table gives the box's state without reading the box.
        if (const ObjectState *bs = state_of(box)) prefetch_lines(bs, sizeof(ObjectState));
    } else if (still_live(box, s->held_box_serial)) {
        prefetch_first(st(box)->clients);
    }
}

// Before working on item i of n, reads ahead for items i+1 .. i+kAheadStages;
// object_at(j) gives item j's object, or none.
template <typename F> void read_ahead(size_t i, size_t n, F object_at) {
    for (size_t stage = 0; stage < kAheadStages; ++stage) {
        size_t j = i + kAheadStages - stage;
        if (j < n)
            if (const void *o = object_at(j)) prefetch_stage(o, stage);
    }
}

// An attribute of a client as a number, or fallback when it has none.
orn_long hint_long(void *o, orn_symbol *attr, orn_long fallback) {
    return object_attr_get(o, attr) ? object_attr_getlong(o, attr) : fallback;
}

// The preset number of a message's first atom.
bool preset_number(Storage *x, orn_symbol *s, const orn_atom *a, long *n) {
    if (a->a_type != ORN_ATOM_LONG && a->a_type != ORN_ATOM_FLOAT) {
        object_error(x, "%s: expects a preset number", s->s_name);
        return false;
    }
    *n = long(atom_getlong(a));
    return true;
}

PresetPtr find_preset(Storage *x, long n) {
    auto it = x->d->presets.find(n);
    if (it != x->d->presets.end()) return it->second;
    object_error(x, "no preset %ld", n);
    return nullptr;
}

void *storage_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<Storage *>(object_alloc(g_storage_class));
    if (!x) return nullptr;
    x->accept = 1;
    x->d = new StorageData;
    void *saved = g_sym.hash_d->s_thing;
    if (saved && object_classname(saved) == g_sym.dictionary)
        x->d->presets = storage::presets_read(static_cast<orn_dictionary *>(saved),
                                              [x](orn_symbol *path) { return x->d->clients.for_path(path); });
    attr_args_process(x, short(argc), argv);
    return x;
}

void *storage_free(Storage *x) {
    delete x->d;
    x->d = nullptr;
    return nullptr;
}

// "vexil_new" (code 9): patchers, names, count, accepted.
void *storage_announce(Storage *x, void **patchers, orn_symbol **names, void *count, void *accepted) {
    long n = long(reinterpret_cast<intptr_t>(count));
    StorageAnnouncement rec;
    rec.storage = x;
    rec.count = n;
    rec.accepted = long(reinterpret_cast<intptr_t>(accepted));
    rec.patchers.reserve(size_t(std::max(n, 0L)));
    rec.names.reserve(size_t(std::max(n, 0L)));
    for (long i = 0; i < n; ++i) {
        rec.patchers.push_back(patchers ? patchers[i] : nullptr);
        rec.names.push_back(names ? names[i] : nullptr);
    }
    // The record is for tests and tools; a long session keeps only the
    // latest announcements, so it cannot grow without end.
    constexpr size_t kLogKept = 1 << 16;
    if (g_storage_log.size() >= kLogKept)
        g_storage_log.erase(g_storage_log.begin(), g_storage_log.begin() + long(kLogKept / 2));
    g_storage_log.push_back(std::move(rec));
    if (n > 0 && patchers && names && names[0]) note_client(x, patchers[0], names, n);
    return x->accept == 1 ? x : nullptr;
}

// "notify" (code 9): a client that becomes invisible is left out until it
// announces itself again; a client going away keeps only its path.
void *storage_notify(Storage *x, orn_symbol *, orn_symbol *msg, void *sender, void *) {
    if (msg != g_sym.invisible && msg != g_sym.free) return nullptr;
    x->d->clients.heard(sender, msg == g_sym.free);
    return nullptr;
}

// The clients that take part now: not hidden, and their object still there.
struct Present {
    void *object;
    uint64_t serial;
    uint64_t id;
};
std::vector<Present> present_clients(StorageData *d) {
    std::vector<Present> out;
    for (const Member &m : d->clients.members())
        if (void *o = m.object_now()) out.push_back({o, m.name ? serial_of(o) : m.serial, m.id});
    return out;
}

void storage_store(Storage *x, orn_symbol *s, long argc, orn_atom *argv) {
    long number = 0;
    if (argc < 1 || !argv) {
        object_error(x, "%s: expects a preset number", s->s_name);
        return;
    }
    if (!preset_number(x, s, argv, &number)) return;
    auto preset = std::make_shared<Preset>();
    for (const Present &c : present_clients(x->d)) {
        long count = 0;
        orn_atom *atoms = nullptr;
        if (still_live(c.object, c.serial) && object_getvalueof(c.object, &count, &atoms) == ORN_ERR_NONE &&
            count > 0 && atoms)
            preset->add(c.id, storage::copy_objects(count, atoms));
        sysmem_freeptr(atoms);
    }
    x->d->presets[number] = preset;
    if (void *patcher = own_patcher(x)) jpatcher_set_dirty(patcher, 1);
}

// The value a client gets from an interpolated recall, by its default_interp.
std::vector<orn_atom> interpolated(void *o, const std::vector<orn_atom> &a, const std::vector<orn_atom> &b,
                                   double f) {
    orn_symbol *mode = nullptr;
    orn_atom parameter{};
    long n = 0;
    orn_atom *interp = nullptr;
    if (object_attr_get(o, g_sym.default_interp) &&
        object_attr_getvalueof(o, g_sym.default_interp, &n, &interp) == ORN_ERR_NONE && n > 0 && interp) {
        if (interp[0].a_type == ORN_ATOM_SYM) mode = interp[0].a_w.w_sym;
        if (n > 1) parameter = interp[1];
    }
    sysmem_freeptr(interp);
    double w = storage::interp_weight(mode, parameter.a_type ? &parameter : nullptr, f);
    return storage::interp_value(a, b, w);
}

void storage_recall(Storage *x, orn_symbol *s, long argc, orn_atom *argv) {
    if (!argv || (argc != 1 && argc < 3)) {
        object_error(x, "%s: expects a preset number, or two preset numbers and a fraction", s->s_name);
        return;
    }
    long first = 0, second = 0;
    double f = 0;
    if (!preset_number(x, s, &argv[0], &first)) return;
    if (argc >= 3) {
        if (!preset_number(x, s, &argv[1], &second)) return;
        f = atom_getfloat(&argv[2]);
        if ((argv[2].a_type != ORN_ATOM_LONG && argv[2].a_type != ORN_ATOM_FLOAT) || !std::isfinite(f)) {
            object_error(x, "%s: expects a fraction from 0 to 1", s->s_name);
            return;
        }
    }
    PresetPtr a = find_preset(x, first);
    PresetPtr b = argc >= 3 ? find_preset(x, second) : nullptr;
    if (!a || (argc >= 3 && !b)) return;

    // While the host's count of freed objects stays at this, every object
    // found below is still the live one it was.
    StorageData *d = x->d;
    const std::vector<Member> &clients = d->clients.members();
    uint64_t frees = untracked_count();
    // Taken out of the storage object's record: a write may free it.
    std::vector<Write> writes = std::move(d->spare_writes);
    std::vector<orn_atom> values = std::move(d->spare_values);
    writes.clear();
    values.clear();
    writes.reserve(clients.size());
    values.reserve(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        const Member &c = clients[i];
        if (untracked_count() == frees)
            read_ahead(i, clients.size(),
                       [&](size_t j) { return clients[j].name ? nullptr : clients[j].object; });
        a->prefetch(kAheadStages);
        if (b) b->prefetch(kAheadStages);
        void *o = c.object_now();
        if (!o || hint_long(o, g_sym.default_active, 1) == 0) continue;
        const std::vector<orn_atom> *va = a->find(c.id);
        const std::vector<orn_atom> *vb = b ? b->find(c.id) : va;
        if (!va || !vb) continue;
        size_t offset = values.size();
        if (b) {
            std::vector<orn_atom> v = interpolated(o, *va, *vb, f);
            values.insert(values.end(), v.begin(), v.end());
        } else {
            values.insert(values.end(), va->begin(), va->end());
        }
        writes.push_back({o, c.name ? serial_of(o) : c.serial, hint_long(o, g_sym.default_priority, 0),
                          offset, values.size() - offset});
    }
    auto by_priority = [](const Write &l, const Write &r) { return l.priority < r.priority; };
    if (!std::is_sorted(writes.begin(), writes.end(), by_priority))
        std::stable_sort(writes.begin(), writes.end(), by_priority);

    uint64_t self = serial_of(x);
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write &w = writes[i];
        // A write may free a client, or this storage object itself.
        if (untracked_count() != frees) {
            if (!still_live(x, self)) break;
            if (!still_live(w.object, w.serial)) continue;
        } else {
            read_ahead(i, writes.size(), [&](size_t j) { return writes[j].object; });
        }
        eventcontext_begin(15, 1, 0, x);
        object_setvalueof(w.object, long(w.count), values.data() + w.offset);
        eventcontext_end();
    }
    if (!still_live(x, self)) return;
    x->d->spare_writes = std::move(writes);
    x->d->spare_values = std::move(values);
}

void storage_clientlist(Storage *x) {
    std::vector<orn_symbol *> paths;
    for (const Present &c : present_clients(x->d))
        paths.push_back(client_path(x, *x->d->clients.find(c.id)));
    for (orn_symbol *p : paths)
        object_post(x, "%s", p->s_name);
}

// Asks every object below the patcher that can announce itself ("bubble_now") to do so.
void bubble_below(void *patcher) {
    std::vector<void *> objects;
    for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box))
        if (void *o = jbox_get_object(box)) objects.push_back(o);
    for (void *o : objects) {
        if (!live(o)) continue;
        if (zgetfn(o, g_sym.bubble_now)) {
            void *none[1] = {nullptr};
            object_method_imp(o, g_sym.bubble_now, 1, none);
        }
        long index = 0;
        while (void *sub = object_subpatcher(o, &index, nullptr))
            bubble_below(sub);
    }
}

void storage_refresh(Storage *x) {
    if (void *patcher = own_patcher(x)) bubble_below(patcher);
}

// "appendtodictionary" (code 9): the presets go into the box's saved data.
void *storage_append_to_dictionary(Storage *x, orn_dictionary *d) {
    x->d->clients.forget_gone();
    storage::presets_write(
        x->d->presets,
        [x](uint64_t id) {
            const storage::Client *c = x->d->clients.find(id);
            return c ? client_path(x, *c) : gensym("?");
        },
        d);
    return nullptr;
}

} // namespace

namespace storage {

Preset::~Preset() {
    for (Entry &e : entries_)
        free_objects(e.value);
}

const std::vector<orn_atom> *Preset::find(uint64_t client) const {
    if (!index_valid_) {
        index_.clear();
        repeats_ = false;
        for (size_t i = 0; i < entries_.size(); ++i)
            repeats_ |= !index_.emplace(entries_[i].client, i).second;
        index_valid_ = true;
        next_ = 0;
    }
    size_t at = next_;
    if (repeats_ || at >= entries_.size() || entries_[at].client != client) {
        auto it = index_.find(client);
        if (it == index_.end()) {
            verify_found(client, entries_.size());
            return nullptr;
        }
        at = it->second;
    }
    verify_found(client, at);
    next_ = at + 1;
    return &entries_[at].value;
}

void Preset::check_found(uint64_t client, size_t at) const {
    size_t first = 0;
    while (first < entries_.size() && entries_[first].client != client)
        ++first;
    if (at != first)
        out_of_step("preset's index", "client " + std::to_string(client) + " found at entry " +
                                          std::to_string(at) + " where its first entry is " +
                                          std::to_string(first) + " of " + std::to_string(entries_.size()));
}

void Preset::forget(uint64_t client) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->client == client) {
            free_objects(it->value);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    index_valid_ = false;
}

std::vector<orn_atom> copy_objects(long argc, const orn_atom *argv) {
    std::vector<orn_atom> v(argv, argv + argc);
    for (auto &a : v)
        if (a.a_type == ORN_ATOM_OBJ && a.a_w.w_obj) {
            void *copy = object_clone(a.a_w.w_obj);
            if (copy)
                atom_setobj(&a, copy);
            else
                a = orn_atom{};
        }
    return v;
}

void free_objects(std::vector<orn_atom> &v) {
    for (auto &a : v)
        if (a.a_type == ORN_ATOM_OBJ && a.a_w.w_obj) object_free(a.a_w.w_obj);
    v.clear();
}

} // namespace storage

void vexilstorage_class_init() {
    auto *cs = common_symbols_gettable();
    g_storage_log.clear();
    storage::paths_init();
    g_sym = {gensym("bubble_now"),
             gensym("invisible"),
             gensym("default_interp"),
             gensym("default_priority"),
             gensym("default_active"),
             gensym("#D"),
             gensym("#P"),
             gensym("dictionary"),
             cs->s_free};
    storage::interp_init();
    g_storage_class = class_new("vexilstorage", orn_method_cast(storage_new), orn_method_cast(storage_free),
                                sizeof(Storage), nullptr, ORN_ARG_GIMME, 0);
    class_obexoffset_set(g_storage_class, offsetof(Storage, obex));
    class_addmethod(g_storage_class, orn_method_cast(storage_announce), "vexil_new", ORN_ARG_CODE, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_notify), "notify", ORN_ARG_CODE, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_store), "store", ORN_ARG_GIMME, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_recall), "recall", ORN_ARG_GIMME, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_clientlist), "clientlist", 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_refresh), "refresh", 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_append_to_dictionary), "appendtodictionary",
                    ORN_ARG_CODE, 0);
    add_offset_attr(g_storage_class, "accept", cs->s_long, offsetof(Storage, accept));
    class_register(cs->s_box, g_storage_class);
}

void vexilstorage_class_shutdown() {
    g_storage_log.clear();
    g_storage_class = nullptr;
}

} // namespace orn::rt

namespace orn {

const std::vector<StorageAnnouncement> &storage_log() { return rt::g_storage_log; }
void storage_log_clear() { rt::g_storage_log.clear(); }

} // namespace orn
