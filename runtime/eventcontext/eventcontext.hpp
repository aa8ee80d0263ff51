// The event-context chain.
#pragma once

namespace orn::rt {
// Pops every frame (shutdown).
void eventcontext_reset();
} // namespace orn::rt
