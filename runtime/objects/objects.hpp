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
// object_notify(x, msg, data), except when its one delivery alone would be to
// client, through routine, naming sender: that one is not made, and the
// answer is true (runtime/notify/).
bool notify_unless_only(void *x, orn_symbol *msg, void *data, const void *client, const void *sender,
                        orn_method routine);
// Empties the creation-context stack (shutdown).
void creation_context_reset();
} // namespace orn::rt
