// Host memory: every block carries a small header with its size, so that the
// counters know how many bytes are live and resizing knows what to copy.
#include "atoms/memory.hpp"
#include "core/internal.hpp"

#include <cstdlib>
#include <cstring>

namespace orn::rt {
namespace {

struct alignas(16) Header {
    size_t size;
    size_t magic;
};
constexpr size_t kMagic = 0x6f726e6d656d3031ULL;

MemoryCounters counters;

Header *header_of(void *p) { return static_cast<Header *>(p) - 1; }

} // namespace

MemoryCounters memory_snapshot() { return counters; }

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *sysmem_newptr(long size) {
    if (!api_check(size >= 0, "sysmem_newptr", "negative size")) return nullptr;
    auto *h = static_cast<Header *>(std::calloc(1, sizeof(Header) + static_cast<size_t>(size)));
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
    auto *n = static_cast<Header *>(std::realloc(h, sizeof(Header) + static_cast<size_t>(size)));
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
