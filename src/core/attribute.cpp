// Attribute objects: their type, name, get and set methods, and the kinds of
// object an attribute value can own.
#include "vexil.h"

orn_symbol *vexil_attr_type(void *attr) {
    return static_cast<orn_symbol *>(object_method_imp(attr, vexil_common->s_gettype, 0, nullptr));
}

orn_err vexil_attr_get(void *attr, vexil_object *x, long *argc, orn_atom **argv) {
    void *args[3] = {x, argc, argv};
    return orn_err(reinterpret_cast<intptr_t>(object_method_imp(attr, vexil_common->s_get, 3, args)));
}

orn_err vexil_attr_set(void *attr, vexil_object *x, long argc, orn_atom *argv) {
    void *args[3] = {x, reinterpret_cast<void *>(intptr_t(argc)), argv};
    return orn_err(reinterpret_cast<intptr_t>(object_method_imp(attr, vexil_common->s_set, 3, args)));
}

orn_symbol *vexil_attr_name(void *attr) {
    return static_cast<orn_symbol *>(object_method_imp(attr, vexil_common->s_getname, 0, nullptr));
}
