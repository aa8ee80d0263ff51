// Host memory: every block carries a small header with its size, so that the
// counters know how many bytes are live and resizing knows what to copy.
//
// Small blocks (a few atoms, made and freed on nearly every message) are
// kept on a free list instead of going back to the C heap. Every block has
// room for at least kSmall bytes, so any freed block of at most that size
// can serve any later small request. Under AddressSanitizer the list is off,
// so a use after free is still caught.
#include "atoms/memory.hpp"
#include "core/internal.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace orn::rt {
namespace {

struct alignas(16) Header {
    size_t size;
    size_t magic;
};
constexpr size_t kMagic = 0x6f726e6d656d3031ULL;

MemoryCounters counters;

Header *header_of(void *p) { return static_cast<Header *>(p) - 1; }

constexpr size_t kSmall = 64;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORN_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORN_MEMORY_ASAN)
constexpr size_t kKeptSmall = 0;
#else
constexpr size_t kKeptSmall = 256;
#endif

// Freed small blocks, reused last in first out. Never freed: they stay
// reachable for the life of the process.
std::vector<Header *> &small_blocks() {
    static auto *v = [] {
        auto *kept = new std::vector<Header *>;
        kept->reserve(kKeptSmall);
        return kept;
    }();
    return *v;
}

size_t room_for(size_t size) { return sizeof(Header) + (size < kSmall ? kSmall : size); }

} // namespace

MemoryCounters memory_snapshot() { return counters; }

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *sysmem_newptr(long size) {
    if (!api_check(size >= 0, "sysmem_newptr", "negative size")) return nullptr;
    Header *h = nullptr;
    auto &kept = small_blocks();
    if (static_cast<size_t>(size) <= kSmall && !kept.empty()) {
        h = kept.back();
        kept.pop_back();
        std::memset(h + 1, 0, static_cast<size_t>(size));
    } else {
        h = static_cast<Header *>(std::calloc(1, room_for(static_cast<size_t>(size))));
    }
    if (!h) return nullptr;
    h->size = static_cast<size_t>(size);
    h->magic = kMagic;
    ++counters.allocations;
    counters.bytes_live += size;
    return h + 1;
}

ORN_API void *sysmem_resizeptr(void *p, long size) {
    if (!p) return sysmem_newptr(size);
    if (!api_check(size >= 0, "sysmem_resizeptr", "negative size")) return nullptr;
    Header *h = header_of(p);
    if (!api_check(h->magic == kMagic, "sysmem_resizeptr", "not a host block")) return nullptr;
    size_t old = h->size;
    auto *n = static_cast<Header *>(std::realloc(h, room_for(static_cast<size_t>(size))));
    if (!n) return nullptr;
    if (static_cast<size_t>(size) > old) std::memset(reinterpret_cast<char *>(n + 1) + old, 0, size - old);
    n->size = static_cast<size_t>(size);
    counters.bytes_live += size - static_cast<long>(old);
    return n + 1;
}

ORN_API void sysmem_freeptr(void *p) {
    if (!p) return;
    Header *h = header_of(p);
    if (!api_check(h->magic == kMagic, "sysmem_freeptr", "not a host block")) return;
    h->magic = 0;
    ++counters.frees;
    counters.bytes_live -= static_cast<int64_t>(h->size);
    auto &kept = small_blocks();
    if (h->size <= kSmall && kept.size() < kKeptSmall) {
        kept.push_back(h);
        return;
    }
    std::free(h);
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
