// Counters of the host's allocations (sysmem_*), read by orn::memory_counters.
#pragma once

#include <orn/runtime.h>

namespace orn::rt {
MemoryCounters memory_snapshot();
}
