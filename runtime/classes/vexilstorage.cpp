// vexilstorage: the storage class. It answers the announcement "vexil_new"
// by recording it (the storage log) and keeping the announced client, and
// accepts (a non-null answer) while its "accept" attribute is 1. "store N"
// reads every client's value into preset N; "recall N" writes preset N back
// into the clients, inside an event-context frame (15, 1) naming itself so
// that a client bound to this storage object recognises the write as its own.
//
// A client is kept as the patcher and name it was announced with (entries 0
// of the arrays) and looked up again each time: its box is the box of that
// scripting name in that patcher, and its object is that box's object.
#include "classes/classes.hpp"

#include "patchers/patchers.hpp"

#include <orn/runtime.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace orn::rt {
namespace {

struct Client {
    void *patcher;
    uint64_t patcher_serial; // tells a freed patcher from a new one at the same address
    orn_symbol *name;
};

struct Preset {
    std::vector<std::pair<size_t, std::vector<orn_atom>>> values; // client index, value
};

struct StorageData {
    std::vector<Client> clients;
    std::map<long, Preset> presets;
};

struct Storage {
    orn_object ob;
    void *obex;
    orn_long accept;
    StorageData *d;
};

orn_class *g_storage_class = nullptr;
std::vector<StorageAnnouncement> g_storage_log;

// Frees the objects a stored value holds (copies the storage made).
void release_value(std::vector<orn_atom> &v) {
    for (auto &a : v)
        if (a.a_type == ORN_ATOM_OBJ && a.a_w.w_obj) object_free(a.a_w.w_obj);
    v.clear();
}

void release_preset(Preset &p) {
    for (auto &[i, v] : p.values)
        release_value(v);
    p.values.clear();
}

uint64_t serial(void *x) {
    ObjectState *s = state_of(x);
    return s ? s->serial : 0;
}

void *client_object(const Client &c) {
    if (c.patcher_serial == 0 || serial(c.patcher) != c.patcher_serial) return nullptr;
    return jbox_get_object(jpatcher_resolvebox(c.patcher, c.name, nullptr));
}

void *storage_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<Storage *>(object_alloc(g_storage_class));
    if (!x) return nullptr;
    x->accept = 1;
    x->d = new StorageData;
    attr_args_process(x, short(argc), argv);
    return x;
}

void *storage_free(Storage *x) {
    if (!x->d) return nullptr;
    for (auto &[n, p] : x->d->presets)
        release_preset(p);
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
    g_storage_log.push_back(rec);
    if (n > 0 && patchers && names && names[0]) {
        Client c{patchers[0], serial(patchers[0]), names[0]};
        bool known = false;
        for (auto &k : x->d->clients)
            known = known || (k.patcher == c.patcher && k.name == c.name);
        if (!known) x->d->clients.push_back(c);
    }
    return x->accept == 1 ? x : nullptr;
}

void storage_store(Storage *x, orn_symbol *, long argc, orn_atom *argv) {
    long n = argc > 0 ? long(atom_getlong(argv)) : 0;
    Preset &p = x->d->presets[n];
    release_preset(p);
    for (size_t i = 0; i < x->d->clients.size(); ++i) {
        void *o = client_object(x->d->clients[i]);
        long count = 0;
        orn_atom *atoms = nullptr;
        if (!o || object_getvalueof(o, &count, &atoms) != ORN_ERR_NONE || count <= 0 || !atoms) {
            sysmem_freeptr(atoms);
            continue;
        }
        std::vector<orn_atom> v(atoms, atoms + count);
        sysmem_freeptr(atoms);
        // Keep copies of objects: the client may free its own at any time.
        for (auto &a : v)
            if (a.a_type == ORN_ATOM_OBJ && a.a_w.w_obj) {
                void *copy = object_clone(a.a_w.w_obj);
                if (copy)
                    atom_setobj(&a, copy);
                else
                    a = orn_atom{};
            }
        p.values.emplace_back(i, std::move(v));
    }
}

void storage_recall(Storage *x, orn_symbol *, long argc, orn_atom *argv) {
    long n = argc > 0 ? long(atom_getlong(argv)) : 0;
    auto it = x->d->presets.find(n);
    if (it == x->d->presets.end()) return;
    // Copy: a client's answer may store into this storage object again.
    std::vector<std::pair<size_t, std::vector<orn_atom>>> values = it->second.values;
    for (auto &[i, v] : values) {
        void *o = i < x->d->clients.size() ? client_object(x->d->clients[i]) : nullptr;
        if (!o) continue;
        eventcontext_begin(15, 1, 0, x);
        object_setvalueof(o, long(v.size()), v.data());
        eventcontext_end();
    }
}

} // namespace

void vexilstorage_class_init() {
    auto *cs = common_symbols_gettable();
    g_storage_log.clear();
    g_storage_class = class_new("vexilstorage", method_cast(storage_new), method_cast(storage_free),
                                sizeof(Storage), nullptr, ORN_ARG_GIMME, 0);
    class_obexoffset_set(g_storage_class, offsetof(Storage, obex));
    class_addmethod(g_storage_class, method_cast(storage_announce), "vexil_new", ORN_ARG_CODE, 0);
    class_addmethod(g_storage_class, method_cast(storage_store), "store", ORN_ARG_GIMME, 0);
    class_addmethod(g_storage_class, method_cast(storage_recall), "recall", ORN_ARG_GIMME, 0);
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
