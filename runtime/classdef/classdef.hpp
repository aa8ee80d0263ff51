// Class records: every class made since runtime_init, namespaces, and the
// host's own classes (attribute objects, further inlets, hash tables).
#pragma once

#include "core/internal.hpp"

namespace orn::rt {

// The host's own classes, made on first use and forgotten at shutdown.
enum class HostClass { ClassAttribute, DynamicAttribute, Inlet, Hashtab, Count };
orn_class *host_class(HostClass id);
// How each host class is built; set by the family that owns it.
void set_host_class_builder(HostClass id, orn_class *(*build)());

// Frees every class attribute and deletes every class; namespaces emptied.
void classes_forget();

} // namespace orn::rt
