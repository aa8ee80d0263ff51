// Atoms and atom buffers.
#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <cstring>

using namespace orn::rt;

namespace {

// True when the atom holds a live object of the class named cls.
bool atom_is_class(const orn_atom *a, orn_symbol *cls) {
    // Liveness is tested before o_class is read, because an object atom does not own its object
    // and may outlive it.
    if (!a || a->a_type != ORN_ATOM_OBJ || !live(a->a_w.w_obj)) return false;
    orn_class *c = a->a_w.w_obj->o_class;
    return c && c->name == cls;
}

} // namespace

extern "C" {

ORN_API orn_err atom_setlong(orn_atom *a, orn_long v) {
    if (!a) return ORN_ERR_INVALID_PTR;
    a->a_type = ORN_ATOM_LONG;
    a->a_w.w_long = v;
    return ORN_ERR_NONE;
}

ORN_API orn_err atom_setfloat(orn_atom *a, orn_float v) {
    if (!a) return ORN_ERR_INVALID_PTR;
    a->a_type = ORN_ATOM_FLOAT;
    a->a_w.w_float = v;
    return ORN_ERR_NONE;
}

ORN_API orn_err atom_setsym(orn_atom *a, orn_symbol *s) {
    if (!a) return ORN_ERR_INVALID_PTR;
    a->a_type = ORN_ATOM_SYM;
    // A null symbol is stored as the empty symbol, so an atom set here always carries a symbol
    // that can be read.
    a->a_w.w_sym = s ? s : cs().s_empty;
    return ORN_ERR_NONE;
}

ORN_API orn_err atom_setobj(orn_atom *a, void *o) {
    if (!a) return ORN_ERR_INVALID_PTR;
    a->a_type = ORN_ATOM_OBJ;
    // The pointer is kept as given, null included; the atom takes no ownership and nothing checks
    // that the object is live.
    a->a_w.w_obj = static_cast<orn_object *>(o);
    return ORN_ERR_NONE;
}

// Floats are cut toward zero (2.9 gives 2, -2.9 gives -2) and clamped to the integer range;
// symbols, objects and empty atoms give 0.
ORN_API orn_long atom_getlong(const orn_atom *a) {
    if (!a) return 0;
    if (a->a_type == ORN_ATOM_LONG) return a->a_w.w_long;
    if (a->a_type == ORN_ATOM_FLOAT) {
        double f = a->a_w.w_float;
        // Out-of-range and NaN floats would make the conversion undefined.
        if (f != f) return 0;
        // The bound is 2^63, one more than INT64_MAX, so a float equal to it must be clamped too.
        if (f >= 9.2233720368547758e18) return INT64_MAX;
        if (f <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<orn_long>(f);
    }
    return 0;
}

ORN_API orn_float atom_getfloat(const orn_atom *a) {
    if (!a) return 0;
    if (a->a_type == ORN_ATOM_FLOAT) return a->a_w.w_float;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (a->a_type == ORN_ATOM_LONG) return static_cast<orn_float>(a->a_w.w_long);
    return 0;
}

ORN_API orn_symbol *atom_getsym(const orn_atom *a) {
    if (!a || a->a_type != ORN_ATOM_SYM || !a->a_w.w_sym) return cs().s_empty;
    return a->a_w.w_sym;
}

ORN_API void *atom_getobj(const orn_atom *a) {
    if (!a || a->a_type != ORN_ATOM_OBJ) return nullptr;
    // Callers that need a live object must check it themselves, as atom_is_class does.
    return a->a_w.w_obj;
}

ORN_API long atom_gettype(const orn_atom *a) {
    return a ? static_cast<long>(a->a_type) : static_cast<long>(ORN_ATOM_NONE);
}

ORN_API long atomisdictionary(const orn_atom *a) { return atom_is_class(a, hs().dictionary); }
ORN_API long atomisatomarray(const orn_atom *a) { return atom_is_class(a, hs().atomarray); }
ORN_API long atomisstring(const orn_atom *a) { return atom_is_class(a, hs().string); }

ORN_API orn_err atom_arg_getsym(orn_symbol **s, long idx, long argc, const orn_atom *argv) {
    // On either failure *s keeps its earlier value, so a caller can preset a default.
    if (!s || !argv || idx < 0 || idx >= argc) return ORN_ERR_GENERIC;
    if (argv[idx].a_type != ORN_ATOM_SYM) return ORN_ERR_GENERIC;
    *s = argv[idx].a_w.w_sym;
    return ORN_ERR_NONE;
}

ORN_API orn_atombuf *atombuf_new(long argc, const orn_atom *argv) {
    if (!api_check(argc >= 0, "atombuf_new", "negative count")) return nullptr;
    if (!api_check(argc == 0 || argv, "atombuf_new", "no atoms")) return nullptr;
    // An empty buffer still gets room for one atom, which the zeroed block leaves as ORN_ATOM_NONE
    // while a_argc is 0.
    long n = argc > 0 ? argc : 1;
    auto *b = static_cast<orn_atombuf *>(
        sysmem_newptr(static_cast<long>(offsetof(orn_atombuf, a_argv) + n * sizeof(orn_atom))));
    if (!b) return nullptr;
    b->a_argc = argc;
    // The copy is shallow: objects in the atoms are shared with the source, which is why
    // atombuf_free releases only the one block.
    if (argc) std::memcpy(b->a_argv, argv, argc * sizeof(orn_atom));
    return b;
}

ORN_API void atombuf_free(orn_atombuf *b) { sysmem_freeptr(b); }

} // extern "C"
