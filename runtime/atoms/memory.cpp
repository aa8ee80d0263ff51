// Host memory: every block carries a small header with its size, so that the
// counters know how many bytes are live and resizing knows what to copy.
//
// Small blocks (a few atoms, made and freed on nearly every message) are
// kept on a free list instead of going back to the C heap. Every block has
// room for at least kSmall bytes, so any freed block of at most that size
// can serve any later small request. Under AddressSanitizer the list is off,
// so a use after free is still caught.
//
// A larger block (an object's record, most often) starts on a cache line:
// the fields an object's methods read together then share as few lines as
// the record's layout allows, instead of one more line whenever the C heap
// hands out an address in the middle of one. The C heap block is taken a
// little larger and the header records how far in the block begins.
#include "atoms/memory.hpp"
#include "core/internal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orn::rt {
namespace {

struct alignas(16) Header {
    size_t size;
    uint32_t magic;
    uint32_t shift; // from the start of the C heap block to the header
};
constexpr uint32_t kMagic = 0x6f726e31u;
constexpr uint32_t kWithheld = 0x6f726e57u; // freed, its address kept out of use

MemoryCounters counters;

Header *header_of(void *p) { return static_cast<Header *>(p) - 1; }

constexpr size_t kSmall = 64;
constexpr size_t kLine = 64;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORN_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORN_MEMORY_ASAN)
constexpr size_t kKeptSmall = 0;
constexpr bool kLineStart = false; // exact blocks, so that a write past the end is caught
#else
constexpr size_t kKeptSmall = 256;
constexpr bool kLineStart = true;
#endif

// Freed small blocks, reused last in first out, linked through their first
// bytes (a kept block's contents are nobody's). Never freed: they stay
// reachable for the life of the process.
struct KeptBlocks {
    Header *first = nullptr;
    size_t count = 0;
};
KeptBlocks kept;

Header *&next_kept(Header *h) { return *reinterpret_cast<Header **>(h + 1); }

// A zeroed block of size bytes from the C heap, its header filled in; none
// when the heap has no room. Blocks larger than kSmall start on a line.
Header *make_block(size_t size) {
    Header *h = nullptr;
    if (size <= kSmall || !kLineStart) {
        h = static_cast<Header *>(std::calloc(1, sizeof(Header) + std::max(size, kSmall)));
        if (!h) return nullptr;
        h->shift = 0;
    } else {
        // calloc's blocks are aligned for any type: at most kLine minus that
        // alignment goes to reach a line.
        constexpr size_t slack = kLine - alignof(std::max_align_t);
        if (size > SIZE_MAX - sizeof(Header) - slack) return nullptr;
        auto *raw = static_cast<char *>(std::calloc(1, sizeof(Header) + size + slack));
        if (!raw) return nullptr;
        auto first = (reinterpret_cast<uintptr_t>(raw) + sizeof(Header) + kLine - 1) & ~uintptr_t(kLine - 1);
        h = reinterpret_cast<Header *>(first) - 1;
        h->shift = uint32_t(reinterpret_cast<char *>(h) - raw);
    }
    h->size = size;
    h->magic = kMagic;
    return h;
}

void release_block(Header *h) { std::free(reinterpret_cast<char *>(h) - h->shift); }

} // namespace

MemoryCounters memory_snapshot() { return counters; }

namespace {

// A block counted as made.
void *counted(Header *h, long size) {
    ++counters.allocations;
    counters.bytes_live += size;
    return h + 1;
}

// The kept block last given back (there is one), for size bytes (at most kSmall).
inline Header *take_kept(size_t size) {
    Header *h = kept.first;
    kept.first = next_kept(h);
    --kept.count;
    h->size = size;
    h->magic = kMagic;
    return h;
}

// A block from the C heap: out of line, so that taking a kept block keeps no registers.
__attribute__((noinline)) void *new_heap_block(long size) {
    Header *h = make_block(static_cast<size_t>(size));
    return h ? counted(h, size) : nullptr;
}

} // namespace

