// Objects: what each family of the host forgets when an object is freed.
#pragma once

#include "core/internal.hpp"

namespace orn::rt {
void notify_drop_object(orn_object *x);     // attachments to and from x
void scheduler_drop_object(void *x);        // queued runs aimed at x
void outlets_drop_object(orn_object *x);    // x's outlets, inlets and cords to x
void attributes_drop_object(orn_object *x); // x's dynamic attributes; x from its owner
void registry_drop_object(void *x);         // x's registrations by name
void box_drop_object(void *box, void *x);   // x from the box that holds it
// Empties the creation-context stack (shutdown).
void creation_context_reset();
} // namespace orn::rt
