// Attribute objects: class attributes (class "attr_offset", stored in the
// owner's record) and dynamic attributes (class "attribute", holding their
// own value). Both are objects, so they can carry attributes of their own:
// attribute-attributes (label, style, ...) are dynamic attributes of a class
// attribute object.
#pragma once

#include "atoms/memory.hpp"
#include "core/core.hpp"
#include "core/internal.hpp"
#include "symbols/symbols.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace orn::rt {

// A dynamic attribute's value: most are one atom, which lies in the record
// itself (a write then reads no other line); a longer one lies in a record
// of the pool, named where the one atom would lie. A value of at most one
// atom is always the record's own. Read like a vector. Under
// AddressSanitizer every value but an empty one lies in a block of its own,
// so that a write past its end is caught.
class AttrValue {
  public:
    AttrValue() = default;
    AttrValue(const AttrValue &) = delete;
    AttrValue &operator=(const AttrValue &) = delete;
    ~AttrValue() { release(); }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    orn_atom *data() { return n_ > kOwn ? u_.more : &u_.one; }
    const orn_atom *data() const { return n_ > kOwn ? u_.more : &u_.one; }
    const orn_atom &front() const { return *data(); }
    orn_atom *begin() { return data(); }
    orn_atom *end() { return data() + n_; }
    const orn_atom *begin() const { return data(); }
    const orn_atom *end() const { return data() + n_; }
    // The atoms first .. last (which may lie in this value) in place of these.
    void assign(const orn_atom *first, const orn_atom *last) {
        size_t n = size_t(last - first);
        if (n <= kOwn) {
            orn_atom one = n ? *first : orn_atom{};
            release();
            u_.one = one;
        } else if (n_ > kOwn && n <= cap_) {
            std::memmove(u_.more, first, n * sizeof(orn_atom));
        } else {
            auto *p = static_cast<orn_atom *>(record_take(n * sizeof(orn_atom)));
            if (!p) throw std::bad_alloc();
            copy_atoms(p, first, long(n));
            release();
            u_.more = p;
            cap_ = uint32_t(n);
        }
        n_ = uint32_t(n);
    }

  private:
    // Back to the record's own atom (of none).
    void release() {
        if (n_ > kOwn) record_give(u_.more, cap_ * sizeof(orn_atom));
        n_ = 0;
        cap_ = 0;
        u_.one = {};
    }
    static constexpr uint32_t kOwn = kRecordsPooled ? 1 : 0; // atoms the record holds itself
    uint32_t n_ = 0;
    uint32_t cap_ = 0; // the pool's record's room, while n_ > kOwn
    union {
        orn_atom one;
        orn_atom *more;
    } u_ = {};
};

struct AttrRecord {
    // What a write reads lies in the first two lines (the record starts on
    // one): the first the routines and flags, the second the value and the
    // clip filter's bounds.
    orn_object ob;
    orn_symbol *name = nullptr;
    orn_symbol *type = nullptr;
    long flags = 0;
    Watched<orn_method> getter; // none: the host's default
    orn_method setter = nullptr;
    // Class attributes: where the field lies in the owner's record.
    bool is_class = false;
    bool array = false;
    // Clip filter.
    bool clip = false;
    bool usemin = false, usemax = false;
    // Dynamic attributes: the value.
    AttrValue value;
    double min = 0, max = 0;
    long offset = 0;
    long size = 1;        // most elements of an array
    long offsetcount = 0; // offset of the count field; 0: the accessors keep it
};

// Gives the attributes read by getter a reader of their value as one integer,
// which answers exactly as the getter's first atom would. object_attr_getlong
// calls it instead of the getter, for as long as an attribute has that getter.
// A few getters can have one; false when there is no room left.
ORN_API bool attr_add_long_reader(orn_method getter, orn_long (*reader)(void *x));

// The two attribute classes carry this tag in their free slot, so that
// telling an attribute object takes one comparison.
extern const char g_attr_class_tag;

// The attribute record of an attribute object, or none.
inline AttrRecord *as_attr(void *a) {
    if (!a) return nullptr;
    orn_class *c = static_cast<orn_object *>(a)->o_class;
    if (!c || c->user != &g_attr_class_tag) return nullptr; // only the host's attribute classes carry it
    return static_cast<AttrRecord *>(a);
}

// A method was added to attribute class c: its calls use its table from now on.
void attr_class_method_added(orn_class *c);

// Makes an attribute object of the given host class.
AttrRecord *attr_make(bool is_class, const char *name, orn_symbol *type, long flags, orn_method getter,
                      orn_method setter);

// An atom converted to an attribute type (integers, floats rounded to the
// width of float32, symbols; "atom" keeps it as it is).
orn_atom attr_convert(orn_symbol *type, const orn_atom &in);

// The default accessors.
orn_err attr_default_get(void *x, void *attr, long *argc, orn_atom **argv);
orn_err attr_default_set(void *x, void *attr, long argc, orn_atom *argv);
// Reads r's value for x by the getter protocol, through its getter or the default one.
orn_err attr_read_any(void *x, AttrRecord *r, long *argc, orn_atom **argv);
// attr_read_any, with the most common read inline: a dynamic attribute with
// the host's getter and a value of one atom, read into the caller's array.
inline orn_err attr_read(void *x, AttrRecord *r, long *argc, orn_atom **argv) {
    if (!r->getter && !r->is_class && r->value.size() == 1 && argc && argv && *argv && *argc > 0) {
        **argv = r->value.front();
        *argc = 1;
        return ORN_ERR_NONE;
    }
    return attr_read_any(x, r, argc, argv);
}

