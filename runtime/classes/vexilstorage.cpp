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
// and the messages that manage the presets (vexilstorage_presets.cpp):
// presets, delete, copy, name, clear, diff, write and read. A recall names
// a preset by its number or its name.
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
#include <exception>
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
    const Member *member; // for reading ahead, while the members are not rebuilt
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

storage::Shelf shelf_of(Storage *x) { return {x, x->d->presets, x->d->clients, own_patcher(x)}; }

void note_client(Storage *x, void *patcher, orn_symbol **names, long count) {
    StorageData *d = x->d;
    orn_symbol *path = storage::announced_path(names, count);
    void *o = storage::announcing_object(patcher, names[0]);
    ClientRegistry::Announced change = d->clients.announce(patcher, names[0], path, o);
    // Attached, it hears the client's "invisible" notification and its going away.
    if (change.attach) object_attach_byptr(x, o);
    // The values of an entry that gave way stay where the client has none of its own.
    for (uint64_t id : change.dropped)
        storage::hand_over(d->presets, id, change.id);
}

// ---- reading ahead ----------------------------------------------------------------
//
// A recall of many clients spends much of its time waiting for each client's
// records to come from memory: its object, its host state, its attributes,
// its box, its outlet and the arrays their states point to lie in separate
// blocks. While one client is written, the processor is asked to load those
// of the next ones. The records apart from the object's own are kept in the
// client's member (found with its hints), so the farthest stage asks for all
// of them at once; each nearer stage reads what an earlier one asked for and
// asks for what it points to. Only while the member's records are kept for
// the client's object at this epoch: no object has been freed since, so each
// is still the live record it was.
//
// The write's look-ups of the client's object and of its attributes would
// search the table of all live objects (the host's cache of recent ones holds
// few of 10,000 clients); the recall puts them into that cache from the
// member just before the write instead, so the table is not read.
constexpr size_t kAheadStages = 4;
constexpr size_t kLine = 64;
constexpr size_t kFirstLines = 2 * kLine;

// Every line that bytes p .. p + size - 1 lie on (size above 0): one in
// every 64 bytes from p on, and the last byte's.
inline void prefetch_lines(const void *p, size_t size) {
    const char *c = static_cast<const char *>(p);
    for (size_t at = 0; at < size; at += kLine)
        __builtin_prefetch(c + at);
    __builtin_prefetch(c + size - 1);
}

template <typename T> void prefetch_first(const T &v) {
    if (!v.empty()) __builtin_prefetch(v.data());
}

// Stage 0 is the farthest ahead: the records themselves (the first two
// lines of the object's, where a class puts what its writes read, its state,
// the first line of its box's state and of its attributes' states, which is
// all that a write and its notifications read of them, and its attributes'
// records); stage 1 the arrays
// those point to (client lists, the outlets, the attributes' values), its
// parameter record and where the object's and its attributes' notification
// plans are named; stage 2 its first outlet and those plans; stage 3 that
// outlet's connections.
void prefetch_stage(const Member &m, size_t stage) {
    if constexpr (kCheckCaches) storage::check_apart(m);
    const auto *ob = static_cast<const orn_object *>(m.hints_of);
    const auto *s = static_cast<const ObjectState *>(m.state);
    if (!s) return;
    if (stage == 0) {
        prefetch_lines(ob, std::min<size_t>(m.size, kFirstLines));
        prefetch_lines(s, sizeof(ObjectState));
        if (m.box) {
            __builtin_prefetch(m.box);
            __builtin_prefetch(m.box_state);
        }
        for (size_t i = 0; i < 2 && m.attrs[i]; ++i) {
            prefetch_lines(m.attrs[i], sizeof(AttrRecord));
            __builtin_prefetch(m.attr_states[i]);
        }
    } else if (stage == 1) {
        prefetch_first(s->clients);
        prefetch_first(s->outlets);
        if (s->param_state) prefetch_lines(s->param_state, 2 * kLine);
        if (m.box_state) prefetch_first(static_cast<const ObjectState *>(m.box_state)->clients);
        notify_prefetch(*s, 0);
        for (size_t i = 0; i < 2 && m.attrs[i]; ++i) {
            prefetch_first(static_cast<const AttrRecord *>(m.attrs[i])->value);
            prefetch_first(static_cast<const ObjectState *>(m.attr_states[i])->clients);
            notify_prefetch(*static_cast<const ObjectState *>(m.attr_states[i]), 0);
        }
    } else {
        if (stage == 2) {
            notify_prefetch(*s, 1);
            for (size_t i = 0; i < 2 && m.attrs[i]; ++i)
                notify_prefetch(*static_cast<const ObjectState *>(m.attr_states[i]), 1);
        }
        if (!s->outlets.empty()) outlet_prefetch(s->outlets.front(), int(stage) - 2);
    }
}

