// The double-click: opens the parameter window of the instance's patcher.
#include "vexil.h"

void *vexil_dblclick(vexil_object *x) {
    vexil_symbols &s = vexil_sym;
    // The three symbols are interned together, so a set hash_p stands for all of them on later
    // double-clicks.
    if (!s.hash_p) {
        s.hash_p = gensym("#P");
        s.parameter_hub = gensym("_parameter_hub");
        s.show_window = gensym("show_window");
    }
    if (!vexil_parameter_mode(x)) return nullptr;

    void *patcher = object_obex_lookup(x, s.hash_p, nullptr);
    if (!patcher) return nullptr;
    // The hub hangs on the patcher's hub holder; having no holder ends in the same error as no
    // hub, while a missing patcher returns silently.
    void *holder = jpatcher_get_hubholder(patcher);
    void *hub = holder ? object_obex_lookup(holder, s.parameter_hub, nullptr) : nullptr;
    if (!hub) {
        object_error_obtrusive(nullptr, "parameter: missing parameter hub.");
        return nullptr;
    }
    object_method_imp(hub, s.show_window, 0, nullptr);
    return nullptr;
}
