// Attributes of an object: dynamic attributes, look-up by name, reading and
// writing by name, the disabled marks.
#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "notify/plans.hpp"
#include "objects/objects.hpp"
#include "symbols/symbols.hpp"

#include <algorithm>

namespace orn::rt {
namespace {

// Reads an attribute object's value into a new array.
orn_err read_attr(void *x, void *attr, long *argc, orn_atom **argv) {
    AttrRecord *r = as_attr(attr);
    if (!r) return ORN_ERR_INVALID_PTR;
    *argc = 0;
    *argv = nullptr;
    return attr_read(x, r, argc, argv);
}

// The first atom of an attribute's value, or an empty atom. The getter fills
// the caller's one atom, so nothing is allocated; a getter that hands out an
// array of its own anyway has it freed here.
orn_atom first_atom_of(void *x, AttrRecord *r) {
    orn_atom a{};
    if (!r) return a;
    orn_atom buf{};
    long n = 1;
    orn_atom *v = &buf;
    if (attr_read(x, r, &n, &v) == ORN_ERR_NONE && n > 0 && v) a = v[0];
    if (v != &buf) sysmem_freeptr(v);
    return a;
}
orn_atom first_atom(void *x, orn_symbol *name) { return first_atom_of(x, as_attr(object_attr_get(x, name))); }

// object_attr_getlong through the getter protocol.
__attribute__((noinline)) orn_long long_of_first_atom(void *x, AttrRecord *r) {
    orn_atom a = first_atom_of(x, r);
    if (a.a_type == ORN_ATOM_LONG) return a.a_w.w_long; // most are; the rest convert
    return atom_getlong(&a);
}

// The getters that have a reader of one integer (attr_add_long_reader), the
// first ones filled.
struct LongReader {
    orn_method getter;
    orn_long (*read)(void *x);
};
constexpr size_t kLongReaders = 4;
LongReader g_long_readers[kLongReaders];

inline orn_long (*long_reader(orn_method getter))(void *) {
    for (const LongReader &e : g_long_readers) {
        if (!e.getter) break;
        if (e.getter == getter) return e.read;
    }
    return nullptr;
}

// Recent answers of object_attr_get: a message asks the same object for the
// same few attributes several times over. An entry holds while the cache
// epoch is what it was when the entry was made (its stamp): no attribute was
// added or removed anywhere and no object was freed since, so it never names
// a removed attribute or a freed object. With the attribute comes the reader
// of one integer of its getter, if it has one (a getter put in place of
// another moves the epoch on too), and what a write by name needs besides:
// the attribute's state and the object that announces the write
// (attr_announcer), which hold for the epoch as the attribute does. An entry
// fills one line, found by a shift.
struct alignas(64) LookupEntry {
    const void *object;
    const orn_symbol *name;
    void *attr;
    uint64_t stamp;
    orn_long (*read)(void *x);
    ObjectState *attr_state;
    orn_object *announcer;
};
constexpr size_t kLookupSlots = 64;
LookupEntry g_lookups[kLookupSlots];

inline LookupEntry &lookup_slot(const void *x, const orn_symbol *name) {
    auto a = reinterpret_cast<uintptr_t>(x), b = reinterpret_cast<uintptr_t>(name);
    return g_lookups[((a >> 4) ^ (a >> 10) ^ (b >> 3)) & (kLookupSlots - 1)];
}

// The look-up itself, from the indices: x's own attributes, then its
// class's. Nothing is found for what is not a live object (the entry is
// empty), as an object made later at that address changes no stamp.
LookupEntry look_up(void *x, orn_symbol *attrname, uint64_t stamp) {
    ObjectState *s = state_of(x);
    if (!s) return {};
    orn_object *attr = s->dyn_index.get(attrname);
    if (!attr)
        if (orn_class *c = static_cast<orn_object *>(x)->o_class) attr = c->attrs.get(attrname);
    AttrRecord *r = as_attr(attr);
    ObjectState *as = r ? state_of(r) : nullptr;
    return {x,
            attrname,
            attr,
            stamp,
            r && r->getter ? long_reader(r->getter) : nullptr,
            as,
            as ? attr_announcer(x, attr, *r, *as) : nullptr};
}

// A look-up whose answer is kept in slot e.
__attribute__((noinline)) const LookupEntry &attr_lookup(void *x, orn_symbol *attrname, LookupEntry &e,
                                                         uint64_t stamp) {
    e = look_up(x, attrname, stamp);
    return e;
}

// The check build: a kept answer against the look-up made again.
__attribute__((noinline)) void check_lookup(const LookupEntry &e, void *x, orn_symbol *attrname) {
    LookupEntry now = look_up(x, attrname, e.stamp);
    const char *name = attrname ? attrname->s_name : "(none)";
    if (now.object != x)
        cache_check_failed("attribute look-up", "%p, %s: kept for an object no longer live", x, name);
    if (now.attr != e.attr)
        cache_check_failed("attribute look-up", "%p, %s: kept %p, the indices give %p", x, name, e.attr,
                           now.attr);
    if (now.read != e.read)
        cache_check_failed("attribute look-up",
                           "%p, %s: kept another reader of one integer than its getter has", x, name);
    if (now.attr_state != e.attr_state || now.announcer != e.announcer)
        cache_check_failed("attribute look-up", "%p, %s: kept another state or announcer than %p has now", x,
                           name, e.attr);
}

// Whether slot e holds x's attribute of that name now.
inline bool holds(const LookupEntry &e, void *x, orn_symbol *attrname) {
    // Entries are made for live objects alone (a look-up for anything else
    // leaves one of stamp 0, which no epoch is): none matches a null x.
    if (e.object != x || e.name != attrname || e.stamp != cache_epoch()) return false;
    if constexpr (kCheckCaches) check_lookup(e, x, attrname);
    return true;
}

// The slot of the cache that holds x's attribute of that name, looked up
// first if it does not; an empty slot when x is not a live object.
inline const LookupEntry &lookup_entry(void *x, orn_symbol *attrname) {
    LookupEntry &e = lookup_slot(x, attrname);
    if (holds(e, x, attrname)) return e;
    return attr_lookup(x, attrname, e, cache_epoch());
}

} // namespace

bool attr_add_long_reader(orn_method getter, orn_long (*reader)(void *x)) {
    for (LongReader &e : g_long_readers) {
        if (e.getter == getter) return e.read == reader;
        if (!e.getter) {
            e = {getter, reader};
            note_cache_change(); // recent look-ups know no reader for it
            return true;
        }
    }
    return false;
}

void attributes_drop_object(orn_object *x) {
    ObjectState *s = st(x);
    for (orn_object *a : disown_all(*s))
        freeobject(a);
    leave_owner(*s, x);
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_err object_addattr(void *x, void *attr) {
    ObjectState *s = state_of(x);
    AttrRecord *r = as_attr(attr);
    ObjectState *as = state_of(attr);
    if (!api_check(s && r && as, "object_addattr", "not a live object or attribute"))
        return ORN_ERR_INVALID_PTR;
    if (!api_check(!r->is_class && !as->owned, "object_addattr",
                   "attribute belongs to something else already"))
        return ORN_ERR_GENERIC;
    if (!api_check(x != attr, "object_addattr", "attribute added to itself")) return ORN_ERR_GENERIC;
    if (s->dyn_index.contains(r->name)) return ORN_ERR_DUPLICATE;
    own_attr(*s, static_cast<orn_object *>(x), *as, &r->ob, r->name);
    as->owned = true;
    return ORN_ERR_NONE;
}

ORN_API orn_err object_deleteattr(void *x, orn_symbol *attrname) {
    ObjectState *s = state_of(x);
    if (!s) return ORN_ERR_INVALID_PTR;
    orn_object *a = disown_attr(*s, attrname);
    if (!a) return ORN_ERR_GENERIC;
    freeobject(a);
    return ORN_ERR_NONE;
}

ORN_API void *object_attr_get(void *x, orn_symbol *attrname) { return lookup_entry(x, attrname).attr; }

ORN_API orn_err object_attr_getnames(void *x, long *argc, orn_symbol ***names) {
    if (!argc || !names) return ORN_ERR_INVALID_PTR;
    *argc = 0;
    *names = nullptr;
    ObjectState *s = state_of(x);
    if (!s) return ORN_ERR_INVALID_PTR;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    long n = static_cast<long>(c->attrs.size() + s->dyn_index.size());
    if (n == 0) return ORN_ERR_NONE;
    auto *out = static_cast<orn_symbol **>(sysmem_newptr(n * static_cast<long>(sizeof(orn_symbol *))));
    if (!out) return ORN_ERR_OUT_OF_MEM;
    long i = 0;
    for (orn_object *a : c->attrs)
        out[i++] = as_attr(a)->name;
    for (orn_object *a : s->dyn_index)
        out[i++] = as_attr(a)->name;
    *argc = n;
    *names = out;
    return ORN_ERR_NONE;
}

ORN_API orn_err object_attr_getvalueof(void *x, orn_symbol *attrname, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_INVALID_PTR;
    *argc = 0;
    *argv = nullptr;
    void *attr = object_attr_get(x, attrname);
    if (!attr) return ORN_ERR_GENERIC;
    return read_attr(x, attr, argc, argv);
}

namespace {

// object_attr_setvalueof with the answer of its look-up.
inline orn_err set_found(void *x, const LookupEntry &e, long argc, orn_atom *argv) {
    if (!e.attr) return ORN_ERR_GENERIC;
    // An attribute that is no live object of the host's takes the whole way.
    if (!e.attr_state) return attr_write(x, e.attr, argc, argv, WriteOrigin::Code);
    return attr_write_known(x, static_cast<AttrRecord *>(e.attr), *e.attr_state, e.announcer, argc, argv);
}

// object_attr_setvalueof whose look-up is not kept: out of line, so that a
// write whose look-up is kept saves no registers for the look-up.
__attribute__((noinline)) orn_err set_looked_up(void *x, orn_symbol *attrname, long argc, orn_atom *argv) {
    return set_found(x, lookup_entry(x, attrname), argc, argv);
}

} // namespace

ORN_API orn_err object_attr_setvalueof(void *x, orn_symbol *attrname, long argc, orn_atom *argv) {
    const LookupEntry &e = lookup_slot(x, attrname);
    if (!holds(e, x, attrname)) return set_looked_up(x, attrname, argc, argv);
    return set_found(x, e, argc, argv);
}

namespace {

// The value of r as its "get" gives it, when that is its own atoms: a
// dynamic attribute with the host's getter, whose class's "get" is the host's.
inline void hand_stored(AttrRecord *r, orn_alone_write *answer) {
    if (r->getter || r->ob.o_class != g_stock_attr_classes[1]) return;
    if constexpr (kCheckCaches) check_stock_method(r->ob.o_class, cs_made().s_get);
    answer->stored = r->value.data();
    answer->stored_count = long(r->value.size());
}

// object_attr_setvalueof_alone with the answer of its look-up. The value is
// handed out only when the delivery was left out: then nothing ran since the
// setter, which could change the attribute's routines or its class's.
inline orn_err set_found_alone(void *x, const LookupEntry &e, long argc, orn_atom *argv, void *sender,
                               orn_method routine, orn_alone_write *answer) {
    if (!e.attr) return ORN_ERR_GENERIC;
    if (!e.attr_state) return attr_write(x, e.attr, argc, argv, WriteOrigin::Code);
    auto *r = static_cast<AttrRecord *>(e.attr);
    // Nothing but the host's checks runs before the setter, so this is
    // what "set_default" answers when the setter asks.
    if (r->ob.o_class == g_stock_attr_classes[1]) answer->set_default = &attr_default_set;
    orn_object *announcer = e.announcer;
    return attr_write_known(x, r, *e.attr_state, argc, argv, [=] {
        if (!notify_unless_only(announcer, cs_made().s_attr_modified, r, x, sender, routine)) return;
        answer->withheld = 1;
        hand_stored(r, answer);
    });
}

__attribute__((noinline)) orn_err set_looked_up_alone(void *x, orn_symbol *attrname, long argc,
                                                      orn_atom *argv, void *sender, orn_method routine,
                                                      orn_alone_write *answer) {
    return set_found_alone(x, lookup_entry(x, attrname), argc, argv, sender, routine, answer);
}

} // namespace

ORN_API orn_err object_attr_setvalueof_alone(void *x, orn_symbol *attrname, long argc, orn_atom *argv,
                                             void *sender, orn_method routine, orn_alone_write *answer) {
    *answer = orn_alone_write{0, 0, nullptr, nullptr};
    const LookupEntry &e = lookup_slot(x, attrname);
    if (!holds(e, x, attrname)) return set_looked_up_alone(x, attrname, argc, argv, sender, routine, answer);
    return set_found_alone(x, e, argc, argv, sender, routine, answer);
}

ORN_API orn_long object_attr_getlong(void *x, orn_symbol *attrname) {
    const LookupEntry &e = lookup_entry(x, attrname);
    if (e.read) return e.read(x);
    return long_of_first_atom(x, as_attr(e.attr));
}

ORN_API orn_err object_attr_setlong(void *x, orn_symbol *attrname, orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    return object_attr_setvalueof(x, attrname, 1, &a);
}

ORN_API orn_float object_attr_getfloat(void *x, orn_symbol *attrname) {
    orn_atom a = first_atom(x, attrname);
    return atom_getfloat(&a);
}

ORN_API orn_symbol *object_attr_getsym(void *x, orn_symbol *attrname) {
    orn_atom a = first_atom(x, attrname);
    return atom_getsym(&a);
}

ORN_API orn_err object_attr_setsym(void *x, orn_symbol *attrname, orn_symbol *s) {
    orn_atom a{};
    atom_setsym(&a, s);
    return object_attr_setvalueof(x, attrname, 1, &a);
}

ORN_API orn_err object_attr_setdisabled(void *x, orn_symbol *attrname, long way) {
    ObjectState *s = state_of(x);
    if (!s || !attrname) return ORN_ERR_INVALID_PTR;
    auto &d = s->rest_to_change().disabled;
    auto it = std::find(d.begin(), d.end(), attrname);
    if (way && it == d.end()) d.push_back(attrname);
    if (!way && it != d.end()) d.erase(it);
    return ORN_ERR_NONE;
}

ORN_API long object_attr_getdisabled(void *x, orn_symbol *attrname) {
    ObjectState *s = state_of(x);
    if (!s) return 0;
    const auto &d = s->rest().disabled;
    return std::find(d.begin(), d.end(), attrname) != d.end();
}

ORN_API long attr_args_offset(short argc, const orn_atom *argv) {
    if (argc <= 0 || !argv) return 0;
    for (short i = 0; i < argc; ++i)
        if (argv[i].a_type == ORN_ATOM_SYM && argv[i].a_w.w_sym->s_name[0] == '@') return i;
    return argc;
}

ORN_API void attr_args_process(void *x, short argc, const orn_atom *argv) {
    if (!live(x) || argc <= 0 || !argv) return;
    auto is_name = [&](short i) {
        return argv[i].a_type == ORN_ATOM_SYM && argv[i].a_w.w_sym->s_name[0] == '@';
    };
    short i = static_cast<short>(attr_args_offset(argc, argv));
    while (i < argc) {
        orn_symbol *name = gensym(argv[i].a_w.w_sym->s_name + 1);
        short j = static_cast<short>(i + 1);
        while (j < argc && !is_name(j))
            ++j;
        void *attr = object_attr_get(x, name);
        if (attr)
            attr_write(x, attr, j - i - 1, const_cast<orn_atom *>(argv + i + 1), WriteOrigin::User);
        else
            object_error(x, "no attribute %s", name->s_name);
        i = j;
    }
}

} // extern "C"
