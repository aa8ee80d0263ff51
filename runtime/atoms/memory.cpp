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
#include "atoms/records.hpp"
#include "core/internal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace orn::rt {
namespace {

struct alignas(16) Header {
    size_t size;
    uint32_t magic;
    uint32_t shift; // from the start of the C heap block to the header
};
constexpr uint32_t kMagic = 0x6f726e31u;
constexpr uint32_t kPooledMagic = 0x6f726e50u;     // an object's record from the pool of records
constexpr uint32_t kWithheldPooled = ~uint32_t(0); // the shift of a withheld record from the pool
constexpr uint32_t kWithheld = 0x6f726e57u;        // freed, its address kept out of use

MemoryCounters counters;

Header *header_of(void *p) { return static_cast<Header *>(p) - 1; }

constexpr size_t kSmall = 64;
constexpr size_t kLine = 64;
#if ORN_RECORDS_POOLED
constexpr size_t kKeptSmall = 256;
constexpr bool kLineStart = true;
#else
constexpr size_t kKeptSmall = 0;
constexpr bool kLineStart = false; // exact blocks, so that a write past the end is caught
#endif
constexpr bool kPoolRecords = kRecordsPooled;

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

// A block counted as made.
void *counted(Header *h, long size) {
    ++counters.allocations;
    counters.bytes_live += size;
    return h + 1;
}

// ---- the pool of records (atoms/records.hpp) ---------------------------------
//
// Chunks of the C heap, handed out from the front in the order records are
// asked for. A record given back goes on the list of its size and kind, from
// which the next record of that size and kind is taken first. Three kinds:
// plain records (on 16 bytes), records on a line, and objects' records,
// whose header lies just before a line so that the record starts on it. The
// bytes skipped to reach a line go to the plain lists.
enum RecordKind { Plain, Lined, ObjectBlock, kKinds };
constexpr size_t kGrain = 16;
constexpr size_t kLargestRecord = 1024; // larger ones come from the C heap
constexpr size_t kChunk = size_t(64) << 10;
constexpr size_t kClasses = kLargestRecord / kGrain + 1;

struct FreeRecord {
    FreeRecord *next;
};

struct RecordPool {
    char *at = nullptr, *end = nullptr;
    FreeRecord *free[kKinds][kClasses] = {};
    std::vector<void *> chunks; // the current one last
    size_t live = 0;            // records handed out and not given back
};
// Never destroyed: records are given back until the process ends.
RecordPool &pool = *new RecordPool;

constexpr size_t grains(size_t size) { return (std::max(size, kGrain) + kGrain - 1) / kGrain; }

// How far from at the next record of that kind may begin.
inline size_t pad_for(const char *at, RecordKind kind) {
    if (kind == Plain) return 0;
    size_t offset = kind == ObjectBlock ? sizeof(Header) : 0;
    return (kLine - (reinterpret_cast<uintptr_t>(at) + offset) % kLine) % kLine;
}

// A record of n grains of that kind, from its list or from the front of the
// current chunk (a new one when it has no room left); none when the C heap
// has none.
void *pool_take(size_t n, RecordKind kind) {
    if (FreeRecord *f = pool.free[kind][n]) {
        pool.free[kind][n] = f->next;
        ++pool.live;
        return f;
    }
    size_t size = n * kGrain;
    size_t pad = pad_for(pool.at, kind);
    if (!pool.at || size_t(pool.end - pool.at) < pad + size) {
        void *chunk = std::aligned_alloc(kLine, kChunk);
        if (!chunk) return nullptr;
        pool.chunks.push_back(chunk);
        pool.at = static_cast<char *>(chunk);
        pool.end = pool.at + kChunk;
        pad = pad_for(pool.at, kind);
    }
    if (pad) {
        auto *skipped = reinterpret_cast<FreeRecord *>(pool.at);
        skipped->next = pool.free[Plain][pad / kGrain];
        pool.free[Plain][pad / kGrain] = skipped;
        pool.at += pad;
    }
    void *p = pool.at;
    pool.at += size;
    ++pool.live;
    return p;
}

void push_free(void *p, size_t n, RecordKind kind) {
    auto *f = static_cast<FreeRecord *>(p);
    f->next = pool.free[kind][n];
    pool.free[kind][n] = f;
}

// An object's address is what names it to every caller: a freed object's
// record is not handed out again until kQuarantined more have been freed
// after it, so that the address of an object freed a moment ago does not
// name the next object made (as the C heap, which hands a block it was given
// back to a later request of another size first, seldom does either).
constexpr size_t kQuarantined = 32;
struct Quarantine {
    void *block[kQuarantined] = {};
    size_t grains[kQuarantined] = {};
    size_t next = 0;
};
Quarantine quarantine;

// Gives a record back; once none is live, every chunk but the current one
// goes back to the C heap and the current one is handed out from its front
// again.
void pool_give(void *p, size_t n, RecordKind kind) {
    if (kind == ObjectBlock) {
        size_t at = quarantine.next;
        quarantine.next = (at + 1) % kQuarantined;
        if (void *oldest = quarantine.block[at]) push_free(oldest, quarantine.grains[at], ObjectBlock);
        quarantine.block[at] = p;
        quarantine.grains[at] = n;
    } else {
        push_free(p, n, kind);
    }
    if (--pool.live) return;
    quarantine = {};
    for (auto &lists : pool.free)
        std::fill(std::begin(lists), std::end(lists), nullptr);
    void *kept_chunk = pool.chunks.back();
    pool.chunks.pop_back();
    for (void *chunk : pool.chunks)
        std::free(chunk);
    pool.chunks.assign(1, kept_chunk);
    pool.at = static_cast<char *>(kept_chunk);
    pool.end = pool.at + kChunk;
}

// An object's record of size bytes (at most kLargestRecord less the
// header) from the pool, zeroed, its header filled in.
Header *make_pooled_block(size_t size) {
    void *p = pool_take(grains(sizeof(Header) + size), ObjectBlock);
    if (!p) return nullptr;
    auto *h = static_cast<Header *>(p);
    std::memset(h + 1, 0, size);
    h->size = size;
    h->magic = kPooledMagic;
    h->shift = 0;
    return h;
}

// A block that is no longer live (magic 0) back where it came from; pooled:
// it was an object's record from the pool.
void release_block(Header *h, bool pooled) {
    if (pooled) {
        pool_give(h, grains(sizeof(Header) + h->size), ObjectBlock);
        return;
    }
    std::free(reinterpret_cast<char *>(h) - h->shift);
}

// The header of a live block: made by sysmem_newptr or new_object_block.
inline bool host_block(const Header *h) { return h->magic == kMagic || h->magic == kPooledMagic; }

} // namespace

