// What the attribute getters that answer one atom have in common.
#include "vexil.h"

orn_atom *vexil_getter_atom(long *argc, orn_atom **argv) {
    if (*argc == 0 || !*argv) {
        auto *atom = static_cast<orn_atom *>(sysmem_newptr(long(sizeof(orn_atom))));
        if (!atom) return nullptr;
        *argv = atom;
    }
    *argc = 1;
    return *argv;
}
