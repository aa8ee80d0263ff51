// The host's records of objects: each object's host state, its record, the
// arrays of its attachments and outlets, its attributes' values, its outlets
// and their connections, the parts few objects have and its notification
// plan. They come from one pool in the order they are made, so that what
// one object's creation makes lies together and the next object's follows
// it: a walk over many objects in the order they were made (a recall of
// thousands of clients) reads memory in order, which the processor streams,
// instead of a few lines of each of some fifteen blocks scattered over the
// C heap.
//
// A record given back is handed out again for the next record of its size
// (most recently given back first), so the pool grows only as far as the
// records live at once; once none is live (the host shut down) its memory
// goes back to the C heap. Records larger than the pool takes come from the
// C heap as they are.
//
// Under AddressSanitizer the pool is off: every record is an allocation of
// its own, so that a use after free or a write past the end is caught as
// before (and an attribute's value of one atom lies in one of its own too,
// not in the attribute's record: attributes/attributes.hpp).
#pragma once

#include <host/types.h>

#include <cstddef>
#include <new>
#include <vector>

// Whether the pool is on (off under AddressSanitizer).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORN_RECORDS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORN_RECORDS_ASAN)
#define ORN_RECORDS_POOLED 0
#else
#define ORN_RECORDS_POOLED 1
#endif

namespace orn::rt {

inline constexpr bool kRecordsPooled = ORN_RECORDS_POOLED;

// A record of size bytes on 16 bytes (not zeroed), or with its first byte
// on a cache line (size rounded up to whole lines); none when there is no
// room. Given back with its size.
ORN_API void *record_take(size_t size);
ORN_API void record_give(void *p, size_t size);
ORN_API void *record_take_lined(size_t size);
ORN_API void record_give_lined(void *p, size_t size);

// Records whose type takes them from the pool: `new` and `delete` of a type
// derived from one of these (non-polymorphic, deleted as its own type).
struct PooledRecord {
    static void *operator new(size_t size) {
        if (void *p = record_take(size)) return p;
        throw std::bad_alloc();
    }
    static void operator delete(void *p, size_t size) noexcept { record_give(p, size); }
};
struct PooledLinedRecord {
    static void *operator new(size_t size) {
        if (void *p = record_take_lined(size)) return p;
        throw std::bad_alloc();
    }
    static void operator delete(void *p, size_t size) noexcept { record_give_lined(p, size); }
};

// The arrays of records: a vector whose storage comes from the pool.
template <typename T> struct RecordAllocator {
    using value_type = T;
    RecordAllocator() = default;
    template <typename U> RecordAllocator(const RecordAllocator<U> &) noexcept {}
    T *allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (void *p = record_take(n * sizeof(T))) return static_cast<T *>(p);
        throw std::bad_alloc();
    }
    void deallocate(T *p, size_t n) noexcept { record_give(p, n * sizeof(T)); }
    template <typename U> bool operator==(const RecordAllocator<U> &) const noexcept { return true; }
};
template <typename T> using RecordVector = std::vector<T, RecordAllocator<T>>;

} // namespace orn::rt
