// Live-object tracking, host subsystems and the boundary check.
#include "core/core.hpp"
#include "core/ptrmap.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace orn::rt {
namespace {

// Keeps the table of live host objects, each with a state and a serial number, and a small cache
// of recent look-ups in front of it. track and untrack change the table, the object's cache slot
// and its o_host together; state_lookup refills the slot from the table, and check_live_slot
// aborts the process when the two disagree. The list of subsystems that runtime_init and
// runtime_shutdown walk is kept here too.
struct Table {
    PtrMap<ObjectState *> live;
    uint64_t next_serial = 1;
};

// Made on first use and not deleted, so objects can still be looked up and freed while static
// destructors run at exit.
Table &table() {
    static Table *t = new Table;
    return *t;
}

std::vector<Subsystem> &subsystem_list() {
    static std::vector<Subsystem> *v = new std::vector<Subsystem>;
    return *v;
}

} // namespace

LiveCacheSlot g_live_cache[kLiveCacheSlots];
uint64_t g_untracked = 0; // objects freed so far
BoxWalk g_box_walk{};
BoxMark g_box_marks[kBoxMarks];
const ObjectRest ObjectState::kNoRest{};
uint64_t g_cache_epoch = 1;

ObjectState *track(orn_object *x) {
    auto *s = new ObjectState;
    s->serial = table().next_serial++;
    x->o_host = s;
    table().live.assign(x, s);
    g_live_cache[live_cache_slot(x)] = {x, s};
    return s;
}

// Serials start at 1 and are not reused, so the last one given is also the count: after three
// track calls next_serial is 4 and this returns 3.
uint64_t tracked_count() { return table().next_serial - 1; }

void untrack(orn_object *x) {
    auto &live = table().live;
    ObjectState **s = live.get(x);
    // An untracked object is left as it is, so a second call does not count it again in
    // g_untracked.
    if (!s) return;
    delete *s;
    live.erase(x);
    LiveCacheSlot &slot = g_live_cache[live_cache_slot(x)];
    // Another object may have taken the slot since, so it is emptied only when it still holds x;
    // left in place, it would lead to the deleted state.
    if (slot.object == x) slot = {nullptr, nullptr};
    if (g_box_walk.box == x) g_box_walk = {};
    BoxMark &mark = box_mark_of(x);
    if (mark.box == x) mark = {};
    x->o_host = nullptr;
    ++g_untracked;
    note_cache_change();
}

ObjectState *state_lookup(const void *x) {
    if (!x) return nullptr;
    ObjectState **s = table().live.get(x);
    if (!s) return nullptr;
    g_live_cache[live_cache_slot(x)] = {x, *s};
    return *s;
}

void check_live_slot(const void *x, const ObjectState *cached) {
    ObjectState *const *s = table().live.get(x);
    // This call must not return, because the next line dereferences s.
    if (!s) cache_check_failed("live objects", "%p is cached as live but is not in the table", x);
    if (*s != cached)
        cache_check_failed("live objects", "%p is cached with state %p, the table has %p", x,
                           static_cast<const void *>(cached), static_cast<const void *>(*s));
}

void cache_check_failed(const char *cache, const char *fmt, ...) {
    std::fprintf(stderr, "cache check: %s: ", cache);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

std::vector<orn_object *> root_objects() {
    std::vector<std::pair<uint64_t, orn_object *>> roots;
    table().live.for_each([&](const void *p, ObjectState *s) {
        if (!s->owned && !s->freeing)
            roots.emplace_back(s->serial, static_cast<orn_object *>(const_cast<void *>(p)));
    });
    // Newest first, by descending serial: 3, 7, 5 come out as 7, 5, 3.
    std::sort(roots.begin(), roots.end(), [](auto &a, auto &b) { return a.first > b.first; });
    std::vector<orn_object *> out;
    out.reserve(roots.size());
    for (auto &r : roots)
        out.push_back(r.second);
    return out;
}

size_t live_count() { return table().live.size(); }

bool add_subsystem(const char *name, void (*init)(), void (*shutdown)()) {
    subsystem_list().push_back({name, init, shutdown});
    return true;
}

const std::vector<Subsystem> &subsystems() { return subsystem_list(); }

bool api_check_failed(const char *call, const char *what) {
    error("%s: %s", call, what);
    return false;
}

long api_refuse(const char *call, const char *what, long result) {
    api_check_failed(call, what);
    return result;
}

} // namespace orn::rt
