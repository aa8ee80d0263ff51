// vexilstorage: where a client's hints lie (see vexilstorage.hpp, "hints").
#include "classes/vexilstorage.hpp"

#include "attributes/attributes.hpp"
#include "core/core.hpp"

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

void find_hints(const Member &m, void *o) {
    m.active = hint_read_of(o, g_hint_names.active);
    m.priority = hint_read_of(o, g_hint_names.priority);
    m.hints_of = o;
    m.hints_stamp = cache_epoch();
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
