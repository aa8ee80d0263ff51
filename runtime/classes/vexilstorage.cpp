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
// A client is kept as the object found at its announcement (told apart from
// a later object at the same address by its serial) and its path: the names
// from the storage object's patcher down to the client, joined by "::"
// ("osc::pitch", "poly.1::level"), the form the command-line host's tree
// shows. The path is read again from the patch where it is shown or saved,
// so renamed boxes are followed. A client that goes away keeps its entry
// with its last path, and its values in the presets: an object that
// announces itself under that path takes the entry over (a patch saved and
// opened again, an object made anew).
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
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orn::rt {
namespace {

using storage::Preset;
using storage::PresetPtr;
using storage::Presets;

struct Client {
    uint64_t id;     // what the presets refer to
    void *object;    // the announced object; none when it could not be found or has gone
    uint64_t serial; // of object
    void *patcher;   // where it announced itself, and its name there; none once gone
    uint64_t patcher_serial;
    orn_symbol *name;
    orn_symbol *path;
    bool hidden; // it became invisible; it is back when it announces itself again
    uint64_t order = 0; // place in the announcement order, for choosing among entries of one path
};

using ClientList = std::list<Client>;
using ClientRef = ClientList::iterator;

// A client that takes part in a store or a recall, as a recall reads it: the
// entries that are neither hidden nor lost, in announcement order, in one
// array. For an entry found by its object, object and serial are the
// object's and name is none; for one found by name, they are its patcher's
// and name is its name there.
struct Member {
    void *object;
    uint64_t serial;
    uint64_t id;
    orn_symbol *name;
};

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
    // In the order of their announcement; an entry that lost its object keeps its place.
    ClientList clients;
    uint64_t next_id = 1;
    uint64_t next_order = 1;
    Presets presets;
    // Look-ups of the entries, so an announcement and a recall do not walk
    // every entry: by id; by object (entries with an object); by patcher and
    // name (entries found by name only); by path (entries that lost both).
    std::unordered_map<uint64_t, ClientRef> by_id;
    std::unordered_map<void *, ClientRef> by_object;
    std::map<std::pair<void *, orn_symbol *>, ClientRef> by_place;
    std::unordered_map<orn_symbol *, std::vector<ClientRef>> lost_by_path;
    // The host's count of freed objects when the entries found by name were
    // last checked; while it is unchanged none of them can have gone.
    uint64_t frees_checked = UINT64_MAX;
    // The same for every entry: while it is unchanged, every member's object
    // (or patcher) is the live one it was.
    uint64_t frees_all_checked = UINT64_MAX;
    // The members, rebuilt when an entry was added, changed or removed since.
    std::vector<Member> members;
    bool members_stale = true;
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
    orn_symbol *getn, *getp, *bubble_now, *invisible;
    orn_symbol *default_interp, *default_priority, *default_active;
    orn_symbol *hash_d, *hash_p, *dictionary, *free;
};

orn_class *g_storage_class = nullptr;
StorageSymbols g_sym{};
std::vector<StorageAnnouncement> g_storage_log;

uint64_t serial(void *x) {
    ObjectState *s = state_of(x);
    return s ? s->serial : 0;
}

bool alive(void *x, uint64_t was) { return x && was != 0 && serial(x) == was; }

bool gone(const Client &c) {
    return c.object ? !alive(c.object, c.serial) : !alive(c.patcher, c.patcher_serial);
}

// The object a client is now, or none when it has gone.
void *client_object(const Client &c) {
    if (gone(c)) return nullptr;
    if (c.object) return c.object;
    Box *b = find_named_box(as_patcher(c.patcher), c.name);
    return b ? jbox_get_object(b) : nullptr;
}

bool lost(const Client &c) { return !c.object && !c.patcher; }

// Takes the entry out of the look-up it is in by its object, place or path;
// index_client puts it back after a change.
void unindex_client(StorageData *d, ClientRef it) {
    d->members_stale = true;
    if (it->object) {
        d->by_object.erase(it->object);
    } else if (it->patcher) {
        d->by_place.erase({it->patcher, it->name});
    } else {
        auto found = d->lost_by_path.find(it->path);
        if (found == d->lost_by_path.end()) return;
        auto &v = found->second;
        v.erase(std::remove(v.begin(), v.end(), it), v.end());
        if (v.empty()) d->lost_by_path.erase(found);
    }
}

void index_client(StorageData *d, ClientRef it) {
    d->members_stale = true;
    if (it->object)
        d->by_object[it->object] = it;
    else if (it->patcher)
        d->by_place[{it->patcher, it->name}] = it;
    else
        d->lost_by_path[it->path].push_back(it);
}

void lose(StorageData *d, ClientRef it) {
    unindex_client(d, it);
    it->object = it->patcher = nullptr;
    index_client(d, it);
}

// Clients whose object or patcher has gone keep only their path.
void forget_gone(StorageData *d) {
    for (auto it = d->clients.begin(); it != d->clients.end(); ++it)
        if (!lost(*it) && gone(*it)) lose(d, it);
    d->frees_checked = d->frees_all_checked = untracked_count();
}

// forget_gone for an announcement, without walking every entry: an entry
// with an object loses it when the object tells it is going away (the
// storage object is attached to it), so only the entries found by name need
// a look, and only when some object has been freed since the last look.
void forget_gone_by_name(StorageData *d) {
    uint64_t frees = untracked_count();
    if (frees == d->frees_checked) return;
    std::vector<ClientRef> gone_now;
    for (auto &[place, it] : d->by_place)
        if (gone(*it)) gone_now.push_back(it);
    for (ClientRef it : gone_now)
        lose(d, it);
    d->frees_checked = frees;
}

Client *client_by_id(StorageData *d, uint64_t id) {
    auto it = d->by_id.find(id);
    return it != d->by_id.end() ? &*it->second : nullptr;
}

ClientRef push_client(StorageData *d, Client c) {
    c.order = d->next_order++;
    auto it = d->clients.insert(d->clients.end(), c);
    d->by_id[it->id] = it;
    index_client(d, it);
    return it;
}

uint64_t add_client(StorageData *d, orn_symbol *path) {
    return push_client(d, {d->next_id++, nullptr, 0, nullptr, 0, nullptr, path, false})->id;
}

// The entry that has lost its object and patcher with this path, the earliest
// in announcement order; none when there is none.
ClientRef lost_with_path(StorageData *d, orn_symbol *path) {
    auto found = d->lost_by_path.find(path);
    if (found == d->lost_by_path.end() || found->second.empty()) return d->clients.end();
    return *std::min_element(found->second.begin(), found->second.end(),
                             [](ClientRef l, ClientRef r) { return l->order < r->order; });
}

// The entry for a path read from saved data: the one with that path, or a new one.
uint64_t client_for_path(StorageData *d, orn_symbol *path) {
    // Presets are read before any client announces itself, so every entry
    // there is then is one of these, without object or patcher.
    ClientRef it = lost_with_path(d, path);
    return it != d->clients.end() ? it->id : add_client(d, path);
}

// The object that announced itself from patcher under name: the object there
// that answers "getn" with that name and "getp" with that patcher, else the
// object of the box with that scripting name.
void *announcing_object(void *patcher, orn_symbol *name) {
    Patcher *p = as_patcher(patcher);
    if (!p) return nullptr;
    for (Box *b : patcher_boxes(p)) {
        void *o = b->d->object;
        if (!o || !zgetfn(o, g_sym.getn) || !zgetfn(o, g_sym.getp)) continue;
        if (object_method_imp(o, g_sym.getn, 0, nullptr) == name &&
            object_method_imp(o, g_sym.getp, 0, nullptr) == patcher)
            return o;
    }
    Box *b = find_named_box(p, name);
    return b ? b->d->object : nullptr;
}

std::string part_text(orn_symbol *s) { return s && s->s_name[0] ? s->s_name : "?"; }

// The announced path as seen from the storage object: names[count-2] down to
// names[0] (names[count-1] names the storage object's own patcher).
orn_symbol *announced_path(orn_symbol **names, long count) {
    std::string path;
    for (long i = std::max(count - 2, 0L); i >= 0; --i)
        path += (path.empty() ? "" : "::") + part_text(names[i]);
    return gensym(path.c_str());
}

bool named(orn_symbol *s) { return s && s->s_name[0]; }

// A patcher's name on a path as the patch names it now: its holding box's
// scripting name, or for a voice its hosting box's name with ".index" for
// every voice but the first; none when that box has no name.
orn_symbol *patcher_part(Patcher *p) {
    if (Box *holder = p->d->box) return named(holder->varname) ? holder->varname : nullptr;
    HostObject *host = p->d->host;
    Patcher *parent = p->d->parent;
    if (!host || !parent) return nullptr;
    for (Box *b : patcher_boxes(parent)) {
        if (b->d->object != host) continue;
        if (!named(b->varname)) return nullptr;
        auto &voices = *host->subpatchers;
        long index = long(std::find(voices.begin(), voices.end(), p) - voices.begin());
        return index == 0 ? b->varname
                          : gensym((std::string(b->varname->s_name) + "." + std::to_string(index)).c_str());
    }
    return nullptr;
}

// The client's path as the patch names it now; its last known path when the
// patch does not lead from the storage object's patcher down to it by names.
orn_symbol *current_path(Storage *x, const Client &c) {
    void *o = client_object(c);
    void *top = nullptr;
    object_obex_lookup(x, g_sym.hash_p, &top);
    if (!o || !top) return c.path;
    orn_symbol *name = c.name;
    void *at = c.patcher;
    if (c.object && zgetfn(o, g_sym.getn) && zgetfn(o, g_sym.getp)) {
        name = static_cast<orn_symbol *>(object_method_imp(o, g_sym.getn, 0, nullptr));
        at = object_method_imp(o, g_sym.getp, 0, nullptr);
    }
    std::string path = part_text(name);
    for (Patcher *p = as_patcher(at); p != top; p = p->d->parent) {
        orn_symbol *part = p ? patcher_part(p) : nullptr;
        if (!part) return c.path;
        path = std::string(part->s_name) + "::" + path;
    }
    return gensym(path.c_str());
}

// Forgets a client entry and its values in every preset.
void drop_client(StorageData *d, uint64_t id) {
    for (auto &[n, p] : d->presets)
        p->forget(id);
    auto found = d->by_id.find(id);
    if (found == d->by_id.end()) return;
    ClientRef it = found->second;
    unindex_client(d, it);
    d->by_id.erase(found);
    d->clients.erase(it);
}

void note_client(Storage *x, void *patcher, orn_symbol **names, long count) {
    StorageData *d = x->d;
    forget_gone_by_name(d);
    orn_symbol *path = announced_path(names, count);
    void *o = announcing_object(patcher, names[0]);
    ClientRef it = d->clients.end();
    if (o) {
        auto found = d->by_object.find(o);
        if (found != d->by_object.end()) {
            // An earlier object at the same address whose going away was not heard.
            if (gone(*found->second))
                lose(d, found->second);
            else
                it = found->second;
        }
    } else {
        auto found = d->by_place.find({patcher, names[0]});
        if (found != d->by_place.end()) it = found->second;
    }
    if (it == d->clients.end()) {
        // An entry that has lost its object is taken over under its path; it
        // counts as announced now.
        it = lost_with_path(d, path);
        Client c =
            it != d->clients.end() ? *it : Client{d->next_id++, nullptr, 0, nullptr, 0, nullptr, path, false};
        if (it != d->clients.end()) {
            unindex_client(d, it);
            d->by_id.erase(it->id);
            d->clients.erase(it);
        }
        c.object = o;
        c.serial = o ? serial(o) : 0;
        it = push_client(d, c);
        // Attached, it hears the client's "invisible" notification and its going away.
        if (o) object_attach_byptr(x, o);
    }
    unindex_client(d, it);
    it->patcher = patcher;
    it->patcher_serial = serial(patcher);
    it->name = names[0];
    it->hidden = false;
    index_client(d, it);
    // An entry gone already (its patcher is no tracked object) is caught by the next check.
    if (gone(*it)) d->frees_checked = d->frees_all_checked = UINT64_MAX;
    if (it->path == path) return;
    it->path = path;
    // The client took the path of an entry that has lost its object: that
    // entry's values give way to the client's own.
    uint64_t id = it->id;
    std::vector<uint64_t> stale;
    auto found = d->lost_by_path.find(path);
    if (found != d->lost_by_path.end())
        for (ClientRef c : found->second)
            if (c->id != id) stale.push_back(c->id);
    for (uint64_t s : stale)
        drop_client(d, s);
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
    } else if (serial_of(box) == s->held_box_serial) {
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
                                              [x](orn_symbol *path) { return client_for_path(x->d, path); });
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
    for (long i = 0; i < n; ++i) {
        rec.patchers.push_back(patchers ? patchers[i] : nullptr);
        rec.names.push_back(names ? names[i] : nullptr);
    }
    // The record is for tests and tools; a long session keeps only the
    // latest announcements, so it cannot grow without end.
    constexpr size_t kLogKept = 1 << 16;
    if (g_storage_log.size() >= kLogKept)
        g_storage_log.erase(g_storage_log.begin(), g_storage_log.begin() + long(kLogKept / 2));
    g_storage_log.push_back(rec);
    if (n > 0 && patchers && names && names[0]) note_client(x, patchers[0], names, n);
    return x->accept == 1 ? x : nullptr;
}

