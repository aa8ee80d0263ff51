// The parameter branch: when parameter mode is switched on, the parameter
// system learns what kind of value the instance holds and takes over the
// current value.
#include "vexil.h"

#ifdef ORN_CHECK_CACHES
#include <cstdio>
#include <cstdlib>
#endif

namespace {

// Value-kind code of info 1: 0 nothing, 1 one integer, 3 a symbol or a list;
// any other single atom (a float, an object) is 0 as well.
orn_long value_kind(long argc, const orn_atom *argv) {
    if (argc == 0 || !argv) return 0;
    if (argc >= 2) return 3;
    switch (atom_gettype(argv)) {
    case ORN_ATOM_SYM:
        return 3;
    case ORN_ATOM_LONG:
        return 1;
    default:
        return 0;
    }
}

} // namespace

void vexil_parameter_branch(vexil_object *x) {
    long argc = 0;
    orn_atom *argv = nullptr;
    orn_atom info;

    // While the system is being described, a store it makes is refused.
    x->param_busy = 1;
    if (!x->loading) {
        vexil_fetch_value(x, &argc, &argv);
        atom_setlong(&info, value_kind(argc, argv));
        object_parameter_setinfo(x, 1, 1, &info);
    }
    atom_setlong(&info, 2);
    object_parameter_setinfo(x, 2, 1, &info);
    x->param_busy = 0;

    if (argc != 0 && argv) vexil_handoff(x, argc, argv, 1);
    sysmem_freeptr(argv);
}

bool vexil_read_parameter_mode(vexil_object *x) {
    if (x->param_mode_read) {
#ifdef ORN_CHECK_CACHES
        bool now = object_attr_getlong(x, vexil_sym.parameter_enable) != 0;
        if (now != (x->param_mode_read == 2)) {
            std::fprintf(stderr, "cache check: parameter mode: %s kept %s, parameter_enable is %s\n",
                         x->name ? x->name->s_name : "", x->param_mode_read == 2 ? "on" : "off",
                         now ? "on" : "off");
            std::abort();
        }
#endif
        return x->param_mode_read == 2;
    }
    bool on = object_attr_getlong(x, vexil_sym.parameter_enable) != 0;
    x->param_mode_read = on ? 2 : 1;
    return on;
}
