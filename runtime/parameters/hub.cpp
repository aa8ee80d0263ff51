// The parameter hub: the object a patcher's hub holder keeps in its extra
// store under "_parameter_hub". It answers "show_window", which opens the
// parameter window; this host has no window and counts the requests.
#include "parameters/parameters.hpp"

#include <orn/runtime.h>

namespace orn::rt::params {
namespace {

struct Hub {
    orn_object ob;
    long windows;
};

orn_class *hub_class = nullptr;
orn_symbol *hub_key = nullptr;

void *hub_show_window(Hub *h) {
    ++h->windows;
    return nullptr;
}

} // namespace

void hub_class_init() {
    hub_key = gensym("_parameter_hub");
    hub_class = class_new("parameter_hub", nullptr, nullptr, sizeof(Hub), nullptr, 0);
    if (!hub_class) return;
    hub_class->host_owned = true;
    class_addmethod(hub_class, orn_method_cast(&hub_show_window), "show_window", ORN_ARG_CODE, 0);
}

// The class itself goes with every other class when the host shuts down.
void hub_class_forget() { hub_class = nullptr; }

} // namespace orn::rt::params

namespace orn {

using namespace orn::rt::params;

ORN_API void *parameters_install_hub(void *patcher) {
    void *holder = jpatcher_get_hubholder(patcher);
    if (!holder || !hub_class) return nullptr;
    if (void *hub = object_obex_lookup(holder, hub_key, nullptr)) return hub;
    void *hub = object_alloc(hub_class);
    if (!hub) return nullptr;
    object_obex_store(holder, hub_key, hub);
    return hub;
}

ORN_API long parameter_hub_window_count(void *hub) {
    if (!hub || !orn::rt::live(hub) || static_cast<orn_object *>(hub)->o_class != hub_class) return 0;
    return static_cast<Hub *>(hub)->windows;
}

} // namespace orn