void *record_take(size_t size) {
    if (!kPoolRecords || size > kLargestRecord) return ::operator new(size, std::nothrow);
    return pool_take(grains(size), Plain);
}

void record_give(void *p, size_t size) {
    if (!kPoolRecords || size > kLargestRecord) {
        // Unsized: not every compiler has sized deallocation on by default.
        ::operator delete(p);
        return;
    }
    pool_give(p, grains(size), Plain);
}

void *record_take_lined(size_t size) {
    if (!kPoolRecords || size > kLargestRecord)
        return ::operator new(size, std::align_val_t(kLine), std::nothrow);
    return pool_take(grains(size), Lined);
}

void record_give_lined(void *p, size_t size) {
    if (!kPoolRecords || size > kLargestRecord) {
        ::operator delete(p, std::align_val_t(kLine));
        return;
    }
    pool_give(p, grains(size), Lined);
}

void *new_object_block(long size) {
    if (!kPoolRecords || size < 0 || static_cast<size_t>(size) > kLargestRecord - sizeof(Header))
        return sysmem_newptr(size);
    Header *h = make_pooled_block(static_cast<size_t>(size));
    return h ? counted(h, size) : nullptr;
}

MemoryCounters memory_snapshot() { return counters; }

namespace {

// sysmem_freeptr of what is not a block of the C heap: an object's record
// from the pool goes back to the pool, never onto the kept list (it may have
// less room than a small block); anything else is refused.
[[gnu::cold, gnu::noinline]] void free_other_block(Header *h) {
    if (h->magic != kPooledMagic) {
        api_refuse("sysmem_freeptr", "not a host block", 0);
        return;
    }
    h->magic = 0;
    ++counters.frees;
    counters.bytes_live -= static_cast<int64_t>(h->size);
    release_block(h, true);
}

} // namespace

namespace {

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
    if (!api_check(host_block(h), "sysmem_freeptr", "not a host block")) return;
    // The pool's records are told apart by their size: withheld, the magic is the same.
    h->shift = h->magic == kPooledMagic ? kWithheldPooled : h->shift;
    h->magic = kWithheld;
    ++counters.frees;
    counters.bytes_live -= static_cast<int64_t>(h->size);
}

void free_withheld_block(void *p) {
    if (!p) return;
    Header *h = header_of(p);
    if (h->magic != kWithheld) return;
    h->magic = 0;
    bool pooled = h->shift == kWithheldPooled;
    if (pooled) h->shift = 0;
    release_block(h, pooled);
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *sysmem_newptr(long size) { return new_block(size, true); }

ORN_API void *sysmem_resizeptr(void *p, long size) {
    if (!p) return sysmem_newptr(size);
    if (!api_check(size >= 0, "sysmem_resizeptr", "negative size")) return nullptr;
    Header *h = header_of(p);
    if (!api_check(host_block(h), "sysmem_resizeptr", "not a host block")) return nullptr;
    bool pooled = h->magic == kPooledMagic;
    size_t old = h->size;
    size_t now = static_cast<size_t>(size);
    Header *n = nullptr;
    if (old <= kSmall && now <= kSmall && !pooled) {
        // Both fit the room every small block has.
        if (now > old) std::memset(static_cast<char *>(p) + old, 0, now - old);
        h->size = now;
        n = h;
    } else {
        n = make_block(now);
        if (!n) return nullptr;
        std::memcpy(n + 1, p, std::min(old, now));
        h->magic = 0;
        release_block(h, pooled);
    }
    counters.bytes_live += size - static_cast<long>(old);
    return n + 1;
}

ORN_API void sysmem_freeptr(void *p) {
    if (!p) return;
    Header *h = header_of(p);
    if (__builtin_expect(h->magic != kMagic, 0)) {
        free_other_block(h);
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
    release_block(h, false);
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
