// vexilstorage: where a client's hints lie (see vexilstorage.hpp, "hints").
#include "classes/vexilstorage.hpp"

#include "attributes/attributes.hpp"
#include "core/core.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orn::rt::storage {

HintNames g_hint_names{};

void hints_init() { g_hint_names = {gensym("default_active"), gensym("default_priority")}; }

// What object_attr_getlong reads: the attribute the look-up finds (the
// object's own before its class's); a class attribute of one element with the
// host's default getter is its field in the object's record, which the
// default getter reads as an integer for these types.
HintRead hint_read_of(void *o, orn_symbol *attr) {
    void *found = object_attr_get(o, attr);
    if (!found) return {HintRead::None, 0};
    const AttrRecord *r = as_attr(found);
    if (!r || !r->is_class || r->array || r->getter || r->offset < 0 ||
        r->offset > std::numeric_limits<int32_t>::max())
        return {};
    const orn_common_symbols &k = cs();
    auto at = int32_t(r->offset);
    if (r->type == k.s_char) return {HintRead::Char, at};
    if (r->type == k.s_int32) return {HintRead::Int32, at};
    if (r->type == k.s_long || r->type == k.s_int64) return {HintRead::Int64, at};
    return {};
}

namespace {

// The records a write into o reads apart from o's own, as Member keeps them.
struct Apart {
    const void *state = nullptr, *box = nullptr, *box_state = nullptr;
    const void *attrs[2] = {}, *attr_states[2] = {};
    uint32_t size = 0;
};
Apart apart_of(void *o) {
    Apart a;
    const ObjectState *s = state_of(o);
    if (!s) return a;
    a.state = s;
    const orn_class *c = static_cast<const orn_object *>(o)->o_class;
    a.size = c ? uint32_t(std::clamp<long>(c->size, 1, UINT32_MAX)) : 1;
    // The box may have gone since the state recorded it.
    if (s->held_box && still_live(s->held_box, s->held_box_serial)) {
        a.box = s->held_box;
        a.box_state = st(s->held_box);
    }
    // The dynamic attributes of a live object are live: their states need no look-up.
    for (size_t i = 0; i < 2 && i < s->dyn_index.size(); ++i) {
        a.attrs[i] = s->dyn_index[i];
        a.attr_states[i] = st(s->dyn_index[i]);
    }
    return a;
}

} // namespace

void find_hints(const Member &m, void *o) {
    m.active = hint_read_of(o, g_hint_names.active);
    m.priority = hint_read_of(o, g_hint_names.priority);
    Apart a = apart_of(o);
    m.state = a.state;
    m.box = a.box;
    m.box_state = a.box_state;
    for (size_t i = 0; i < 2; ++i) {
        m.attrs[i] = a.attrs[i];
        m.attr_states[i] = a.attr_states[i];
    }
    m.size = a.size;
    m.hints_of = o;
    m.hints_stamp = cache_epoch();
}

void check_apart(const Member &m) {
    Apart a = apart_of(const_cast<void *>(m.hints_of));
    auto differ = [](const char *what, const void *kept, const void *now) {
        if (kept != now)
            cache_check_failed("storage read-ahead", "%s: kept %p, the object's records give %p", what, kept,
                               now);
    };
    differ("the state", m.state, a.state);
    differ("the box", m.box, a.box);
    differ("the box's state", m.box_state, a.box_state);
    for (size_t i = 0; i < 2; ++i) {
        differ("an attribute", m.attrs[i], a.attrs[i]);
        differ("an attribute's state", m.attr_states[i], a.attr_states[i]);
    }
    if (m.size != a.size)
        cache_check_failed("storage read-ahead", "the record's size: kept %u, the object's class gives %u",
                           unsigned(m.size), unsigned(a.size));
}

void check_hint(void *o, orn_symbol *attr, const HintRead &h, orn_long fallback, orn_long read) {
    HintRead now = hint_read_of(o, attr);
    const char *name = attr ? attr->s_name : "(none)";
    if (!(now == h))
        cache_check_failed("storage hints", "%p, %s: kept as read %d at %d, the look-up gives %d at %d", o,
                           name, int(h.how), int(h.offset), int(now.how), int(now.offset));
    orn_long want = object_attr_get(o, attr) ? object_attr_getlong(o, attr) : fallback;
    if (read != want)
        cache_check_failed("storage hints", "%p, %s: read %lld where the attribute holds %lld", o, name,
                           static_cast<long long>(read), static_cast<long long>(want));
}

} // namespace orn::rt::storage