void *new_block(long size, bool zeroed) {
    if (__builtin_expect(size < 0, 0))
        return reinterpret_cast<void *>(api_refuse("sysmem_newptr", "negative size", 0));
    if (static_cast<size_t>(size) > kSmall || !kept.first) return new_heap_block(size);
    Header *h = take_kept(static_cast<size_t>(size));
    // The link lay in the first bytes: a block of fewer bytes is cleared as far.
    if (zeroed) std::memset(h + 1, 0, std::max(static_cast<size_t>(size), sizeof(Header *)));
    return counted(h, size);
}

namespace {

// hand_out_copy into a block from the C heap.
__attribute__((noinline)) orn_err hand_out_copy_new(const orn_atom *src, long n, long *argc,
                                                    orn_atom **argv) {
    // Every atom is written right below.
    auto *atoms = static_cast<orn_atom *>(new_block(n * static_cast<long>(sizeof(orn_atom)), false));
    *argv = atoms;
    if (!atoms) return ORN_ERR_OUT_OF_MEM;
    copy_atoms(atoms, src, n);
    *argc = n;
    return ORN_ERR_NONE;
}

} // namespace

orn_err hand_out_copy(const orn_atom *src, long n, long *argc, orn_atom **argv) {
    // Most values are a few atoms, which a kept block holds: taken and
    // copied into without a call.
    constexpr unsigned long kFew = kSmall / sizeof(orn_atom);
    if (static_cast<unsigned long>(n) > kFew || !kept.first) return hand_out_copy_new(src, n, argc, argv);
    long size = n * static_cast<long>(sizeof(orn_atom));
    auto *atoms = static_cast<orn_atom *>(counted(take_kept(static_cast<size_t>(size)), size));
    copy_atoms(atoms, src, n);
    *argv = atoms;
    *argc = n;
    return ORN_ERR_NONE;
}

void withhold_block(void *p) {
    if (!p) return;
    Header *h = header_of(p);
    if (!api_check(h->magic == kMagic, "sysmem_freeptr", "not a host block")) return;
    h->magic = kWithheld;
    ++counters.frees;
    counters.bytes_live -= static_cast<int64_t>(h->size);
}

void free_withheld_block(void *p) {
    if (!p) return;
    Header *h = header_of(p);
    if (h->magic != kWithheld) return;
    h->magic = 0;
    release_block(h);
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *sysmem_newptr(long size) { return new_block(size, true); }

ORN_API void *sysmem_resizeptr(void *p, long size) {
    if (!p) return sysmem_newptr(size);
    if (!api_check(size >= 0, "sysmem_resizeptr", "negative size")) return nullptr;
    Header *h = header_of(p);
    if (!api_check(h->magic == kMagic, "sysmem_resizeptr", "not a host block")) return nullptr;
    size_t old = h->size;
    size_t now = static_cast<size_t>(size);
    Header *n = nullptr;
    if (old <= kSmall && now <= kSmall) {
        // Both fit the room every small block has.
        if (now > old) std::memset(static_cast<char *>(p) + old, 0, now - old);
        h->size = now;
        n = h;
    } else {
        n = make_block(now);
        if (!n) return nullptr;
        std::memcpy(n + 1, p, std::min(old, now));
        h->magic = 0;
        release_block(h);
    }
    counters.bytes_live += size - static_cast<long>(old);
    return n + 1;
}

ORN_API void sysmem_freeptr(void *p) {
    if (!p) return;
    Header *h = header_of(p);
    if (__builtin_expect(h->magic != kMagic, 0)) {
        api_refuse("sysmem_freeptr", "not a host block", 0);
        return;
    }
    h->magic = 0;
    ++counters.frees;
    counters.bytes_live -= static_cast<int64_t>(h->size);
    if (h->size <= kSmall && kept.count < kKeptSmall) {
        next_kept(h) = kept.first;
        kept.first = h;
        ++kept.count;
        return;
    }
    release_block(h);
}

ORN_API void sysmem_copyptr(const void *src, void *dst, long size) {
    if (!api_check(size >= 0, "sysmem_copyptr", "negative size")) return;
    if (size == 0) return;
    if (!api_check(src && dst, "sysmem_copyptr", "null pointer")) return;
    std::memmove(dst, src, static_cast<size_t>(size));
}

} // extern "C"

namespace orn {
ORN_API MemoryCounters memory_counters() { return rt::memory_snapshot(); }
} // namespace orn
