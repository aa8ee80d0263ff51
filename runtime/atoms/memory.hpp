// Counters of the host's allocations (sysmem_*), read by orn::memory_counters.
#pragma once

#include <host/types.h>
#include <orn/runtime.h>

#include <cstring>

namespace orn::rt {
MemoryCounters memory_snapshot();
// sysmem_newptr's block; not zeroed when the caller writes every byte of it
// at once (a kept block then holds what it held before).
void *new_block(long size, bool zeroed);
// An object's record of size bytes (object_alloc), zeroed, a host block
// like sysmem_newptr's (freed by sysmem_freeptr): from the pool of records
// (atoms/records.hpp), in the order objects are made, when it takes one
// that large.
void *new_object_block(long size);
// Hands out a copy of n atoms (n > 0) in a new block by the getter protocol:
// *argv the block and *argc n, or *argv none and ORN_ERR_OUT_OF_MEM when
// there is no room (*argc as it was).
orn_err hand_out_copy(const orn_atom *src, long n, long *argc, orn_atom **argv);
// Frees a block as far as the counters go (as sysmem_freeptr), but keeps its
// memory, so that its address is given to nothing else until
// free_withheld_block hands it back.
void withhold_block(void *p);
void free_withheld_block(void *p);

// Copies n atoms between two arrays that do not overlap. Most values are a
// few atoms, most often one: copied an atom at a time (one load and one store
// each), without the library call.
inline void copy_atoms(orn_atom *dst, const orn_atom *src, long n) {
    if (n == 1) {
        std::memcpy(dst, src, sizeof(orn_atom));
        return;
    }
    switch (n) {
    case 4:
        std::memcpy(dst + 3, src + 3, sizeof(orn_atom));
        [[fallthrough]];
    case 3:
        std::memcpy(dst + 2, src + 2, sizeof(orn_atom));
        [[fallthrough]];
    case 2:
        std::memcpy(dst + 1, src + 1, sizeof(orn_atom));
        std::memcpy(dst, src, sizeof(orn_atom));
        [[fallthrough]];
    case 0:
        return;
    default:
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(orn_atom));
    }
}
} // namespace orn::rt
