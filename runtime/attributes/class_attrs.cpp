// Class attributes, their attribute-attributes, sticky attribute-attributes
// and the clip filter.
#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <orn/runtime.h>

#include <cstdarg>

namespace orn::rt {
namespace {

// Gives attr an attribute-attribute: a dynamic attribute of that name and
// type holding the atoms, in place of an earlier one.
orn_err set_attrattr(void *attr, orn_symbol *name, orn_symbol *type, long flags, long argc,
                     const orn_atom *argv) {
    AttrRecord *aa = attr_make(false, name->s_name, type, flags, nullptr, nullptr);
    if (!aa) return ORN_ERR_OUT_OF_MEM;
    // The atoms go in before aa belongs to attr, so there is no object to pass and the first
    // argument is null.
    attr_default_set(nullptr, aa, argc, const_cast<orn_atom *>(argv));
    // object_addattr answers ORN_ERR_DUPLICATE for a name attr already holds itself, so the
    // earlier one has to go first. The look-up may also find an attribute of attr's class; that
    // one stays, and the new one hides it, since look-ups try an object's own attributes first.
    if (object_attr_get(attr, name)) object_deleteattr(attr, name);
    orn_err e = object_addattr(attr, aa);
    // Ownership passes to attr only on success; a refused record is still ours to free.
    if (e != ORN_ERR_NONE) freeobject(aa);
    return e;
}

// A copy of a sticky attribute-attribute onto a new attribute.
void apply_sticky(void *attr, const Sticky &s) {
    AttrRecord *src = as_attr(s.attr);
    if (!src) return;
    // The copy is named after the sticky entry, not after the attribute it is copied from. Its
    // error, if there is one, is dropped, so class_addattr succeeds regardless.
    set_attrattr(attr, s.name, src->type, src->flags, static_cast<long>(src->value.size()),
                 src->value.data());
}

// Null arguments are reported through api_check and an unknown attribute through error; both
// messages carry the public function's name from call. Callers need only test for null and add no
// message of their own.
void *class_attr_by_name(orn_class *c, const char *name, const char *call) {
    if (!api_check(c && name, call, "null class or name")) return nullptr;
    orn_object *found = c->attrs.get(gensym(name));
    if (!found) error("%s: class %s has no attribute %s", call, c->name->s_name, name);
    return found;
}

} // namespace
} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *attr_offset_new(const char *name, orn_symbol *type, long flags, orn_method getter,
                              orn_method setter, long offset) {
    if (!api_check(offset >= 0, "attr_offset_new", "negative offset")) return nullptr;
    AttrRecord *r = attr_make(true, name, type, flags, getter, setter);
    if (r) r->offset = offset;
    return r;
}

ORN_API void *attr_offset_array_new(const char *name, orn_symbol *type, long size, long flags,
                                    orn_method getter, orn_method setter, long offsetcount, long offset) {
    if (!api_check(offset >= 0 && offsetcount >= 0 && size >= 0, "attr_offset_array_new",
                   "negative offset or size"))
        return nullptr;
    AttrRecord *r = attr_make(true, name, type, flags, getter, setter);
    if (!r) return nullptr;
    r->array = true;
    r->size = size;
    r->offsetcount = offsetcount;
    r->offset = offset;
    return r;
}

ORN_API void *attribute_new(const char *name, orn_symbol *type, long flags, orn_method getter,
                            orn_method setter) {
    // False makes a dynamic attribute, where the offset constructors pass true.
    return attr_make(false, name, type, flags, getter, setter);
}

// Each letter of fmt takes one argument: s an orn_symbol *, l a long, f a double. "lf" with 3L and
// 0.5 gives two atoms. A plain int for l is not enough, as va_arg reads a long. A null fmt counts
// as empty.
ORN_API void *attribute_new_format(const char *name, orn_symbol *type, long flags, const char *fmt, ...) {
    AttrRecord *r = attr_make(false, name, type, flags, nullptr, nullptr);
    if (!r) return nullptr;
    std::vector<orn_atom> atoms;
    va_list ap;
    va_start(ap, fmt);
    for (const char *f = fmt ? fmt : ""; *f; ++f) {
        orn_atom a{};
        if (*f == 's')
            atom_setsym(&a, va_arg(ap, orn_symbol *));
        else if (*f == 'l')
            atom_setlong(&a, va_arg(ap, long));
        else if (*f == 'f')
            atom_setfloat(&a, va_arg(ap, double));
        else {
            error("attribute_new_format: unknown format '%c'", *f);
            // Leaves the loop, since without a known type the arguments after this one can't be
            // read. The atoms gathered so far become the value: "lxf" keeps just the first.
            break;
        }
        atoms.push_back(a);
    }
    va_end(ap);
    attr_default_set(nullptr, r, static_cast<long>(atoms.size()), atoms.data());
    return r;
}

ORN_API orn_err class_addattr(orn_class *c, void *attr) {
    if (!api_check(c != nullptr, "class_addattr", "null class")) return ORN_ERR_INVALID_PTR;
    AttrRecord *r = as_attr(attr);
    if (!api_check(r != nullptr && live(attr), "class_addattr", "not an attribute object"))
        return ORN_ERR_INVALID_PTR;
    // From here on object_addattr refuses this attribute, so it can't come to belong to an object
    // as well.
    st(attr)->owned = true;
    // A second attribute of the same name takes the place of the first.
    if (orn_object *old = c->attrs.get(r->name)) freeobject(old);
    c->attrs.put(r->name, &r->ob);
    // Only the stickies set by now are copied; class_sticky does not reach back to attributes
    // added before it.
    for (const Sticky &s : c->sticky)
        apply_sticky(attr, s);
    return ORN_ERR_NONE;
}