// Before writing item i of n, reads ahead for items i+1 .. i+kAheadStages;
// member_at(j) gives item j's member when its records are kept for its
// object at this epoch, else none.
template <typename F> void read_ahead(size_t i, size_t n, F member_at) {
    for (size_t stage = 0; stage < kAheadStages; ++stage) {
        size_t j = i + kAheadStages - stage;
        if (j < n)
            if (const Member *m = member_at(j)) prefetch_stage(*m, stage);
    }
}

// The client's object and its attributes into the host's cache of live
// objects, with the states the member keeps for them (kept for the object at
// this epoch, while no object was freed).
void remember_records(const Member &m) {
    auto state = [](const void *kept) {
        return const_cast<ObjectState *>(static_cast<const ObjectState *>(kept));
    };
    if (!m.state) return;
    remember_live(m.hints_of, state(m.state));
    for (size_t i = 0; i < 2 && m.attrs[i]; ++i)
        remember_live(m.attrs[i], state(m.attr_states[i]));
}

// The first pass of a recall reads only each client's hints from its record
// (and its values from the presets): it asks for the lines of the hints of
// the client this far ahead. Only for a member found by its object, known to
// be live.
constexpr size_t kAheadHints = 8;

void prefetch_hints(const Member &m) {
    if (m.name) return;
    const char *o = static_cast<const char *>(m.object);
    if (m.hints_of != m.object) {
        __builtin_prefetch(o);
        return;
    }
    __builtin_prefetch(o + m.active.offset);
    __builtin_prefetch(o + m.priority.offset);
}

