// Objects that own subpatchers: the objects of "patcher"/"p" and "voices" boxes.
#pragma once

#include "patchers/patchers.hpp"

#include <cstddef>

namespace orn::rt {

// A new hosting object of class c, without subpatchers yet.
HostObject *host_new(orn_class *c);
// Makes a subpatcher in x, under the patcher and box of x's extra store
// ("#P", "#B"). A hosted subpatcher (a voice) has no holding box.
Patcher *host_add_subpatcher(HostObject *x, orn_symbol *name, bool hosted);
// The free method: frees the subpatchers.
void *host_free(HostObject *x);
// Marks c as a hosting class and gives it the pass-through messages.
void host_class_setup(orn_class *c);

} // namespace orn::rt
