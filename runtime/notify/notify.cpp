// Attachment and notification.
//
// object_notify(x, msg, data) reaches, once each:
//   1. x's clients, sender x;
//   2. when x is an attribute object added to an owner O, O's clients, sender x;
//   3. when x (or O) is held by a generic-object box B, B's clients other than
//      the held object, sender B.
// Delivery runs over a snapshot; a client freed or detached meanwhile is skipped.
#include "attributes/attributes.hpp"
#include "classes_impl/classes.hpp"
#include "core/core.hpp"
#include "objects/objects.hpp"
#include "symbols/symbols.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orn::rt {
namespace {

// Servers registered for attachment in a namespace (object_attach_byptr_register).
std::unordered_map<orn_symbol *, std::unordered_set<void *>> &attach_spaces() {
    static auto *m = new std::unordered_map<orn_symbol *, std::unordered_set<void *>>;
    return *m;
}

bool contains(const std::vector<orn_object *> &v, const void *x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

void erase_ptr(std::vector<orn_object *> &v, const void *x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// The objects whose client lists one notification goes to (at most three),
// and who is named as sender to the clients of each.
struct Source {
    orn_object *server; // whose client list the clients were taken from
    uint64_t server_serial;
    orn_object *sender;
    uint64_t sender_serial;
    orn_symbol *sender_name;
};

struct Delivery {
    orn_object *client;
    uint64_t client_serial;
    size_t source;
};

// The deliveries of one notification: a few on the stack, more on the heap.
class Deliveries {
  public:
    size_t size() const { return n_; }
    const Delivery &operator[](size_t i) const { return i < kSmall ? small_[i] : large_[i - kSmall]; }
    void push_back(const Delivery &d) {
        if (n_ < kSmall) small_[n_] = d;
        else large_.push_back(d);
        ++n_;
    }
    void reserve(size_t n) {
        if (n > kSmall) large_.reserve(n - kSmall);
    }
    bool has(const orn_object *c, size_t before) const {
        for (size_t i = 0; i < before; ++i)
            if ((*this)[i].client == c) return true;
        return false;
    }

    Source sources[3];
    size_t nsources = 0;

  private:
    static constexpr size_t kSmall = 8;
    Delivery small_[kSmall];
    std::vector<Delivery> large_;
    size_t n_ = 0;
};

// The notification routine of the class a notification went to last (most
// on a message's path go to objects of one class), kept while no method was
// added and no class deleted.
struct NotifyRoutine {
    const orn_class *c = nullptr;
    orn_method fn = nullptr;
    uint64_t stamp = 0;
};
NotifyRoutine g_last_routine;

__attribute__((noinline)) orn_method notify_routine_lookup(const orn_class *c) {
    const Method *m = c->methods.get(hs().notify);
    g_last_routine = {c, m ? m->fn : nullptr, g_method_changes};
    return g_last_routine.fn;
}

inline orn_method notify_routine(const orn_class *c) {
    if (g_last_routine.c == c && g_last_routine.stamp == g_method_changes) return g_last_routine.fn;
    return notify_routine_lookup(c);
}

// Calls a client's notification routine (a code-9 method of four arguments).
void deliver_to(orn_method fn, orn_object *client, orn_object *sender, orn_symbol *sender_name,
                orn_symbol *msg, void *data) {
    using Notify = void *(*)(void *, void *, void *, void *, void *);
    fn_cast<Notify>(fn)(client, sender_name, msg, sender, data);
}

// Removals from any client list since the process started. While neither
// this nor the count of freed objects has changed, a snapshot of client lists
// taken earlier is still exact.
uint64_t g_detaches = 0;

// Client lists never name a freed object, so their states are read directly.
void collect(Deliveries &out, orn_object *server, orn_object *sender, const orn_object *skip) {
    ObjectState *s = st(server);
    if (s->clients.empty()) return;
    size_t source = out.nsources++;
    out.sources[source] = {server, s->serial, sender, st(sender)->serial, sender->o_class->name};
    // One list holds no duplicates: a client can only repeat one taken from an earlier list.
    size_t earlier = out.size();
    std::vector<const orn_object *> sorted; // the earlier clients, when there are many to compare
    if (earlier * s->clients.size() > 256) {
        for (size_t i = 0; i < earlier; ++i) sorted.push_back(out[i].client);
        std::sort(sorted.begin(), sorted.end());
    }
    for (orn_object *c : s->clients) {
        if (c == skip) continue;
        bool seen = earlier == 0 ? false
                    : !sorted.empty() ? std::binary_search(sorted.begin(), sorted.end(), c)
                                      : out.has(c, earlier);
        if (!seen) out.push_back({c, st(c)->serial, source});
    }
}

// Delivers a snapshot of n deliveries (at(i) is the i-th) from its sources.
template <typename At>
void deliver_snapshot(size_t n, At at, const Source *sources, orn_symbol *msg, void *data) {
    uint64_t frees = untracked_count(), detaches = g_detaches;
    for (size_t i = 0; i < n; ++i) {
        const Delivery &d = at(i);
        const Source &from = sources[d.source];
        // Only a free or a detach since the snapshot can make a delivery stale.
        if (untracked_count() != frees || g_detaches != detaches) {
            if (!still_live(d.client, d.client_serial) || !still_live(from.server, from.server_serial) ||
                !still_live(from.sender, from.sender_serial))
                continue;
            if (!contains(st(from.server)->clients, d.client)) continue;
        }
        if (orn_method fn = notify_routine(d.client->o_class))
            deliver_to(fn, d.client, from.sender, from.sender_name, msg, data);
    }
}

// The snapshot of a recent notification of an object that reached a few
// clients, kept on the terms of a plan (below): while the cache epoch is what
// it was when the snapshot was taken, the same notification reaches the same
// clients from the same sources.
struct GroupPlan {
    const void *object;
    uint64_t stamp;
    size_t n;
    size_t nsources;
    Source sources[3];
    Delivery d[4];
};
constexpr size_t kGroupPlanSlots = 16;
GroupPlan g_group_plans[kGroupPlanSlots];

inline GroupPlan &group_plan_slot(const void *x) {
    auto a = reinterpret_cast<uintptr_t>(x);
    return g_group_plans[((a >> 4) ^ (a >> 9)) & (kGroupPlanSlots - 1)];
}

// A notification to several clients: every delivery is snapshotted first.
// A snapshot of a few deliveries is kept as the object's group plan.
__attribute__((noinline)) void notify_all(orn_object *ob, orn_object *owner, orn_object *box,
                                          orn_object *holder, size_t total, orn_symbol *msg, void *data,
                                          uint64_t stamp) {
    Deliveries out;
    out.reserve(total);
    collect(out, ob, ob, nullptr);
    if (owner) collect(out, owner, ob, nullptr);
    if (box) collect(out, box, box, holder);

    constexpr size_t kPlanned = sizeof(GroupPlan::d) / sizeof(Delivery);
    if (out.size() <= kPlanned) {
        GroupPlan &g = group_plan_slot(ob);
        g.object = ob;
        g.stamp = stamp;
        g.n = out.size();
        g.nsources = out.nsources;
        for (size_t i = 0; i < out.nsources; ++i) g.sources[i] = out.sources[i];
        for (size_t i = 0; i < out.size(); ++i) g.d[i] = out[i];
    }
    deliver_snapshot(out.size(), [&out](size_t i) -> const Delivery & { return out[i]; }, out.sources, msg, data);
}

// A notification whose group plan holds: the snapshot is copied first, as the
// deliveries may replace the plan.
__attribute__((noinline)) void notify_group(const GroupPlan &g, orn_symbol *msg, void *data) {
    Source sources[3];
    Delivery d[4];
    size_t n = g.n;
    for (size_t i = 0; i < g.nsources; ++i) sources[i] = g.sources[i];
    for (size_t i = 0; i < n; ++i) d[i] = g.d[i];
    deliver_snapshot(n, [&d](size_t i) -> const Delivery & { return d[i]; }, sources, msg, data);
}

// Whom a recent notification of an object reached: its one client (none: it
// reached nobody), the client's notification routine (none: it has none) and
// the sender named to it. A notification to a few clients keeps a group plan
// instead (above), one to more keeps none.
// The answer depends on the client lists, the attribute's owner, the boxes
// holding the object and its owner, the liveness of these and the client
// class's methods. So a plan holds while no attachment was made or removed,
// no attribute added or removed, no object freed, no object given to or taken
// from a box and no method added or class deleted since it was made: its
// stamp is the cache epoch of then. An object that matches a plan is live, as
// nothing was freed since.
struct Plan {
    const void *object;
    uint64_t stamp;
    orn_method fn;
    orn_object *client;
    orn_object *sender;
    orn_symbol *sender_name;
};
constexpr size_t kPlanSlots = 64;
Plan g_plans[kPlanSlots];

inline uint64_t plan_stamp() { return g_cache_epoch; }
inline Plan &plan_slot(const void *x) {
    auto a = reinterpret_cast<uintptr_t>(x);
    return g_plans[((a >> 4) ^ (a >> 10)) & (kPlanSlots - 1)];
}

// object_notify without a plan: finds whom the notification reaches, keeps
// the plan in slot p when it reaches at most one client (a group plan when it
// reaches a few), and delivers.
__attribute__((noinline)) orn_err notify_unplanned(void *x, orn_symbol *msg, void *data, Plan &p, uint64_t stamp) {
    ObjectState *s = state_of(x);
    if (!s) return ORN_ERR_INVALID_PTR;
    auto *ob = static_cast<orn_object *>(x);
    orn_object *owner = s->attr_owner && live(s->attr_owner) ? s->attr_owner : nullptr;
    orn_object *holder = owner && !s->held_box ? owner : ob;
    ObjectState *h = st(holder);
    orn_object *box = h->held_box && still_live(h->held_box, h->held_box_serial) ? h->held_box : nullptr;

    // Most notifications reach one client: it is called at once, as no
    // other delivery can come between to make it stale.
    const std::vector<orn_object *> *own = &s->clients, *owners = owner ? &st(owner)->clients : nullptr,
                                    *boxes = box ? &st(box)->clients : nullptr;
    size_t from_box = boxes ? boxes->size() - (contains(*boxes, holder) ? 1 : 0) : 0;
    size_t total = own->size() + (owners ? owners->size() : 0) + from_box;
    if (total == 0) {
        p = {x, stamp, nullptr, nullptr, nullptr, nullptr};
        return ORN_ERR_NONE;
    }
    if (total == 1) {
        orn_object *client = nullptr, *sender = ob;
        if (!own->empty()) client = own->front();
        else if (owners && !owners->empty()) client = owners->front();
        else {
            sender = box;
            for (orn_object *c : *boxes)
                if (c != holder) client = c;
        }
        orn_method fn = notify_routine(client->o_class);
        p = {x, stamp, fn, client, sender, sender->o_class->name};
        if (fn) deliver_to(fn, client, sender, p.sender_name, msg, data);
        return ORN_ERR_NONE;
    }

    notify_all(ob, owner, box, holder, total, msg, data, stamp);
    return ORN_ERR_NONE;
}

} // namespace

void notify_drop_object(orn_object *x) {
    ObjectState *s = st(x);
    ++g_detaches;
    note_cache_change();
    for (orn_object *c : s->clients)
        if (ObjectState *cs_ = state_of(c)) erase_ptr(cs_->servers, x);
    for (orn_object *v : s->servers)
        if (ObjectState *vs = state_of(v)) erase_ptr(vs->clients, x);
    s->clients.clear();
    s->servers.clear();
    for (auto &[ns, set] : attach_spaces()) set.erase(x);
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_err object_attach_byptr(void *client, void *server) {
    ObjectState *c = state_of(client);
    ObjectState *s = state_of(server);
    if (!api_check(c && s, "object_attach_byptr", "not a live object")) return ORN_ERR_INVALID_PTR;
    if (contains(s->clients, client)) return ORN_ERR_NONE;
    note_cache_change();
    s->clients.push_back(static_cast<orn_object *>(client));
    c->servers.push_back(static_cast<orn_object *>(server));
    return ORN_ERR_NONE;
}

ORN_API orn_err object_attach_byptr_register(void *client, void *server, orn_symbol *name_space) {
    if (!live(server) || !live(client)) return object_attach_byptr(client, server);
    if (name_space) attach_spaces()[name_space].insert(server);
    return object_attach_byptr(client, server);
}

ORN_API orn_err object_detach_byptr(void *client, void *server) {
    ObjectState *c = state_of(client);
    ObjectState *s = state_of(server);
    if (!c || !s) return ORN_ERR_INVALID_PTR;
    if (!contains(s->clients, client)) return ORN_ERR_GENERIC;
    ++g_detaches;
    note_cache_change();
    erase_ptr(s->clients, client);
    erase_ptr(c->servers, server);
    return ORN_ERR_NONE;
}

ORN_API orn_err object_notify(void *x, orn_symbol *msg, void *data) {
    Plan &p = plan_slot(x);
    uint64_t stamp = plan_stamp();
    if (p.object != x || p.stamp != stamp || !x) {
        const GroupPlan &g = group_plan_slot(x);
        if (g.object == x && g.stamp == stamp && x) {
            notify_group(g, msg, data);
            return ORN_ERR_NONE;
        }
        return notify_unplanned(x, msg, data, p, stamp);
    }
    if (p.fn) deliver_to(p.fn, p.client, p.sender, p.sender_name, msg, data);
    return ORN_ERR_NONE;
}

} // extern "C"
