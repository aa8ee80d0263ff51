// The patcher part of the host as one subsystem of the runtime: dictionaries,
// patchers, boxes and the built-in box classes come up together at
// runtime_init and go down together at runtime_shutdown, patchers first, so
// that the objects in them are freed while everything they use still exists.
#include "patchers/patchers.hpp"

#include "classes/classes.hpp"
#include "dictionaries/dictionaries.hpp"

namespace orn::rt {

void patcher_class_init();
void patcher_free_all();
void objectbox_class_init();
void objectbox_class_forget();

void patchers_init() {
    dictionaries_init();
    patcher_class_init();
    objectbox_class_init();
    builtin_classes_init();
}

void patchers_shutdown() {
    patcher_free_all();
    builtin_classes_shutdown();
    objectbox_class_forget();
    dictionaries_shutdown();
}

namespace {
[[maybe_unused]] const bool registered = add_subsystem("patchers", patchers_init, patchers_shutdown);
}

} // namespace orn::rt
