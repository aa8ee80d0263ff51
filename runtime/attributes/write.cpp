// Writing an attribute: flags, the clip filter, the setter, and the
// attribute-modified notification that every write sends.
#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <cmath>

namespace orn::rt {
namespace {

bool refused(const AttrRecord &r, WriteOrigin origin) {
    switch (origin) {
    case WriteOrigin::Message:
        return (r.flags & ORN_ATTR_SET_OPAQUE) != 0;
    case WriteOrigin::User:
        return (r.flags & ORN_ATTR_SET_OPAQUE_USER) != 0;
    case WriteOrigin::Code:
        // Opaque to messages and to the user and without a setter of its own:
        // nothing may write it by name.
        return (r.flags & ORN_ATTR_SET_OPAQUE) && (r.flags & ORN_ATTR_SET_OPAQUE_USER) && !r.setter;
    }
    return false;
}

orn_atom clipped(const AttrRecord &r, const orn_atom &a) {
    orn_atom out = a;
    if (a.a_type == ORN_ATOM_LONG) {
        if (r.usemin && static_cast<double>(a.a_w.w_long) < r.min)
            out.a_w.w_long = static_cast<orn_long>(std::ceil(r.min));
        if (r.usemax && static_cast<double>(a.a_w.w_long) > r.max)
            out.a_w.w_long = static_cast<orn_long>(std::floor(r.max));
    } else if (a.a_type == ORN_ATOM_FLOAT) {
        if (r.usemin && a.a_w.w_float < r.min) out.a_w.w_float = r.min;
        if (r.usemax && a.a_w.w_float > r.max) out.a_w.w_float = r.max;
    }
    return out;
}

// The write of the atoms, the caller's or the filter's copy: the setter, then
// the announcement, from the announcer the attribute has after the setter
// (one that no object owned may have been given to one). The setter may
// have freed the attribute (a setter that removes itself); while nothing was
// freed, it is there still, with the same state. An attribute that is no
// live object (none of the host's) announces nothing.
inline orn_err write_atoms(void *x, void *attr, AttrRecord &r, long argc, orn_atom *argv) {
    ObjectState *s = state_of(attr);
    uint64_t serial = s ? s->serial : 0, frees = untracked_count();
    orn_err e = attr_setter(r)(x, attr, argc, argv);
    if (untracked_count() != frees)
        attr_announce_after_frees(x, static_cast<orn_object *>(attr), serial);
    else if (s)
        object_notify(attr_announcer(x, &r.ob, r, *s), cs().s_attr_modified, attr);
    return e;
}

// The filter works on a copy: the atoms stay the caller's.
__attribute__((noinline)) orn_err write_clipped(void *x, void *attr, AttrRecord &r, long argc,
                                                orn_atom *argv) {
    std::vector<orn_atom> filtered(argv, argv + argc);
    for (auto &a : filtered)
        a = clipped(r, a);
    return write_atoms(x, attr, r, argc, filtered.data());
}

} // namespace

void attr_announce_after_frees(void *x, orn_object *attr, uint64_t serial) {
    if (!still_live(attr, serial)) return;
    ObjectState *s = state_of(attr);
    AttrRecord *r = as_attr(attr);
    if (s && r) object_notify(attr_announcer(x, attr, *r, *s), cs().s_attr_modified, attr);
}

orn_err attr_write(void *x, void *attr, long argc, orn_atom *argv, WriteOrigin origin) {
    AttrRecord *r = as_attr(attr);
    if (!r) return ORN_ERR_INVALID_PTR;
    if (!api_check(argc >= 0 && (argc == 0 || argv), "attribute write", "bad count or atoms"))
        return ORN_ERR_GENERIC;
    if (refused(*r, origin)) return ORN_ERR_GENERIC;
    if (r->clip) return write_clipped(x, attr, *r, argc, argv);
    return write_atoms(x, attr, *r, argc, argv);
}

} // namespace orn::rt