// "notify" (code 9): a client that becomes invisible is left out until it
// announces itself again; a client going away keeps only its path.
void *storage_notify(Storage *x, orn_symbol *, orn_symbol *msg, void *sender, void *) {
    if (msg != g_sym.invisible && msg != g_sym.free) return nullptr;
    auto found = x->d->by_object.find(sender);
    if (found == x->d->by_object.end() || found->second->serial != serial(sender)) return nullptr;
    if (msg == g_sym.free)
        lose(x->d, found->second);
    else
        found->second->hidden = true;
    x->d->members_stale = true;
    return nullptr;
}

// The members, with every entry whose object or patcher has gone lost first.
// The look at every entry is needed only when some object was freed since the last one.
const std::vector<Member> &members(StorageData *d) {
    if (untracked_count() != d->frees_all_checked) forget_gone(d);
    if (!d->members_stale) return d->members;
    d->members.clear();
    for (const Client &c : d->clients) {
        if (c.hidden || lost(c)) continue;
        if (c.object)
            d->members.push_back({c.object, c.serial, c.id, nullptr});
        else
            d->members.push_back({c.patcher, c.patcher_serial, c.id, c.name});
    }
    d->members_stale = false;
    return d->members;
}

// The object a member is now, or none; only while no object has been freed
// since members() (an entry found by name is looked up in its patcher).
void *member_object(const Member &m) {
    if (!m.name) return m.object;
    Box *b = find_named_box(as_patcher(m.object), m.name);
    return b ? jbox_get_object(b) : nullptr;
}

