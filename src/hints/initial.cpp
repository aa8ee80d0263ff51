// `initial`: the value that `load` and "init" restore in place of a saved
// one. While the parameter system has given the instance its "valueof"
// attribute, the parameter's initial value is the original and the local
// copy follows it through the attribute-modified notification.
#include "vexil.h"

orn_err vexil_set_initial(vexil_object *x, void *attr, long argc, orn_atom *argv) {
    (void)attr;
    if (void *valueof = object_attr_get(x, vexil_sym.valueof)) {
        if (argc > 0 && argv) {
            object_attr_setvalueof(valueof, vexil_sym.parameter_initial, argc, argv);
            object_attr_setlong(valueof, vexil_sym.parameter_initial_enable, 1);
        } else {
            object_attr_setlong(valueof, vexil_sym.parameter_initial_enable, 0);
        }
        return ORN_ERR_NONE;
    }

    sysmem_freeptr(x->initial_atoms);
    x->initial_atoms = nullptr;
    x->initial_count = 0;
    if (argc > 0 && argv) {
        auto *atoms = static_cast<orn_atom *>(sysmem_newptr(argc * long(sizeof(orn_atom))));
        if (atoms) {
            sysmem_copyptr(argv, atoms, argc * long(sizeof(orn_atom)));
            x->initial_atoms = atoms;
            x->initial_count = int32_t(argc);
        }
    }
    return ORN_ERR_NONE;
}

orn_err vexil_get_initial(vexil_object *x, void *attr, long *argc, orn_atom **argv) {
    (void)attr;
    if (!argc || !argv) return ORN_ERR_NONE;
    long n = x->initial_count;
    if (*argc != 0 && *argv) {
        if (*argc < n) n = *argc;
    } else {
        auto *atoms = static_cast<orn_atom *>(sysmem_newptr(n * long(sizeof(orn_atom))));
        if (!atoms) {
            *argc = 0;
            return ORN_ERR_OUT_OF_MEM;
        }
        *argv = atoms;
    }
    *argc = n;
    if (n > 0) sysmem_copyptr(x->initial_atoms, *argv, n * long(sizeof(orn_atom)));
    return ORN_ERR_NONE;
}