// The preset number of a message's atom (a number).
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
    // A preset stored anew keeps its name.
    if (auto old = x->d->presets.find(number); old != x->d->presets.end())
        preset->set_name(old->second->name());
    for (const Present &c : present_clients(x->d)) {
        long count = 0;
        orn_atom *atoms = nullptr;
        if (still_live(c.object, c.serial) && object_getvalueof(c.object, &count, &atoms) == ORN_ERR_NONE &&
            count > 0 && atoms)
            preset->add(c.id, storage::copy_objects(count, atoms));
        sysmem_freeptr(atoms);
    }
    // A recall of the preset writes as many values: its arrays get the room
    // now, so that the first recall asks the C heap for no large block.
    size_t atoms = 0;
    for (const storage::Entry &e : preset->entries())
        atoms += e.value.size();
    x->d->spare_writes.reserve(preset->entries().size());
    x->d->spare_values.reserve(atoms);
    x->d->presets[number] = preset;
    rt::note_change(as_patcher(own_patcher(x)), rt::Change::PresetStored, number);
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
    storage::Shelf shelf = shelf_of(x);
    if (!storage::preset_ref(shelf, s, &argv[0], false, &first)) return;
    if (argc >= 3) {
        if (!storage::preset_ref(shelf, s, &argv[1], false, &second)) return;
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
    // The entries of each preset that a client was found for: fewer than the
    // preset holds, and some client may be missing.
    size_t found_a = 0, found_b = 0;
    uint64_t self = serial_of(x);
    // A client's getter may free objects (this storage object too) or have
    // the members rebuilt (a store or recall of its own): a member is read
    // only before its client's getters run, and kept only while nothing of
    // that happened.
    uint64_t built = d->clients.members_built();
    auto unchanged = [&] { return untracked_count() == frees && d->clients.members_built() == built; };
    auto here = [&] { return untracked_count() == frees || still_live(x, self); };
    for (size_t i = 0; here() && i < clients.size(); ++i) {
        const Member &c = clients[i];
        if (untracked_count() == frees && i + kAheadHints < clients.size())
            prefetch_hints(clients[i + kAheadHints]);
        a->prefetch(kAheadHints);
        if (b) b->prefetch(kAheadHints);
        void *o = c.object_now();
        if (!o) continue;
        uint64_t id = c.id, serial = c.name ? serial_of(o) : c.serial;
        storage::hints_for(c, o);
        uint64_t stamp = c.hints_stamp;
        storage::HintRead priority = c.priority;
        if (storage::read_hint(o, g_sym.default_active, c.active, 1) == 0) continue;
        const std::vector<orn_atom> *va = a->find(id);
        const std::vector<orn_atom> *vb = b ? b->find(id) : va;
        found_a += va != nullptr;
        found_b += vb != nullptr;
        if (!va || !vb) continue;
        size_t offset = values.size();
        if (b) {
            std::vector<orn_atom> v = interpolated(o, *va, *vb, f);
            values.insert(values.end(), v.begin(), v.end());
        } else {
            values.insert(values.end(), va->begin(), va->end());
        }
        // A getter called since may have changed what o's look-ups find: then by name.
        if (!unchanged() || cache_epoch() != stamp) priority = {};
        writes.push_back({o, serial, storage::read_hint(o, g_sym.default_priority, priority, 0), offset,
                          values.size() - offset, &c});
    }
    if (!here()) return;
    auto by_priority = [](const Write &l, const Write &r) { return l.priority < r.priority; };
    if (!std::is_sorted(writes.begin(), writes.end(), by_priority))
        std::stable_sort(writes.begin(), writes.end(), by_priority);
    // Some entries had no client: the clients renamed to their paths take
    // them, and the recall starts again; the others are missing.
    if ((found_a < a->entries().size() || (b && found_b < b->entries().size())) && d->clients.has_lost()) {
        if (storage::take_back(shelf)) {
            d->spare_writes = std::move(writes);
            d->spare_values = std::move(values);
            storage_recall(x, s, argc, argv);
            return;
        }
        storage::report_missing(shelf, *a, b.get());
    }

    // A write may change the members (a recall of its own reads them again):
    // read ahead only while they are the same.
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write &w = writes[i];
        // A write may free a client, or this storage object itself.
        if (untracked_count() != frees) {
            if (!still_live(x, self)) break;
            if (!still_live(w.object, w.serial)) continue;
        } else if (d->clients.members_built() == built) {
            uint64_t epoch = cache_epoch();
            auto kept_member = [&](size_t j) -> const Member * {
                const Member &m = *writes[j].member;
                return m.hints_of == writes[j].object && m.hints_stamp == epoch ? &m : nullptr;
            };
            read_ahead(i, writes.size(), kept_member);
            if (const Member *m = kept_member(i)) remember_records(*m);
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

// presets, delete, copy, name, clear, diff, write, read (vexilstorage_presets.cpp).
void storage_preset_message(Storage *x, orn_symbol *s, long argc, orn_atom *argv) {
    storage::Shelf shelf = shelf_of(x);
    try {
        storage::preset_message(shelf, s, argv ? argc : 0, argv);
    } catch (const std::exception &e) {
        // Memory that ran out: a console line, never an exception out of the method.
        object_error(x, "%s: %s", s->s_name, e.what());
    }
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
    auto by_client = [](const Entry &e, uint64_t c) { return e.client < c; };
    if (!index_valid_) {
        index_.clear();
        repeats_ = false;
        sorted_ = std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry &l, const Entry &r) {
                      return l.client >= r.client;
                  }) == entries_.end();
        for (size_t i = 0; !sorted_ && i < entries_.size(); ++i)
            repeats_ |= !index_.emplace(entries_[i].client, i).second;
        index_valid_ = true;
        next_ = 0;
    }
    size_t at = next_;
    if (repeats_ || at >= entries_.size() || entries_[at].client != client) {
        if (sorted_) {
            auto it = std::lower_bound(entries_.begin(), entries_.end(), client, by_client);
            at = size_t(it - entries_.begin());
            if (it == entries_.end() || it->client != client) at = entries_.size();
        } else {
            auto it = index_.find(client);
            at = it != index_.end() ? it->second : entries_.size();
        }
        if (at == entries_.size()) {
            verify_found(client, at);
            return nullptr;
        }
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

void Preset::give(uint64_t from, uint64_t to) {
    for (Entry &e : entries_)
        if (e.client == from) e.client = to;
    index_valid_ = false;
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
    storage::presets_init();
    storage::hints_init();
    g_storage_class = class_new("vexilstorage", orn_method_cast(storage_new), orn_method_cast(storage_free),
                                sizeof(Storage), nullptr, ORN_ARG_GIMME, 0);
    class_obexoffset_set(g_storage_class, offsetof(Storage, obex));
    class_addmethod(g_storage_class, orn_method_cast(storage_announce), "vexil_new", ORN_ARG_CODE, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_notify), "notify", ORN_ARG_CODE, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_store), "store", ORN_ARG_GIMME, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_recall), "recall", ORN_ARG_GIMME, 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_clientlist), "clientlist", 0);
    class_addmethod(g_storage_class, orn_method_cast(storage_refresh), "refresh", 0);
    for (size_t i = 0; const char *m = storage::preset_message_name(i); ++i)
        class_addmethod(g_storage_class, orn_method_cast(storage_preset_message), m, ORN_ARG_GIMME, 0);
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

std::vector<void *> storage_clients(void *storage) {
    std::vector<void *> out;
    if (!rt::live(storage) || static_cast<orn_object *>(storage)->o_class != rt::g_storage_class) return out;
    auto *x = static_cast<rt::Storage *>(storage);
    for (const rt::Present &c : rt::present_clients(x->d))
        out.push_back(c.object);
    return out;
}

bool storage_presets(void *object, StoragePresets *out) {
    if (!out || !rt::g_storage_class || !rt::live(object) ||
        static_cast<orn_object *>(object)->o_class != rt::g_storage_class)
        return false;
    auto *x = static_cast<rt::Storage *>(object);
    rt::storage::PresetsView view = rt::storage::presets_view(rt::shelf_of(x));
    out->presets.clear();
    for (auto &p : view.presets)
        out->presets.push_back({p.number, std::move(p.name), std::move(p.values)});
    out->document = std::move(view.document);
    return true;
}

} // namespace orn