// The clients that take part now: not hidden, and their object still there.
struct Present {
    void *object;
    uint64_t serial;
    uint64_t id;
};
std::vector<Present> present_clients(StorageData *d) {
    std::vector<Present> out;
    for (const Member &m : members(d))
        if (void *o = member_object(m)) out.push_back({o, m.name ? serial(o) : m.serial, m.id});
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
        if (alive(c.object, c.serial) && object_getvalueof(c.object, &count, &atoms) == ORN_ERR_NONE &&
            count > 0 && atoms)
            preset->entries.push_back({c.id, storage::copy_objects(count, atoms)});
        sysmem_freeptr(atoms);
    }
    x->d->presets[number] = preset;
    void *patcher = nullptr;
    object_obex_lookup(x, g_sym.hash_p, &patcher);
    if (patcher) jpatcher_set_dirty(patcher, 1);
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
    const std::vector<Member> &clients = members(d);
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
            read_ahead(i, clients.size(), [&](size_t j) { return clients[j].name ? nullptr : clients[j].object; });
        a->prefetch(kAheadStages);
        if (b) b->prefetch(kAheadStages);
        void *o = member_object(c);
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
        writes.push_back({o, c.name ? serial(o) : c.serial, hint_long(o, g_sym.default_priority, 0), offset,
                          values.size() - offset});
    }
    auto by_priority = [](const Write &l, const Write &r) { return l.priority < r.priority; };
    if (!std::is_sorted(writes.begin(), writes.end(), by_priority))
        std::stable_sort(writes.begin(), writes.end(), by_priority);

    uint64_t self = serial(x);
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write &w = writes[i];
        // A write may free a client, or this storage object itself.
        if (untracked_count() != frees) {
            if (!alive(x, self)) break;
            if (!alive(w.object, w.serial)) continue;
        } else {
            read_ahead(i, writes.size(), [&](size_t j) { return writes[j].object; });
        }
        eventcontext_begin(15, 1, 0, x);
        object_setvalueof(w.object, long(w.count), values.data() + w.offset);
        eventcontext_end();
    }
    if (!alive(x, self)) return;
    x->d->spare_writes = std::move(writes);
    x->d->spare_values = std::move(values);
}

