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
#include "objects/objects.hpp"

#include <orn/runtime.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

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

// The queued work that has neither run nor been cancelled, by target.
class WorkByTarget {
  public:
    void add(Work *w) {
        SameTarget &list = lists_[{w->x, w->serial}];
        w->prev_same = list.last;
        w->next_same = nullptr;
        (list.last ? list.last->next_same : list.first) = w;
        list.last = w;
    }
    void remove(Work *w) {
        auto it = lists_.find({w->x, w->serial});
        if (it == lists_.end()) return;
        SameTarget &list = it->second;
        if (!w->prev_same && list.first != w) return; // not in the list
        (w->prev_same ? w->prev_same->next_same : list.first) = w->next_same;
        (w->next_same ? w->next_same->prev_same : list.last) = w->prev_same;
        w->prev_same = w->next_same = nullptr;
        if (!list.first) lists_.erase(it);
    }
    // Takes the target's list out of the index and hands out its first work.
    Work *take(const Target &t) {
        auto it = lists_.find(t);
        if (it == lists_.end()) return nullptr;
        Work *first = it->second.first;
        lists_.erase(it);
        return first;
    }
    void clear() { lists_.clear(); }

  private:
    std::unordered_map<Target, SameTarget, TargetHash> lists_;
};

struct Scheduler {
    std::deque<std::unique_ptr<Work>> fifo;
    WorkByTarget pending;
    std::unordered_set<orn_qelem *> qelems;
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

void enqueue(std::unique_ptr<Work> w) {
    w->files_refused = !g_files_allowed;
    auto &s = sched();
    s.pending.add(w.get());
    s.fifo.push_back(std::move(w));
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
        std::unique_ptr<Work> w = std::move(s.fifo.front());
        s.fifo.pop_front();
        if (!w->cancelled) s.pending.remove(w.get());
        if (w->cancelled || target_gone(w->x, w->serial)) {
            if (w->q) w->q->pending = nullptr;
            continue;
        }
        ++runs;
        const bool files_allowed = g_files_allowed;
        if (w->files_refused) g_files_allowed = false;
        if (orn_qelem *q = w->q) {
            // Clear first: the routine may set its element again.
            q->pending = nullptr;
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
    for (orn_qelem *q : s.qelems)
        delete q;
    s.qelems.clear();
    s.quit_tasks.clear();
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_qelem *qelem_new(void *x, orn_method fn) {
    if (!api_check(fn != nullptr, "qelem_new", "null routine")) return nullptr;
    auto *q = new orn_qelem{x, serial_of(x), fn};
    sched().qelems.insert(q);
    return q;
}

ORN_API void qelem_set(orn_qelem *q) {
    if (!q || !api_check(sched().qelems.count(q) != 0, "qelem_set", "not a queue element")) return;
    if (q->pending) {
        // Already queued: it runs once, under the refusal if either setting had it.
        if (!g_files_allowed) q->pending->files_refused = true;
        return;
    }
    if (target_gone(q->x, q->serial)) return;
    auto w = std::make_unique<Work>();
    w->x = q->x;
    w->serial = q->serial;
    w->q = q;
    q->pending = w.get();
    enqueue(std::move(w));
}

ORN_API void qelem_unset(orn_qelem *q) {
    if (!q || !sched().qelems.count(q)) return;
    if (q->pending) cancel(q->pending);
}

ORN_API void qelem_free(orn_qelem *q) {
    if (!q || !api_check(sched().qelems.count(q) != 0, "qelem_free", "not a queue element")) return;
    qelem_unset(q);
    sched().qelems.erase(q);
    delete q;
}

ORN_API void defer_low(void *x, orn_method fn, orn_symbol *s, short argc, orn_atom *argv) {
    if (!api_check(fn != nullptr, "defer_low", "null routine")) return;
    if (!api_check(argc >= 0 && (argc == 0 || argv), "defer_low", "bad count or atoms")) return;
    uint64_t serial = serial_of(x);
    auto w = std::make_unique<Work>();
    w->x = x;
    w->serial = serial;
    w->fn = fn;
    w->s = s;
    w->atoms.assign(argv, argv + argc);
    enqueue(std::move(w));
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