// The object whose notification announces a write of r (attribute object
// attr, state s) into x. A class attribute: x. A dynamic attribute: the
// attribute object itself (reaching its owner's clients too), except that an
// attribute of an attribute object is announced by that attribute object, so
// that the owner's clients learn which of their attributes' attributes
// changed. The same for as long as the cache epoch is unchanged: the owner
// of a dynamic attribute changes only with its owner's index.
inline orn_object *attr_announcer(void *x, orn_object *attr, const AttrRecord &r, const ObjectState &s) {
    if (r.is_class) return static_cast<orn_object *>(x);
    orn_object *owner = s.attr_owner;
    return owner && as_attr(owner) ? owner : attr;
}

// The announcement after a setter that freed something: sent as
// attr_announcer gives it when attr is still the object of that serial.
void attr_announce_after_frees(void *x, orn_object *attr, uint64_t serial);

// The setter of r (the host's default when it has none).
inline orn_err (*attr_setter(const AttrRecord &r))(void *, void *, long, orn_atom *) {
    using Setter = orn_err (*)(void *, void *, long, orn_atom *);
    return r.setter ? fn_cast<Setter>(r.setter) : attr_default_set;
}

// attr_write by code (WriteOrigin::Code) of r, an attribute of x found by its
// name (a class attribute, or one x owns), whose state is known: the checks
// that pass for nearly every write inline, the rest by attr_write. The
// announcement is announce(), called after the setter unless the setter freed
// something; such an attribute keeps its announcer while nothing is freed (an
// owned attribute leaves its owner only when it or the owner is freed), so
// the caller takes it before the setter runs; a setter that freed something
// has the announcement worked out again, as a write by attr_write has.
template <typename Announce>
inline orn_err attr_write_known(void *x, AttrRecord *r, const ObjectState &s, long argc, orn_atom *argv,
                                Announce &&announce) {
    constexpr long opaque = ORN_ATTR_SET_OPAQUE | ORN_ATTR_SET_OPAQUE_USER;
    bool whole_way =
        argc < 0 || (argc != 0 && !argv) || r->clip || ((r->flags & opaque) == opaque && !r->setter);
    if (__builtin_expect(whole_way, 0)) return attr_write(x, r, argc, argv, WriteOrigin::Code);
    uint64_t serial = s.serial, frees = untracked_count();
    orn_err e = attr_setter(*r)(x, r, argc, argv);
    if (__builtin_expect(untracked_count() == frees, 1))
        announce();
    else
        attr_announce_after_frees(x, &r->ob, serial);
    return e;
}

// attr_write_known announced by object_notify from announcer.
inline orn_err attr_write_known(void *x, AttrRecord *r, const ObjectState &s, orn_object *announcer,
                                long argc, orn_atom *argv) {
    return attr_write_known(x, r, s, argc, argv,
                            [announcer, r] { object_notify(announcer, cs_made().s_attr_modified, r); });
}

// The "get" method of attribute record r, its arguments as the method receives them.
inline void *attr_get_call(AttrRecord *r, void *x, void *argc, void *argv) {
    orn_err e = ORN_ERR_INVALID_PTR;
    if (argc && argv) e = attr_read(x, r, static_cast<long *>(argc), static_cast<orn_atom **>(argv));
    return reinterpret_cast<void *>(static_cast<intptr_t>(e));
}

// The "get" and "set" methods of attribute objects.
void *attr_method_get(void *a, void *x, void *argc, void *argv);
void *attr_method_set(void *a, void *x, void *argc, void *argv);

// The two attribute classes while their methods are still the built-in ones
// (index 0: class attributes, 1: dynamic ones). A method added to such a
// class later takes it off, and its calls go through its method table again.
extern orn_class *g_stock_attr_classes[2];

// The check build: the class's method for s is the built-in one.
void check_stock_method(const orn_class *c, orn_symbol *s);

// The built-in code-9 methods of an attribute object ("gettype", "getname",
// "get", "set", "set_default"), called without the method-table search.
// *handled is true, and the method's result returned, when s names one of
// them, argc is its count of arguments and the class's methods are still the
// built-in ones; otherwise false (the caller dispatches as for any object).
inline void *attr_call_builtin(AttrRecord *r, orn_symbol *s, long argc, void **argv, bool *handled) {
    *handled = false;
    orn_class *c = r->ob.o_class;
    if (c != g_stock_attr_classes[0] && c != g_stock_attr_classes[1]) return nullptr;
    const orn_common_symbols &k = cs_made();
    // A built-in method is about to answer for the class's own.
    auto stock = [c, s, handled] {
        *handled = true;
        if constexpr (kCheckCaches) check_stock_method(c, s);
    };
    if (argc == 0) {
        if (s == hs_made().set_default) {
            stock();
            return reinterpret_cast<void *>(&attr_default_set);
        }
        if (s == k.s_gettype) {
            stock();
            return r->type;
        }
        if (s == k.s_getname) {
            stock();
            return r->name;
        }
        return nullptr;
    }
    if (argc == 3) {
        if (s == k.s_get) {
            stock();
            return attr_get_call(r, argv[0], argv[1], argv[2]);
        }
        if (s == k.s_set) {
            stock();
            return attr_method_set(r, argv[0], argv[1], argv[2]);
        }
    }
    return nullptr;
}

} // namespace orn::rt
