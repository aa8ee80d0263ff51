// Queue elements, low-priority deferral and quit tasks.
//
// One FIFO holds both kinds of work in the order it was set; it runs only in
// orn::service_queues(). Work aimed at an object that has been freed never
// runs: freeobject drops it, and work whose object is gone by the time it
// comes up is skipped.
//
// The work still to run is also kept by target (the object and its serial,
// or the address and 0 for anything that is no object), each target's in the
// order it was set, so that freeing an object costs what that object has
// queued and not the length of the queue. Only the FIFO decides what runs
// when.
#include "scheduler/scheduler.hpp"
#include "core/core.hpp"
#include "core/ptrmap.hpp"
#include "objects/objects.hpp"

#include <orn/runtime.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

struct orn_qelem {
    void *x;
    uint64_t serial; // x's serial when x is an object, else 0
    orn_method fn;
    struct Work *pending = nullptr;
};

struct Work {
    void *x;
    uint64_t serial;
    orn_qelem *q = nullptr; // a queue element's run, or none for deferred work
    orn_method fn = nullptr;
    orn_symbol *s = nullptr;
    std::vector<orn_atom> atoms;
    bool cancelled = false;
    // Set while messages may name no file (orn::message_files_allowed): the
    // work runs under the same refusal, so what a network message queues
    // reaches no file either.
    bool files_refused = false;
    // Neighbours among the work still to run for the same target.
    Work *prev_same = nullptr, *next_same = nullptr;
};

namespace orn::rt {
namespace {

// What work is aimed at: an object and its serial, or an address and 0.
struct Target {
    void *x;
    uint64_t serial;
    bool operator==(const Target &) const = default;
};

struct TargetHash {
    size_t operator()(const Target &t) const noexcept {
        return std::hash<void *>()(t.x) ^ std::hash<uint64_t>()(t.serial) * 0x9e3779b97f4a7c15ull;
    }
};

// The work still to run for one target, oldest first.
struct SameTarget {
    Work *first = nullptr, *last = nullptr;
};

// The queued work that has neither run nor been cancelled, by target. An
// address is the target of at most two lists at once as a rule (its object's,
// under the object's serial, and the address's own, under 0: freeing the
// object ends both), which lie in its entry of a map by address that makes
// no block per entry; any further list, and those for no address, are kept
// in a map of their own.
class WorkByTarget {
  public:
    void add(Work *w) {
        SameTarget &list = list_for(w->x, w->serial);
        w->prev_same = list.last;
        w->next_same = nullptr;
        (list.last ? list.last->next_same : list.first) = w;
        list.last = w;
    }
    void remove(Work *w) {
        SameTarget *list = find(w->x, w->serial);
        if (!list) return;
        if (!w->prev_same && list->first != w) return; // not in the list
        (w->prev_same ? w->prev_same->next_same : list->first) = w->next_same;
        (w->next_same ? w->next_same->prev_same : list->last) = w->prev_same;
        w->prev_same = w->next_same = nullptr;
        if (!list->first) drop(w->x, w->serial, list);
    }
    // Takes the target's list out of the index and hands out its first work.
    Work *take(const Target &t) {
        SameTarget *list = find(t.x, t.serial);
        if (!list) return nullptr;
        Work *first = list->first;
        drop(t.x, t.serial, list);
        return first;
    }
    void clear() {
        by_address_.clear();
        more_.clear();
    }

  private:
    // A list is in use while it has a first work.
    struct Two {
        uint64_t serial[2] = {0, 0};
        SameTarget list[2];
    };
    SameTarget *find(void *x, uint64_t serial) {
        if (Two *two = x ? by_address_.get(x) : nullptr)
            for (SameTarget &list : two->list)
                if (list.first && two->serial[&list - two->list] == serial) return &list;
        if (more_.empty()) return nullptr;
        auto it = more_.find({x, serial});
        return it == more_.end() ? nullptr : &it->second;
    }
    // The target's list, made empty when it has none (valid until the next change of the index).
    SameTarget &list_for(void *x, uint64_t serial) {
        if (SameTarget *list = find(x, serial)) return *list;
        if (x) {
            if (!by_address_.contains(x)) by_address_.assign(x, Two{});
            Two &two = *by_address_.get(x);
            for (SameTarget &list : two.list)
                if (!list.first) {
                    two.serial[&list - two.list] = serial;
                    return list;
                }
        }
        return more_[{x, serial}];
    }
    // Takes the target's list (found by find) out of the index.
    void drop(void *x, uint64_t serial, SameTarget *list) {
        Two *two = x ? by_address_.get(x) : nullptr;
        if (two && list >= two->list && list < two->list + 2) {
            *list = {};
            if (!two->list[0].first && !two->list[1].first) by_address_.erase(x);
            return;
        }
        more_.erase({x, serial});
    }

