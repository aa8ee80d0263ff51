// Classes: records, argument-type codes, namespaces and methods.
#include "classdef/classdef.hpp"
#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "core/namespaces.hpp"
#include "symbols/symbols.hpp"

#include <cstdarg>
#include <unordered_map>

namespace orn::rt {
namespace {

// Ties together the three ways a class is reached. Each class that class_new accepts enters all,
// registered or not, and is deleted through that list alone, so a class that also sits in spaces
// or host is still deleted once. The host and builders arrays share the HostClass value as their
// index.
struct ClassTable {
    std::vector<orn_class *> all; // in creation order
    NameSpaces<orn_class *> spaces;
    orn_class *host[static_cast<int>(HostClass::Count)] = {};
    orn_class *(*builders[static_cast<int>(HostClass::Count)])() = {};
};

// Made on the first call, so static initialisers in other files can already store their builders
// here. It is never deleted, so it also outlasts static destruction.
ClassTable &classes() {
    static ClassTable *t = new ClassTable;
    return *t;
}

// Reads argument-type codes up to the closing 0. false when there are too
// many or a combination dispatch cannot call.
bool read_codes(int first, va_list ap, short *codes, short *n) {
    *n = 0;
    for (int code = first; code != ORN_ARG_END; code = va_arg(ap, int)) {
        // A ninth code is refused before it is stored.
        if (*n >= 8) return false;
        codes[(*n)++] = static_cast<short>(code);
    }
    // At most one code gets through, so ncodes is 0 or 1 and callers need look only at codes[0].
    if (*n > 1) return false;
    if (*n == 1) {
        short c = codes[0];
        if (c != ORN_ARG_LONG && c != ORN_ARG_FLOAT && c != ORN_ARG_SYM && c != ORN_ARG_GIMME &&
            c != ORN_ARG_CODE)
            return false;
    }
    return true;
}

} // namespace

// Builds the class on the first request and returns the same one afterwards. With no builder set
// the answer is null; a build that failed leaves the slot empty, so the next call tries again.
orn_class *host_class(HostClass id) {
    auto &t = classes();
    int i = static_cast<int>(id);
    if (!t.host[i] && t.builders[i]) {
        t.host[i] = t.builders[i]();
        if (t.host[i]) t.host[i]->host_owned = true;
    }
    return t.host[i];
}

void set_host_class_builder(HostClass id, orn_class *(*build)()) {
    classes().builders[static_cast<int>(id)] = build;
}

// Takes the codes from the caller's started va_list, the first one included; va_end stays with the
// caller. The codes are checked before the method table is touched, so a refused method leaves the
// class as it was.
orn_err add_method_v(orn_class *c, orn_method fn, const char *name, va_list codes, long param_flags,
                     bool parameter) {
    if (!api_check(c != nullptr, "class_addmethod", "null class")) return ORN_ERR_INVALID_PTR;
    if (!api_check(fn != nullptr && name != nullptr, "class_addmethod", "null method or name"))
        return ORN_ERR_INVALID_PTR;
    Method m;
    m.fn = fn;
    m.param_flags = param_flags;
    m.parameter = parameter;
    int first = va_arg(codes, int);
    if (!read_codes(first, codes, m.codes, &m.ncodes)) {
        error("class_addmethod: unsupported argument codes for '%s'", name);
        return ORN_ERR_GENERIC;
    }
    c->methods.add(gensym(name), m);
    // An attribute class gets its tag after its own methods, so only later additions come through
    // here. The class then loses its stock entry, and object_method_imp looks its methods up in
    // the table, where the new one is found.
    if (c->user == &g_attr_class_tag) attr_class_method_added(c);
    return ORN_ERR_NONE;
}

// Calls the constructor in the form its code asks for. A typed constructor sees only the first
// atom, converted, or 0 or the empty symbol when there is none.
void *class_construct(orn_class *c, long argc, orn_atom *argv) {
    if (!c || !c->newfn) return nullptr;
    if (c->ncodes == 0) return fn_cast<void *(*)()>(c->newfn)();
    switch (c->codes[0]) {
    case ORN_ARG_GIMME:
        return fn_cast<void *(*)(orn_symbol *, long, orn_atom *)>(c->newfn)(c->name, argc, argv);
    case ORN_ARG_LONG:
        return fn_cast<void *(*)(orn_long)>(c->newfn)(argc > 0 ? atom_getlong(argv) : 0);
    case ORN_ARG_FLOAT:
        return fn_cast<void *(*)(double)>(c->newfn)(argc > 0 ? atom_getfloat(argv) : 0);
    case ORN_ARG_SYM:
        return fn_cast<void *(*)(orn_symbol *)>(c->newfn)(argc > 0 ? atom_getsym(argv) : cs().s_empty);
    case ORN_ARG_CODE: {
        void *args[6] = {};
        long n = argc < 6 ? argc : 6;
        // Object atoms pass as their pointer, others as an integer widened to pointer size. Atoms
        // after the sixth are dropped.
        for (long i = 0; i < n; ++i)
            args[i] = argv[i].a_type == ORN_ATOM_OBJ
                          ? static_cast<void *>(argv[i].a_w.w_obj)
                          : reinterpret_cast<void *>(static_cast<intptr_t>(atom_getlong(argv + i)));
        // call_code9 passes its x as the first argument, so args[0] goes there and the count drops
        // by one: three atoms make a call with x and two more. Without atoms there is no x to
        // give, hence the direct call.
        return n > 0 ? call_code9(c->newfn, args[0], n - 1, args + 1) : fn_cast<void *(*)()>(c->newfn)();
    }
    default:
        return nullptr;
    }
}

void set_class_clone(orn_class *c, CloneFn fn) {
    if (c) c->clone = fn;
}

void classes_forget() {
    auto &t = classes();
    // Class attributes are objects of the host's attribute class: free them
    // while that class still exists, and delete the host's classes last.
    for (orn_class *c : t.all) {
        for (orn_object *a : c->attrs)
            freeobject(a);
        c->attrs.remove_all();
        for (auto &s : c->sticky)
            freeobject(s.attr);
        c->sticky.clear();
    }
    // Deleting the classes needs no move of the cache epoch of its own: their
    // attributes went above and their objects before, each a move, and a
    // class made later at the same address has its methods added, a move too.
    std::vector<orn_class *> host_owned;
    for (orn_class *c : t.all) {
        if (c->host_owned)
            host_owned.push_back(c);
        else
            delete c;
    }
    for (orn_class *c : host_owned)
        delete c;
    // The builders stay set, so host_class can make the host's classes afresh after this.
    t.all.clear();
    t.spaces.clear();
    for (auto &h : t.host)
        h = nullptr;
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_class *class_new(const char *name, orn_method newfn, orn_method freefn, long size,
                             orn_method menufn, short type, ...) {
    (void)menufn;
    if (!api_check(name != nullptr, "class_new", "null name")) return nullptr;
    if (!api_check(size >= static_cast<long>(sizeof(orn_object)), "class_new",
                   "record smaller than the object header"))
        return nullptr;
    auto *c = new orn_class;
    c->name = gensym(name);
    c->newfn = newfn;
    c->freefn = freefn;
    c->size = size;
    va_list ap;
    va_start(ap, type);
    bool ok = read_codes(type, ap, c->codes, &c->ncodes);
    va_end(ap);
    if (!ok) {
        error("class_new: unsupported argument codes for '%s'", name);
        delete c;
        return nullptr;
    }
    // Only a class whose codes were accepted is listed; from here on classes_forget deletes it.
    classes().all.push_back(c);
    return c;
}

ORN_API orn_err class_register(orn_symbol *name_space, orn_class *c) {
    if (!api_check(c != nullptr && name_space != nullptr, "class_register", "null class or namespace"))
        return ORN_ERR_INVALID_PTR;
    auto [held, taken] = namespace_take(classes().spaces, name_space, c->name, c);
    // Registering the same class again under its name is harmless; a name held by another class
    // stays with that class.
    if (!taken) return held == c ? ORN_ERR_NONE : ORN_ERR_DUPLICATE;
    // A class registered in several namespaces keeps the first as its own.
    if (!c->name_space) c->name_space = name_space;
    return ORN_ERR_NONE;
}

ORN_API orn_class *class_getifloaded(orn_symbol *name_space, orn_symbol *name) {
    return namespace_find(classes().spaces, name_space, name);
}

ORN_API orn_err class_addmethod(orn_class *c, orn_method fn, const char *name, ...) {
    va_list ap;
    va_start(ap, name);
    orn_err r = add_method_v(c, fn, name, ap, 0, false);
    va_end(ap);
    return r;
}

ORN_API orn_symbol *class_nameget(orn_class *c) { return c ? c->name : nullptr; }

// The slot must start after the object header and hold a whole pointer: in a 64-byte record with
// 8-byte pointers, no offset above 56 passes.
ORN_API void class_obexoffset_set(orn_class *c, long offset) {
    if (!api_check(c != nullptr, "class_obexoffset_set", "null class")) return;
    if (!api_check(offset >= static_cast<long>(sizeof(orn_object)) &&
                       offset + static_cast<long>(sizeof(void *)) <= c->size,
                   "class_obexoffset_set", "offset outside the record"))
        return;
    c->obex_offset = offset;
}

ORN_API void *method_true(void *x) {
    (void)x;
    // A non-null result that stands for yes; it points to nothing and must not be dereferenced.
    return reinterpret_cast<void *>(1);
}

} // extern "C"
