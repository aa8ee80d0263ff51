// Counters of the host's allocations (sysmem_*), read by orn::memory_counters.
#pragma once

#include <orn/runtime.h>

namespace orn::rt {
MemoryCounters memory_snapshot();
// sysmem_newptr's block; not zeroed when the caller writes every byte of it
// at once (a kept block then holds what it held before).
void *new_block(long size, bool zeroed);
// Frees a block as far as the counters go (as sysmem_freeptr), but keeps its
// memory, so that its address is given to nothing else until
// free_withheld_block hands it back.
void withhold_block(void *p);
void free_withheld_block(void *p);
} // namespace orn::rt
