// Method calls: code-9 calls by name and typed messages dispatched by codes.
#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "symbols/symbols.hpp"

namespace orn::rt {
namespace {

using M0 = void *(*)(void *);
using M1 = void *(*)(void *, void *);
using M2 = void *(*)(void *, void *, void *);
using M3 = void *(*)(void *, void *, void *, void *);
using M4 = void *(*)(void *, void *, void *, void *, void *);
using M5 = void *(*)(void *, void *, void *, void *, void *, void *);
using M6 = void *(*)(void *, void *, void *, void *, void *, void *, void *);

// A method that a typed message can reach (code-9 methods are for code only).
const Method *typed_method(orn_class *c, orn_symbol *s) {
    const Method *m = c->methods.get(s);
    if (!m || (m->ncodes == 1 && m->codes[0] == ORN_ARG_CODE)) return nullptr;
    return m;
}

TypedRoute route_of(const Method *m, orn_symbol *s) {
    return {m->fn, m->ncodes == 0 ? short(ORN_ARG_END) : m->codes[0], s};
}

} // namespace

namespace {

// The route as the class's methods give it now.
TypedRoute find_route(orn_class *c, orn_symbol *s) {
    const orn_common_symbols &k = cs();
    if (const Method *m = typed_method(c, s)) return route_of(m, s);
    if (s != k.s_int && s != k.s_float) return {};
    if (const Method *m = typed_method(c, s == k.s_int ? k.s_float : k.s_int)) return route_of(m, s);
    if (const Method *m = typed_method(c, k.s_list)) return route_of(m, k.s_list);
    return {};
}

} // namespace

void check_kept_route(orn_class *c, orn_symbol *s) {
    if (!(find_route(c, s) == c->route))
        cache_check_failed("class routes", "class '%s' kept another routine for '%s'",
                           c->name ? c->name->s_name : "", s->s_name);
}

TypedRoute typed_route(orn_class *c, orn_symbol *s) {
    if (!c || !s) return {};
    if (const TypedRoute *kept = kept_route(c, s)) return *kept;
    c->route = find_route(c, s);
    c->route_sel = s;
    c->route_stamp = cache_epoch();
    return c->route;
}

void *call_code9(orn_method fn, void *x, long argc, void **a) {
    switch (argc) {
    case 0:
        return fn_cast<M0>(fn)(x);
    case 1:
        return fn_cast<M1>(fn)(x, a[0]);
    case 2:
        return fn_cast<M2>(fn)(x, a[0], a[1]);
    case 3:
        return fn_cast<M3>(fn)(x, a[0], a[1], a[2]);
    case 4:
        return fn_cast<M4>(fn)(x, a[0], a[1], a[2], a[3]);
    case 5:
        return fn_cast<M5>(fn)(x, a[0], a[1], a[2], a[3], a[4]);
    case 6:
        return fn_cast<M6>(fn)(x, a[0], a[1], a[2], a[3], a[4], a[5]);
    default:
        return nullptr;
    }
}

const Method *find_method(void *x, orn_symbol *s) {
    if (!x || !s) return nullptr;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    if (!c) return nullptr;
    return c->methods.get(s);
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_method zgetfn(void *x, orn_symbol *s) {
    const Method *m = find_method(x, s);
    return m ? m->fn : nullptr;
}

} // extern "C"

namespace {

__attribute__((noinline)) void *method_imp_by_table(void *x, orn_symbol *s, long argc, void **argv) {
    if (!api_check(argc >= 0 && argc <= 6, "object_method_imp", "argument count outside 0..6"))
        return nullptr;
    if (!api_check(argc == 0 || argv, "object_method_imp", "no arguments")) return nullptr;
    const Method *m = find_method(x, s);
    if (!m) return nullptr;
    return call_code9(m->fn, x, argc, argv);
}

} // namespace

extern "C" {

// The built-in methods of attribute objects (most code-9 calls on a
// message's path) are answered here; anything else, and arguments that the
// checks refuse, go on to the method table.
ORN_API void *object_method_imp(void *x, orn_symbol *s, long argc, void **argv) {
    // Only the attribute classes with their built-in methods answer here, and
    // only with the counts of those methods (none, or three).
    orn_class *c = x ? static_cast<orn_object *>(x)->o_class : nullptr;
    if (c && (c == g_stock_attr_classes[0] || c == g_stock_attr_classes[1]) &&
        (argc == 0 || (argc == 3 && argv))) {
        bool handled;
        void *result = attr_call_builtin(static_cast<AttrRecord *>(x), s, argc, argv, &handled);
        if (handled) return result;
    }
    return method_imp_by_table(x, s, argc, argv);
}

} // extern "C"

namespace {

// object_method_typed past its route kept by the class: every check, and
// whatever answers after the methods.
__attribute__((noinline)) orn_err method_typed_whole(void *x, orn_symbol *s, long argc, orn_atom *argv,
                                                     orn_atom *rv) {
    if (rv) rv->a_type = ORN_ATOM_NONE;
    if (!api_check(argc >= 0, "object_method_typed", "negative count")) return ORN_ERR_GENERIC;
    if (!api_check(argc == 0 || argv, "object_method_typed", "no atoms")) return ORN_ERR_GENERIC;
    if (!x || !s) return ORN_ERR_INVALID_PTR;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    const orn_common_symbols &k = cs();

    if (TypedRoute r = typed_route(c, s); r.fn) {
        call_route(r, x, argc, argv);
        return ORN_ERR_NONE;
    }
    if (AttrRecord *attr = as_attr(object_attr_get(x, s))) {
        if (!(attr->flags & ORN_ATTR_SET_OPAQUE))
            return attr_write(x, attr, argc, argv, WriteOrigin::Message);
        // A read-only class attribute named by a message changes nothing; a
        // hidden dynamic attribute is no attribute to a message and falls through.
        if (attr->is_class) {
            object_error(x, "attribute '%s' cannot be set", s->s_name);
            return ORN_ERR_GENERIC;
        }
    }
    if (const Method *m = typed_method(c, k.s_anything)) {
        call_route(route_of(m, s), x, argc, argv);
        return ORN_ERR_NONE;
    }
    object_error(x, "no method for '%s'", s->s_name);
    return ORN_ERR_GENERIC;
}

} // namespace

extern "C" {

// A message whose route its class kept (the common case) is called at once.
ORN_API orn_err object_method_typed(void *x, orn_symbol *s, long argc, orn_atom *argv, orn_atom *rv) {
    const TypedRoute *kept = nullptr;
    // No class keeps a route for a null selector (typed_route makes none), so
    // a null s finds none and takes the whole way, which refuses it.
    if (__builtin_expect(x && argc >= 0 && (argc == 0 || argv), 1)) {
        orn_class *c = static_cast<orn_object *>(x)->o_class;
        kept = c ? kept_route(c, s) : nullptr;
    }
    if (!kept || !kept->fn) return method_typed_whole(x, s, argc, argv, rv);
    if (rv) rv->a_type = ORN_ATOM_NONE;
    call_route(*kept, x, argc, argv);
    return ORN_ERR_NONE;
}

} // extern "C"
