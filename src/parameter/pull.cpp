// "vexilpullvalue": a request to pull the value from its source, forwarded to
// the object in the bound box.
#include "vexil.h"

void *vexil_pull_value(vexil_object *x) {
    if (!x->binding.target_box) return nullptr;
    void *target = jbox_get_object(x->binding.target_box);
    if (!target) return nullptr;
    return object_method_imp(target, vexil_sym.vexilpullvalue, 0, nullptr);
}
