// The core's own bookkeeping of live objects and host subsystems, shared by
// the runtime's families (not meant for the host's other parts).
#pragma once

#include "core/internal.hpp"

#include <cstdint>
#include <vector>

namespace orn::rt {

// Starts tracking a newly allocated object: makes its state, gives it the
// next serial and stores the state in o_host.
ObjectState *track(orn_object *x);
// Stops tracking x and deletes its state; moves the cache epoch on.
void untrack(orn_object *x);
// How many objects have been freed since the process started. While it is
// unchanged, every object that was live before is still live.
extern uint64_t g_untracked;
inline uint64_t untracked_count() { return g_untracked; }
// Where a walk over a patcher's boxes stands (patchers/BoxList): the box it
// handed out last (none: no walk), the list it came from and its place
// there. The box is live: untrack clears the walk when that box is freed.
struct BoxWalk {
    const void *box;
    void *list;
    size_t at;
};
extern BoxWalk g_box_walk __attribute__((visibility("hidden")));
// The boxes found live lately (patchers/, known_box): a small direct-mapped
// table, each mark naming a live box and the object it holds. box_hold keeps
// a marked box's object up to date, and untrack clears the mark of a box
// freed, so a mark never names a freed object; the check build asks the
// table of live objects and the box again.
struct alignas(32) BoxMark {
    const void *box = nullptr;
    void *object = nullptr;
};
inline constexpr size_t kBoxMarks = 64;
ORN_API extern BoxMark g_box_marks[kBoxMarks];
inline BoxMark &box_mark_of(const void *box) {
    // Boxes start on a 64-byte line: the bits below it tell nothing. The next
    // six are the mark's number, shifted here to its place in the table: boxes
    // made one after another lie a few lines apart, so with only three bits
    // the few boxes a message passes often took each other's marks, as the
    // sizes of the blocks a box takes decided.
    static_assert(sizeof(BoxMark) == 32 && kBoxMarks == 64);
    auto at = (reinterpret_cast<uintptr_t>(box) >> 1) & ((kBoxMarks - 1) * sizeof(BoxMark));
    return *reinterpret_cast<BoxMark *>(reinterpret_cast<char *>(g_box_marks) + at);
}
// How many objects have been made since the process started.
uint64_t tracked_count();

// The cache epoch (cache_epoch(), note_cache_change()) and the types whose
// changes move it are in core/cache_epoch.hpp.
// Serial of a live object, 0 for anything else.
inline uint64_t serial_of(const void *x) {
    ObjectState *s = state_of(x);
    return s ? s->serial : 0;
}
// True while x is the live object that had this serial.
inline bool still_live(const void *x, uint64_t serial) { return serial != 0 && serial_of(x) == serial; }
// The live objects that nothing else frees, newest first.
std::vector<orn_object *> root_objects();
size_t live_count();

struct Subsystem {
    const char *name;
    void (*init)();
    void (*shutdown)();
};
const std::vector<Subsystem> &subsystems();

// The state of an object known to be live (no look-up).
inline ObjectState *st(const void *x) {
    return static_cast<ObjectState *>(static_cast<const orn_object *>(x)->o_host);
}

} // namespace orn::rt