void storage_clientlist(Storage *x) {
    std::vector<orn_symbol *> paths;
    for (const Present &c : present_clients(x->d))
        paths.push_back(current_path(x, *client_by_id(x->d, c.id)));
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
    void *patcher = nullptr;
    object_obex_lookup(x, g_sym.hash_p, &patcher);
    if (patcher) bubble_below(patcher);
}

// "appendtodictionary" (code 9): the presets go into the box's saved data.
void *storage_append_to_dictionary(Storage *x, orn_dictionary *d) {
    forget_gone(x->d);
    storage::presets_write(
        x->d->presets,
        [x](uint64_t id) {
            Client *c = client_by_id(x->d, id);
            return c ? current_path(x, *c) : gensym("?");
        },
        d);
    return nullptr;
}

} // namespace

namespace storage {

Preset::~Preset() {
    for (Entry &e : entries)
        free_objects(e.value);
}

const std::vector<orn_atom> *Preset::find(uint64_t client) const {
    if (!index_valid_ || indexed_ != entries.size()) {
        index_.clear();
        repeats_ = false;
        for (size_t i = 0; i < entries.size(); ++i)
            repeats_ |= !index_.emplace(entries[i].client, i).second;
        indexed_ = entries.size();
        index_valid_ = true;
        next_ = 0;
    }
    size_t at = next_;
    if (repeats_ || at >= entries.size() || entries[at].client != client) {
        auto it = index_.find(client);
        if (it == index_.end()) return nullptr;
        at = it->second;
    }
    next_ = at + 1;
    return &entries[at].value;
}

void Preset::forget(uint64_t client) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->client == client) {
            free_objects(it->value);
            it = entries.erase(it);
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
    g_sym = {gensym("getn"),
             gensym("getp"),
             gensym("bubble_now"),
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
    class_addattr(g_storage_class,
                  attr_offset_new("accept", cs->s_long, 0, nullptr, nullptr, offsetof(Storage, accept)));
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