    PtrMap<Two> by_address_;
    std::unordered_map<Target, SameTarget, TargetHash> more_;
};

struct Scheduler {
    // The work itself lies in the FIFO's blocks, a few to a block: a record
    // stays where it is while others are added and taken at the ends.
    std::deque<Work> fifo;
    WorkByTarget pending;
    PtrMap<bool> qelems; // every queue element made and not freed
    std::vector<std::pair<orn_method, void *>> quit_tasks;
};

Scheduler &sched() {
    static auto *s = new Scheduler;
    return *s;
}

// Whether a message may name a file (orn::message_files_set_allowed).
bool g_files_allowed = true;

// Marks w as not to run; the FIFO lets go of it when it comes up.
void mark_cancelled(Work *w) {
    w->cancelled = true;
    if (w->q) {
        w->q->pending = nullptr;
        w->q = nullptr;
    }
}

void cancel(Work *w) {
    sched().pending.remove(w);
    mark_cancelled(w);
}

// A new record at the end of the FIFO, for the target, to be filled in.
Work &enqueue(void *x, uint64_t serial) {
    auto &s = sched();
    Work &w = s.fifo.emplace_back();
    w.x = x;
    w.serial = serial;
    w.files_refused = !g_files_allowed;
    s.pending.add(&w);
    return w;
}

// Cancels all the work still to run for t.
void cancel_target(const Target &t) {
    for (Work *w = sched().pending.take(t); w;) {
        Work *next = w->next_same;
        w->prev_same = w->next_same = nullptr;
        mark_cancelled(w);
        w = next;
    }
}

// Work for an object that was freed, or for an address now taken by another object.
bool target_gone(void *x, uint64_t serial) { return serial != 0 && !still_live(x, serial); }

} // namespace

// x is still live here: its work was set under its serial, or under 0 when
// it was set while x was no object.
void scheduler_drop_object(void *x) {
    uint64_t serial = serial_of(x);
    cancel_target({x, serial});
    if (serial != 0) cancel_target({x, 0});
}

long scheduler_service(long max_runs) {
    auto &s = sched();
    long runs = 0;
    while (!s.fifo.empty() && runs < max_runs) {
        // Out of the FIFO before it runs: what it sets goes behind the rest.
        // Nothing names the record once it is out of the target's list and
        // its queue element lets go of it.
        Work *front = &s.fifo.front();
        if (!front->cancelled) s.pending.remove(front);
        if (front->q) front->q->pending = nullptr;
        std::optional<Work> taken;
        if (!front->cancelled && !target_gone(front->x, front->serial)) taken.emplace(std::move(*front));
        s.fifo.pop_front();
        if (!taken) continue;
        Work *w = &*taken;
        ++runs;
        const bool files_allowed = g_files_allowed;
        if (w->files_refused) g_files_allowed = false;
        if (orn_qelem *q = w->q) {
            // Cleared above: the routine may set its element again.
            fn_cast<void *(*)(void *)>(q->fn)(q->x);
        } else {
            fn_cast<void (*)(void *, orn_symbol *, short, orn_atom *)>(w->fn)(
                w->x, w->s, static_cast<short>(w->atoms.size()),
                w->atoms.empty() ? nullptr : w->atoms.data());
        }
        g_files_allowed = files_allowed;
    }
    return runs;
}

void scheduler_run_quit_tasks() {
    auto tasks = std::move(sched().quit_tasks);
    sched().quit_tasks.clear();
    for (auto &[fn, arg] : tasks)
        fn_cast<void *(*)(void *)>(fn)(arg);
}

void scheduler_reset() {
    auto &s = sched();
    s.fifo.clear();
    s.pending.clear();
    s.qelems.for_each([](const void *q, bool) { delete static_cast<const orn_qelem *>(q); });
    s.qelems.clear();
    s.quit_tasks.clear();
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_qelem *qelem_new(void *x, orn_method fn) {
    if (!api_check(fn != nullptr, "qelem_new", "null routine")) return nullptr;
    auto *q = new orn_qelem{x, serial_of(x), fn};
    sched().qelems.assign(q, true);
    return q;
}

ORN_API void qelem_set(orn_qelem *q) {
    if (!q || !api_check(sched().qelems.contains(q), "qelem_set", "not a queue element")) return;
    if (q->pending) {
        // Already queued: it runs once, under the refusal if either setting had it.
        if (!g_files_allowed) q->pending->files_refused = true;
        return;
    }
    if (target_gone(q->x, q->serial)) return;
    Work &w = enqueue(q->x, q->serial);
    w.q = q;
    q->pending = &w;
}

ORN_API void qelem_unset(orn_qelem *q) {
    if (!q || !sched().qelems.contains(q)) return;
    if (q->pending) cancel(q->pending);
}

ORN_API void qelem_free(orn_qelem *q) {
    if (!q || !api_check(sched().qelems.contains(q), "qelem_free", "not a queue element")) return;
    qelem_unset(q);
    sched().qelems.erase(q);
    delete q;
}

ORN_API void defer_low(void *x, orn_method fn, orn_symbol *s, short argc, orn_atom *argv) {
    if (!api_check(fn != nullptr, "defer_low", "null routine")) return;
    if (!api_check(argc >= 0 && (argc == 0 || argv), "defer_low", "bad count or atoms")) return;
    Work &w = enqueue(x, serial_of(x));
    w.fn = fn;
    w.s = s;
    w.atoms.assign(argv, argv + argc);
}

ORN_API void quittask_install(orn_method fn, void *arg) {
    if (!api_check(fn != nullptr, "quittask_install", "null routine")) return;
    sched().quit_tasks.emplace_back(fn, arg);
}

} // extern "C"

namespace orn {

void message_files_set_allowed(bool allowed) { rt::g_files_allowed = allowed; }
bool message_files_allowed() { return rt::g_files_allowed; }

} // namespace orn