ORN_API void *class_attr_get(orn_class *c, orn_symbol *attrname) {
    if (!c) return nullptr;
    return c->attrs.get(attrname);
}

ORN_API orn_err class_attr_addattr_atoms(orn_class *c, const char *attrname, const char *attrattr,
                                         orn_symbol *type, long flags, long argc, orn_atom *argv) {
    // argv may be null only when argc is 0.
    if (!api_check(argc >= 0 && (argc == 0 || argv), "class_attr_addattr_atoms", "bad count or atoms"))
        return ORN_ERR_GENERIC;
    void *attr = class_attr_by_name(c, attrname, "class_attr_addattr_atoms");
    if (!attr || !api_check(attrattr != nullptr, "class_attr_addattr_atoms", "null attribute-attribute"))
        return ORN_ERR_GENERIC;
    return set_attrattr(attr, gensym(attrattr), type, flags, argc, argv);
}

ORN_API orn_err class_attr_addattr_parse(orn_class *c, const char *attrname, const char *attrattr,
                                         orn_symbol *type, long flags, const char *text) {
    void *attr = class_attr_by_name(c, attrname, "class_attr_addattr_parse");
    if (!attr || !api_check(attrattr != nullptr, "class_attr_addattr_parse", "null attribute-attribute"))
        return ORN_ERR_GENERIC;
    std::vector<orn_atom> atoms;
    orn::TextFault fault;
    // Parsing comes before set_attrattr, so faulty text leaves an earlier attribute-attribute of
    // that name in place. Null text is read as empty.
    if (!orn::text_atoms(text ? text : "", orn::TextForm::Box, &atoms, &fault)) {
        api_check_failed("class_attr_addattr_parse", fault.why.c_str());
        return ORN_ERR_GENERIC;
    }
    return set_attrattr(attr, gensym(attrattr), type, flags, static_cast<long>(atoms.size()), atoms.data());
}

ORN_API orn_err class_attr_getattr(orn_class *c, orn_symbol *attrname, orn_symbol *attrattr, long *argc,
                                   orn_atom **argv) {
    // An unknown attribute ends the call quietly, with argc and argv untouched; once it is found,
    // object_attr_getvalueof resets both before it reads.
    void *attr = class_attr_get(c, attrname);
    if (!attr) return ORN_ERR_GENERIC;
    return object_attr_getvalueof(attr, attrattr, argc, argv);
}

ORN_API orn_err attr_addfilter_clip(void *attr, double min, double max, long usemin, long usemax) {
    AttrRecord *r = as_attr(attr);
    if (!api_check(r != nullptr, "attr_addfilter_clip", "not an attribute object"))
        return ORN_ERR_INVALID_PTR;
    // This only records the limits, for attr_clip to hand out; a second call replaces the first
    // one's.
    r->clip = true;
    r->min = min;
    r->max = max;
    r->usemin = usemin != 0;
    r->usemax = usemax != 0;
    return ORN_ERR_NONE;
}

ORN_API orn_err class_sticky(orn_class *c, orn_symbol *stickyname, orn_symbol *s, void *o) {
    if (!api_check(c && s, "class_sticky", "null class or name")) return ORN_ERR_INVALID_PTR;
    if (!api_check(stickyname == hs().sticky_attr, "class_sticky", "unknown sticky kind"))
        return ORN_ERR_GENERIC;
    if (!api_check(as_attr(o) != nullptr && live(o), "class_sticky", "not an attribute object"))
        return ORN_ERR_INVALID_PTR;
    // One entry per name: an earlier one is freed first. s is known not to be null here, which
    // matters because a null name would clear the whole list.
    class_sticky_clear(c, stickyname, s);
    st(o)->owned = true;
    c->sticky.push_back({s, static_cast<orn_object *>(o)});
    return ORN_ERR_NONE;
}

// A null s removes all the class's stickies, whatever stickyname is. Copies already made on
// attributes are records of their own and stay.
ORN_API orn_err class_sticky_clear(orn_class *c, orn_symbol *stickyname, orn_symbol *s) {
    if (!api_check(c != nullptr, "class_sticky_clear", "null class")) return ORN_ERR_INVALID_PTR;
    (void)stickyname;
    for (auto it = c->sticky.begin(); it != c->sticky.end();) {
        if (!s || it->name == s) {
            freeobject(it->attr);
            // erase gives the entry after the removed one, so the iterator advances only in the
            // other branch.
            it = c->sticky.erase(it);
        } else {
            ++it;
        }
    }
    return ORN_ERR_NONE;
}

} // extern "C"

namespace orn {

ORN_API bool attr_clip(void *attr, AttrClip *clip) {
    AttrRecord *r = as_attr(attr);
    // With both limits unused the answer is false even after attr_addfilter_clip, and *clip is
    // left unwritten.
    if (!r || !r->clip || (!r->usemin && !r->usemax)) return false;
    *clip = {r->usemin, r->usemax, r->min, r->max};
    return true;
}

} // namespace orn
