// Attribute objects and their methods: gettype, getname, get, set,
// set_default and setmethod (all code 9, reached through object_method_imp).
#include "atoms/memory.hpp"
#include "attributes/attributes.hpp"
#include "classdef/classdef.hpp"
#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace orn::rt {
namespace {

using Getter = orn_err (*)(void *, void *, long *, orn_atom **);
using Setter = orn_err (*)(void *, void *, long, orn_atom *);

void *m_gettype(void *a) { return as_attr(a) ? as_attr(a)->type : nullptr; }
void *m_getname(void *a) { return as_attr(a) ? as_attr(a)->name : nullptr; }

} // namespace

void *attr_method_get(void *a, void *x, void *argc, void *argv) {
    AttrRecord *r = as_attr(a);
    if (!r) return reinterpret_cast<void *>(static_cast<intptr_t>(ORN_ERR_INVALID_PTR));
    return attr_get_call(r, x, argc, argv);
}

void *attr_method_set(void *a, void *x, void *argc, void *argv) {
    long n = static_cast<long>(reinterpret_cast<intptr_t>(argc));
    orn_err e = attr_write(x, a, n, static_cast<orn_atom *>(argv), WriteOrigin::Code);
    return reinterpret_cast<void *>(static_cast<intptr_t>(e));
}

orn_class *g_stock_attr_classes[2] = {};

namespace {

void *m_set_default(void *a) {
    if (!as_attr(a)) return nullptr;
    return reinterpret_cast<void *>(&attr_default_set);
}

void *m_setmethod(void *a, void *which, void *fn) {
    AttrRecord *r = as_attr(a);
    if (!r) return nullptr;
    const orn_common_symbols &k = cs();
    if (which == k.s_get) {
        r->getter.set(reinterpret_cast<orn_method>(fn)); // object_attr_get's answers name its reader
    } else if (which == k.s_set)
        r->setter = reinterpret_cast<orn_method>(fn);
    return nullptr;
}

void attr_free(void *a) { reinterpret_cast<AttrRecord *>(a)->~AttrRecord(); }

orn_class *build(const char *name, int stock) {
    orn_class *c = class_new(name, nullptr, orn_method_cast(&attr_free), sizeof(AttrRecord), nullptr, 0);
    const orn_common_symbols &k = cs();
    hs(); // both tables are filled before any attribute object is made (cs_made, hs_made)
    class_addmethod(c, orn_method_cast(&m_gettype), k.s_gettype->s_name, ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&m_getname), k.s_getname->s_name, ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&attr_method_get), k.s_get->s_name, ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&attr_method_set), k.s_set->s_name, ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&m_set_default), "set_default", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(&m_setmethod), "setmethod", ORN_ARG_CODE, 0);
    // Tagged last: the methods above are the class's own, not later additions.
    if (c) c->user = const_cast<char *>(&g_attr_class_tag);
    g_stock_attr_classes[stock] = c;
    return c;
}

} // namespace

void check_stock_method(const orn_class *c, orn_symbol *s) {
    const orn_common_symbols &k = cs();
    orn_method stock = s == k.s_gettype        ? orn_method_cast(&m_gettype)
                       : s == k.s_getname      ? orn_method_cast(&m_getname)
                       : s == k.s_get          ? orn_method_cast(&attr_method_get)
                       : s == k.s_set          ? orn_method_cast(&attr_method_set)
                       : s == hs().set_default ? orn_method_cast(&m_set_default)
                                               : nullptr;
    const Method *m = c->methods.get(s);
    if (!m || m->fn != stock)
        cache_check_failed("attribute methods", "class %s is taken for stock but its %s is another method",
                           c->name ? c->name->s_name : "?", s ? s->s_name : "?");
}

