// `default_interp`: the interpolation type that storage objects use for this
// instance, with an optional second atom passed on to them unchecked.
#include "vexil.h"

// Compares addresses, not text, so it relies on symbols being unique per name and on vexil_sym
// holding them already.
bool vexil_is_interp_name(orn_symbol *s) {
    const vexil_symbols &k = vexil_sym;
    return s == k.off || s == k.linear || s == k.thresh || s == k.ithresh || s == k.pow || s == k.exp ||
           s == k.table;
}

// Bad input still returns ORN_ERR_NONE and leaves the stored mode as it was; only an unknown
// symbol is reported.
orn_err vexil_set_default_interp(vexil_object *x, void *attr, long argc, orn_atom *argv) {
    (void)attr;
    if (argc == 0 || !argv || atom_gettype(argv) != ORN_ATOM_SYM) return ORN_ERR_NONE;
    orn_symbol *s = atom_getsym(argv);
    if (!vexil_is_interp_name(s)) {
        object_error(x, "%s is not a valid interpolation-type symbol", s->s_name);
        return ORN_ERR_NONE;
    }
    x->default_interp[0] = argv[0];
    // Setting "linear" after "pow 2" must clear the 2, or the getter would go on reporting two
    // atoms.
    if (argc >= 2)
        x->default_interp[1] = argv[1];
    else
        x->default_interp[1] = orn_atom{};
    return ORN_ERR_NONE;
}

orn_err vexil_get_default_interp(vexil_object *x, void *attr, long *argc, orn_atom **argv) {
    (void)attr;
    if (!argc || !argv) return ORN_ERR_NONE;
    long n = atom_gettype(&x->default_interp[1]) != ORN_ATOM_NONE ? 2 : 1;
    // A caller's own buffer gives its capacity in argc: capacity 5 with one stored atom becomes 1,
    // while capacity 1 with two stored atoms copies just the type.
    if (*argc == 0 || !*argv) {
        auto *atoms = static_cast<orn_atom *>(sysmem_newptr(n * long(sizeof(orn_atom))));
        if (!atoms) return ORN_ERR_OUT_OF_MEM;
        *argv = atoms;
        *argc = n;
    } else if (*argc > n) {
        *argc = n;
    }
    sysmem_copyptr(x->default_interp, *argv, *argc * long(sizeof(orn_atom)));
    return ORN_ERR_NONE;
}