namespace {

orn_class *build_class_attr() { return build("attr_offset", 0); }
orn_class *build_dynamic_attr() { return build("attribute", 1); }

const bool builders_set = [] {
    set_host_class_builder(HostClass::ClassAttribute, build_class_attr);
    set_host_class_builder(HostClass::DynamicAttribute, build_dynamic_attr);
    return true;
}();

size_t element_size(orn_symbol *type) {
    const orn_common_symbols &k = cs();
    if (type == k.s_char) return 1;
    if (type == k.s_int32 || type == k.s_float32) return 4;
    if (type == k.s_long || type == k.s_int64 || type == k.s_float64) return 8;
    if (type == k.s_symbol) return sizeof(orn_symbol *);
    return sizeof(orn_atom);
}

// A field's bytes as a value of type T and back, for fields at any alignment.
template <typename T> T load(const char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void store(char *p, T v) { std::memcpy(p, &v, sizeof v); }

// Reads element i of a class attribute's field.
orn_atom read_field(const char *p, orn_symbol *type) {
    const orn_common_symbols &k = cs();
    orn_atom a{};
    if (type == k.s_char)
        atom_setlong(&a, *reinterpret_cast<const unsigned char *>(p));
    else if (type == k.s_long || type == k.s_int64)
        atom_setlong(&a, load<int64_t>(p));
    else if (type == k.s_int32)
        atom_setlong(&a, load<int32_t>(p));
    else if (type == k.s_float32)
        atom_setfloat(&a, load<float>(p));
    else if (type == k.s_float64)
        atom_setfloat(&a, load<double>(p));
    else if (type == k.s_symbol) {
        orn_symbol *v = load<orn_symbol *>(p);
        atom_setsym(&a, v ? v : k.s_empty);
    } else {
        a = load<orn_atom>(p);
    }
    return a;
}

void write_field(char *p, orn_symbol *type, const orn_atom &a) {
    const orn_common_symbols &k = cs();
    if (type == k.s_char)
        *reinterpret_cast<unsigned char *>(p) = static_cast<unsigned char>(atom_getlong(&a));
    else if (type == k.s_long || type == k.s_int64)
        store<int64_t>(p, atom_getlong(&a));
    else if (type == k.s_int32)
        store(p, static_cast<int32_t>(atom_getlong(&a)));
    else if (type == k.s_float32)
        store(p, static_cast<float>(atom_getfloat(&a)));
    else if (type == k.s_float64)
        store<double>(p, atom_getfloat(&a));
    else if (type == k.s_symbol)
        store(p, atom_getsym(&a));
    else
        store(p, a);
}

// Hands out n atoms in a new array, by the getter protocol for a caller that
// gave none.
__attribute__((noinline)) orn_err hand_out_new(const orn_atom *src, long n, long *argc, orn_atom **argv) {
    *argv = nullptr;
    *argc = 0;
    if (n == 0) return ORN_ERR_NONE;
    return hand_out_copy(src, n, argc, argv);
}

// Hands out n atoms by the getter protocol: a new array when the caller gave
// none, else the caller's array (at most its *argc atoms). Most callers give
// one, so that case is copied in place without a call.
inline orn_err hand_out(const orn_atom *src, long n, long *argc, orn_atom **argv) {
    if (*argc <= 0 || !*argv) return hand_out_new(src, n, argc, argv);
    if (n > *argc) n = *argc;
    copy_atoms(*argv, src, n);
    *argc = n;
    return ORN_ERR_NONE;
}

} // namespace

// An atom converted to an attribute type.
orn_atom attr_convert(orn_symbol *type, const orn_atom &in) {
    const orn_common_symbols &k = cs();
    if (type == k.s_atom) return in;
    orn_atom a{};
    if (type == k.s_char)
        atom_setlong(&a, static_cast<unsigned char>(atom_getlong(&in)));
    else if (type == k.s_int32)
        atom_setlong(&a, static_cast<int32_t>(atom_getlong(&in)));
    else if (type == k.s_long || type == k.s_int64)
        atom_setlong(&a, atom_getlong(&in));
    else if (type == k.s_float32)
        atom_setfloat(&a, static_cast<float>(atom_getfloat(&in)));
    else if (type == k.s_float64)
        atom_setfloat(&a, atom_getfloat(&in));
    else if (type == k.s_symbol)
        atom_setsym(&a, atom_getsym(&in));
    else
        a = in;
    return a;
}

const char g_attr_class_tag = 0;

void attr_class_method_added(orn_class *c) {
    for (orn_class *&stock : g_stock_attr_classes)
        if (stock == c) stock = nullptr;
}

AttrRecord *attr_make(bool is_class, const char *name, orn_symbol *type, long flags, orn_method getter,
                      orn_method setter) {
    if (!api_check(name != nullptr, is_class ? "attr_offset_new" : "attribute_new", "null name"))
        return nullptr;
    orn_class *c = host_class(is_class ? HostClass::ClassAttribute : HostClass::DynamicAttribute);
    void *mem = object_alloc(c);
    if (!mem) return nullptr;
    orn_object header = *static_cast<orn_object *>(mem);
    auto *r = new (mem) AttrRecord;
    r->ob = header;
    r->name = gensym(name);
    r->type = type ? type : cs().s_atom;
    r->flags = flags;
    r->getter.set(getter);
    r->setter = setter;
    r->is_class = is_class;
    return r;
}

namespace {

// The default getter of a class attribute: its field in x's record.
__attribute__((noinline)) orn_err read_class_attr(const void *x, const AttrRecord *r, long *argc,
                                                  orn_atom **argv) {
    if (!x) return ORN_ERR_INVALID_PTR;
    long n = 1;
    const char *base = static_cast<const char *>(x) + r->offset;
    if (r->array) {
        n = r->size;
        if (r->offsetcount) {
            long count;
            std::memcpy(&count, static_cast<const char *>(x) + r->offsetcount, sizeof count);
            n = count < 0 ? 0 : (count > r->size ? r->size : count);
        }
    }
    size_t es = element_size(r->type);
    // Most class attributes hold one value or a few: read on the stack.
    constexpr long kOnStack = 8;
    orn_atom few[kOnStack];
    std::vector<orn_atom> many;
    orn_atom *atoms = few;
    if (n > kOnStack) {
        many.resize(static_cast<size_t>(n));
        atoms = many.data();
    }
    for (long i = 0; i < n; ++i)
        atoms[i] = read_field(base + i * es, r->type);
    return hand_out(atoms, n, argc, argv);
}

} // namespace

namespace {

inline orn_err default_get(void *x, const AttrRecord *r, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_INVALID_PTR;
    if (!r->is_class) return hand_out(r->value.data(), static_cast<long>(r->value.size()), argc, argv);
    return read_class_attr(x, r, argc, argv);
}

} // namespace

orn_err attr_default_get(void *x, void *attr, long *argc, orn_atom **argv) {
    AttrRecord *r = as_attr(attr);
    if (!r) return ORN_ERR_INVALID_PTR;
    return default_get(x, r, argc, argv);
}

orn_err attr_read_any(void *x, AttrRecord *r, long *argc, orn_atom **argv) {
    if (r->getter) return fn_cast<Getter>(r->getter.get())(x, r, argc, argv);
    return default_get(x, r, argc, argv);
}

namespace {

// A dynamic attribute's value replaced by one of another length, or of a type
// that converts: out of line, so that the common store of a value of the same
// length (below) keeps nothing across a call.
__attribute__((noinline)) orn_err store_value(AttrRecord *r, long argc, orn_atom *argv) {
    AttrValue &v = r->value;
    if (static_cast<size_t>(argc) == v.size()) {
        if (argv != v.data()) copy_atoms(v.data(), argv, argc); // the value itself: nothing to copy
    } else {
        v.assign(argv, argv + argc);
    }
    if (r->type != cs().s_atom) // "atom" keeps them as they are
        for (orn_atom &a : v)
            a = attr_convert(r->type, a);
    return ORN_ERR_NONE;
}

// The default setter of a class attribute: its field in x's record.
__attribute__((noinline)) orn_err write_class_attr(void *x, const AttrRecord *r, long argc, orn_atom *argv) {
    if (!x) return ORN_ERR_INVALID_PTR;
    char *base = static_cast<char *>(x) + r->offset;
    size_t es = element_size(r->type);
    if (!r->array) {
        if (argc > 0) write_field(base, r->type, argv[0]);
        return ORN_ERR_NONE;
    }
    long n = argc > r->size ? r->size : argc;
    for (long i = 0; i < n; ++i)
        write_field(base + i * es, r->type, argv[i]);
    if (r->offsetcount) std::memcpy(static_cast<char *>(x) + r->offsetcount, &n, sizeof n);
    return ORN_ERR_NONE;
}

} // namespace

orn_err attr_default_set(void *x, void *attr, long argc, orn_atom *argv) {
    AttrRecord *r = as_attr(attr);
    if (!r) return ORN_ERR_INVALID_PTR;
    if (argc < 0 || (argc > 0 && !argv)) return ORN_ERR_GENERIC;
    if (r->is_class) return write_class_attr(x, r, argc, argv);
    // A value most often replaces one of the same length, and most values are "atom".
    AttrValue &v = r->value;
    if (static_cast<size_t>(argc) == v.size() && argv != v.data() && r->type == cs_made().s_atom) {
        copy_atoms(v.data(), argv, argc);
        return ORN_ERR_NONE;
    }
    return store_value(r, argc, argv);
}

} // namespace orn::rt
