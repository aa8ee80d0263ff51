// Attachment and notification.
//
// object_notify(x, msg, data) reaches, once each:
//   1. x's clients, sender x;
//   2. when x is an attribute object added to an owner O, O's clients, sender x;
//   3. when x (or O) is held by a generic-object box B, B's clients other than
//      the held object, sender B.
// Delivery runs over a snapshot; a client freed or detached meanwhile is skipped.
#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "notify/plans.hpp"
#include "objects/objects.hpp"
#include "symbols/symbols.hpp"

#include <algorithm>
#include <vector>

namespace orn::rt {
namespace {

// The objects whose client lists one notification goes to (at most three),
// and who is named as sender to the clients of each; each delivery.
using Source = NotifySource;
using Delivery = NotifyDelivery;

// The deliveries of one notification: a few on the stack, more on the heap.
class Deliveries {
  public:
    size_t size() const { return n_; }
    const Delivery &operator[](size_t i) const { return i < kSmall ? small_[i] : large_[i - kSmall]; }
    void push_back(const Delivery &d) {
        if (n_ < kSmall)
            small_[n_] = d;
        else
            large_.push_back(d);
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

// The notification routine of a class, from its method table.
orn_method notify_method(const orn_class *c) {
    const Method *m = c->methods.get(hs().notify);
    return m ? m->fn : nullptr;
}

// The notification routine of the class a notification went to last (most
// on a message's path go to objects of one class), kept while the cache
// epoch is unchanged: no method was added since.
struct NotifyRoutine {
    const orn_class *c = nullptr;
    orn_method fn = nullptr;
    uint64_t stamp = 0;
};
NotifyRoutine g_last_routine;

__attribute__((noinline)) orn_method notify_routine_lookup(const orn_class *c) {
    g_last_routine = {c, notify_method(c), cache_epoch()};
    return g_last_routine.fn;
}

__attribute__((noinline)) void check_notify_routine(const orn_class *c, orn_method cached) {
    if (notify_method(c) != cached)
        cache_check_failed("notification routine", "class %s: the cached routine is not the class's",
                           c->name ? c->name->s_name : "?");
}

inline orn_method notify_routine(const orn_class *c) {
    if (g_last_routine.c == c && g_last_routine.stamp == cache_epoch()) {
        if constexpr (kCheckCaches) check_notify_routine(c, g_last_routine.fn);
        return g_last_routine.fn;
    }
    return notify_routine_lookup(c);
}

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
        for (size_t i = 0; i < earlier; ++i)
            sorted.push_back(out[i].client);
        std::sort(sorted.begin(), sorted.end());
    }
    for (orn_object *c : s->clients) {
        if (c == skip) continue;
        bool seen = earlier == 0      ? false
                    : !sorted.empty() ? std::binary_search(sorted.begin(), sorted.end(), c)
                                      : out.has(c, earlier);
        if (!seen)
            out.push_back(
                {c, notify_routine(c->o_class), sender, sender->o_class->name, st(c)->serial, source});
    }
}

// True while a delivery of a snapshot is still due: its client, server and
// sender live, and the client still attached to the server.
inline bool still_due(const Delivery &d, const Source &from) {
    return still_live(d.client, d.client_serial) && still_live(from.server, from.server_serial) &&
           still_live(from.sender, from.sender_serial) && st(from.server)->clients.contains(d.client);
}

// Delivers a snapshot of n deliveries (at(i) is the i-th) from its sources.
template <typename At>
void deliver_snapshot(size_t n, At at, const Source *sources, orn_symbol *msg, void *data) {
    uint64_t epoch = cache_epoch();
    for (size_t i = 0; i < n; ++i) {
        const Delivery &d = at(i);
        // Only a change of the epoch (a free, a detach, a method added) can
        // make a delivery stale or its routine another.
        orn_method fn = d.fn;
        if (cache_epoch() != epoch) {
            if (!still_due(d, sources[d.source])) continue;
            fn = notify_routine(d.client->o_class);
        } else if constexpr (kCheckCaches) {
            if (!still_due(d, sources[d.source]))
                cache_check_failed("notification snapshot", "delivery %zu of %zu is no longer due", i, n);
            check_notify_routine(d.client->o_class, fn);
        }
        if (fn) deliver_to(fn, d.client, d.sender, d.sender_name, msg, data);
    }
}

// Whom a notification of an object reaches, from the lists themselves: the
// object, its owner when it is an attribute of a live one, the box holding
// the object (or its owner), and how many deliveries the three client lists
// hold before repeats are taken out (the box's list without the held object).
struct Reach {
    orn_object *ob;
    orn_object *owner;
    orn_object *holder; // the object the box holds
    orn_object *box;
    const AttachmentList *own, *owners, *boxes;
    size_t total;
};

Reach reach_of(orn_object *ob, const ObjectState &s) {
    Reach r{};
    r.ob = ob;
    r.owner = s.attr_owner && live(s.attr_owner) ? s.attr_owner.get() : nullptr;
    r.holder = r.owner && !s.held_box ? r.owner : ob;
    const ObjectState *h = st(r.holder);
    r.box = h->held_box && still_live(h->held_box, h->held_box_serial) ? h->held_box.get() : nullptr;
    r.own = &s.clients;
    r.owners = r.owner ? &st(r.owner)->clients : nullptr;
    r.boxes = r.box ? &st(r.box)->clients : nullptr;
    size_t from_box = r.boxes ? r.boxes->size() - (r.boxes->contains(r.holder) ? 1 : 0) : 0;
    r.total = r.own->size() + (r.owners ? r.owners->size() : 0) + from_box;
    return r;
}

// The one delivery of a reach of total 1: its client and who is named sender.
void only_delivery(const Reach &r, orn_object **client, orn_object **sender) {
    *client = nullptr;
    *sender = r.ob;
    if (!r.own->empty())
        *client = r.own->front();
    else if (r.owners && !r.owners->empty())
        *client = r.owners->front();
    else {
        *sender = r.box;
        for (orn_object *c : *r.boxes)
            if (c != r.holder) *client = c;
    }
}

// Every delivery of a reach, repeats taken out.
void collect_reach(const Reach &r, Deliveries &out) {
    out.reserve(r.total);
    collect(out, r.ob, r.ob, nullptr);
    if (r.owner) collect(out, r.owner, r.ob, nullptr);
    if (r.box) collect(out, r.box, r.box, r.holder);
}

// The snapshot of a recent notification of an object that reached a few
// clients (GroupPlan, core/internal.hpp), kept on the terms of a plan
// (below) in the object's ObjectRest; this table names the latest few, so
// that a hit needs no look-up of the object's state. The stamp is the
// record's, so a slot whose object was freed since (which moved the epoch)
// never leads to its record.
struct GroupSlot {
    const void *object;
    uint64_t stamp;
    const GroupPlan *plan;
};
constexpr size_t kGroupPlanSlots = 16;
GroupSlot g_group_plans[kGroupPlanSlots];

inline GroupSlot &group_plan_slot(const void *x) {
    auto a = reinterpret_cast<uintptr_t>(x);
    return g_group_plans[((a >> 4) ^ (a >> 9)) & (kGroupPlanSlots - 1)];
}

// Deliveries are made from the plan's record itself. A record replaced or
// freed (with its object) while any delivery from a record is under way
// waits here until the outermost one ends, so none reads a freed record.
size_t g_delivering = 0;
std::vector<GroupPlan *> g_retired_plans;

__attribute__((noinline)) void free_retired_plans() {
    std::vector<GroupPlan *> &v = g_retired_plans;
    while (!v.empty()) {
        GroupPlan *g = v.back();
        v.pop_back();
        delete g;
    }
}

// A notification to several clients: every delivery is snapshotted first.
// A snapshot of a few deliveries is kept as the object's group plan, in the
// table and in the object's own record.
__attribute__((noinline)) void notify_all(const Reach &r, ObjectState &s, orn_symbol *msg, void *data,
                                          uint64_t stamp) {
    Deliveries out;
    collect_reach(r, out);

    constexpr size_t kPlanned = sizeof(GroupPlan::d) / sizeof(Delivery);
    if (out.size() <= kPlanned) {
        // A delivery under way may be reading the record: it gets a new one.
        GroupPlanPtr &own = s.rest_to_change().group_plan;
        if (!own || g_delivering) own.reset(new GroupPlan);
        GroupPlan &g = *own;
        g.object = r.ob;
        g.stamp = stamp;
        g.n = out.size();
        g.nsources = out.nsources;
        for (size_t i = 0; i < out.nsources; ++i)
            g.sources[i] = out.sources[i];
        for (size_t i = 0; i < out.size(); ++i)
            g.d[i] = out[i];
        group_plan_slot(r.ob) = {r.ob, stamp, &g};
    }
    deliver_snapshot(
        out.size(), [&out](size_t i) -> const Delivery & { return out[i]; }, out.sources, msg, data);
}

// A notification whose group plan holds, delivered from the record (which
// the deliveries may replace but not free meanwhile).
__attribute__((noinline)) void notify_group(const GroupPlan &g, orn_symbol *msg, void *data) {
    ++g_delivering;
    deliver_snapshot(
        g.n, [&g](size_t i) -> const Delivery & { return g.d[i]; }, g.sources, msg, data);
    if (--g_delivering == 0 && !g_retired_plans.empty()) free_retired_plans();
}

// The check build: a plan, or a group plan, against the reach worked out again.
Reach checked_reach(void *x, const char *cache) {
    const ObjectState *s = state_of(x);
    if (!s) cache_check_failed(cache, "%p is planned for but is not live", x);
    return reach_of(static_cast<orn_object *>(x), *s);
}

__attribute__((noinline)) void check_group_plan(const GroupPlan &g, void *x) {
    Reach r = checked_reach(x, "notification group plan");
    if (r.total <= 1)
        cache_check_failed("notification group plan", "%p: the lists give %zu deliveries, not several", x,
                           r.total);
    Deliveries out;
    collect_reach(r, out);
    if (out.size() != g.n || out.nsources != g.nsources)
        cache_check_failed("notification group plan",
                           "%p: %zu deliveries from %zu lists planned, %zu from %zu now", x, g.n, g.nsources,
                           out.size(), out.nsources);
    for (size_t i = 0; i < g.nsources; ++i) {
        const Source &a = g.sources[i], &b = out.sources[i];
        if (a.server != b.server || a.server_serial != b.server_serial || a.sender != b.sender ||
            a.sender_serial != b.sender_serial || a.sender_name != b.sender_name)
            cache_check_failed("notification group plan", "%p: list %zu differs", x, i);
    }
    for (size_t i = 0; i < g.n; ++i)
        if (g.d[i].client != out[i].client || g.d[i].client_serial != out[i].client_serial ||
            g.d[i].source != out[i].source || g.d[i].fn != out[i].fn || g.d[i].sender != out[i].sender ||
            g.d[i].sender_name != out[i].sender_name)
            cache_check_failed("notification group plan", "%p: delivery %zu planned to %p, now to %p", x, i,
                               static_cast<void *>(g.d[i].client), static_cast<void *>(out[i].client));
}

// Keeps in slot p the plan of x for a reach of at most one delivery.
void make_plan(void *x, const Reach &r, Plan &p, uint64_t stamp) {
    if (r.total == 0) {
        p = {x, stamp, nullptr, nullptr, nullptr, nullptr};
        return;
    }
    orn_object *client, *sender;
    only_delivery(r, &client, &sender);
    p = {x, stamp, notify_routine(client->o_class), client, sender, sender->o_class->name};
}

// The one delivery that a notification leaves to its caller
// (object_attr_setvalueof_alone): to client, through routine, naming sender;
// left is set when it was left out.
struct Sole {
    const void *client;
    const void *sender;
    orn_method routine;
    bool left;
};

// Whether the plan's one delivery is left out: never for object_notify
// (kLeave false, no sole), else when it is the one sole names.
template <bool kLeave> inline bool leaves(const Plan &p, Sole *sole) {
    if constexpr (kLeave) {
        sole->left = p.client == sole->client && p.sender == sole->sender && p.fn == sole->routine;
        return sole->left;
    }
    return false;
}

// object_notify without a plan: finds whom the notification of x (live,
// with state s) reaches, keeps the plan in slot p when it reaches at most one
// client (a group plan when it reaches a few), and delivers (leaving out the
// one delivery that leaves names).
template <bool kLeave>
__attribute__((noinline)) orn_err notify_unplanned(void *x, ObjectState *s, orn_symbol *msg, void *data,
                                                   Plan &p, uint64_t stamp, Sole *sole) {
    Reach r = reach_of(static_cast<orn_object *>(x), *s);
    // Most notifications reach one client: it is called at once, as no
    // other delivery can come between to make it stale.
    if (r.total <= 1) {
        make_plan(x, r, p, stamp);
        if (p.fn && !leaves<kLeave>(p, sole)) deliver_to(p.fn, p.client, p.sender, p.sender_name, msg, data);
        return ORN_ERR_NONE;
    }
    notify_all(r, *s, msg, data, stamp);
    return ORN_ERR_NONE;
}

// object_notify without a plan in the tables: by the object's own group plan
// when it holds, else unplanned.
template <bool kLeave>
__attribute__((noinline)) orn_err notify_untabled(void *x, orn_symbol *msg, void *data, Plan &p,
                                                  uint64_t stamp, Sole *sole) {
    ObjectState *s = state_of(x);
    if (!s) return ORN_ERR_INVALID_PTR;
    const ObjectRest *rest = s->rest_if_made();
    if (rest && rest->group_plan && rest->group_plan->stamp == stamp) {
        if constexpr (kCheckCaches) check_group_plan(*rest->group_plan, x);
        notify_group(*rest->group_plan, msg, data);
        return ORN_ERR_NONE;
    }
    return notify_unplanned<kLeave>(x, s, msg, data, p, stamp, sole);
}

// object_notify, which with kLeave leaves out the one delivery that sole names.
template <bool kLeave> inline orn_err notify_leaving(void *x, orn_symbol *msg, void *data, Sole *sole) {
    Plan &p = plan_slot(x);
    uint64_t stamp = cache_epoch();
    // Plans and group slots are made for live objects alone: none matches a
    // null x, which the whole way refuses.
    if (p.object != x || p.stamp != stamp) {
        const GroupSlot &g = group_plan_slot(x);
        if (g.object == x && g.stamp == stamp) {
            if constexpr (kCheckCaches) check_group_plan(*g.plan, x);
            notify_group(*g.plan, msg, data);
            return ORN_ERR_NONE;
        }
        return notify_untabled<kLeave>(x, msg, data, p, stamp, sole);
    }
    if constexpr (kCheckCaches) check_plan(p, x);
    if (p.fn && !leaves<kLeave>(p, sole)) deliver_to(p.fn, p.client, p.sender, p.sender_name, msg, data);
    return ORN_ERR_NONE;
}

} // namespace

Plan g_plans[kPlanSlots];

void check_plan(const Plan &p, void *x) {
    Reach r = checked_reach(x, "notification plan");
    if (r.total > 1)
        cache_check_failed("notification plan", "%p: the plan names at most one client, the lists give %zu",
                           x, r.total);
    orn_object *client = nullptr, *sender = nullptr;
    if (r.total == 1) only_delivery(r, &client, &sender);
    if (p.client != client)
        cache_check_failed("notification plan", "%p: the plan names client %p, the lists %p", x,
                           static_cast<void *>(p.client), static_cast<void *>(client));
    if (!client) return;
    if (p.sender != sender || p.sender_name != sender->o_class->name)
        cache_check_failed("notification plan", "%p: the plan names sender %p, the lists %p", x,
                           static_cast<void *>(p.sender), static_cast<void *>(sender));
    if (p.fn != notify_method(client->o_class))
        cache_check_failed("notification plan", "%p: the plan's routine is not the client class's", x);
}

void GroupPlanFree::operator()(GroupPlan *g) const noexcept {
    if (g_delivering)
        g_retired_plans.push_back(g);
    else
        delete g;
}

bool notify_unless_only_unplanned(void *x, orn_symbol *msg, void *data, const void *client,
                                  const void *sender, orn_method routine) {
    Sole sole{client, sender, routine, false};
    notify_leaving<true>(x, msg, data, &sole);
    return sole.left;
}

void notify_drop_object(orn_object *x) {
    ObjectState *s = st(x);
    // Last first: each is then found at the end of x's own list.
    while (!s->clients.empty()) {
        orn_object *c = s->clients.back();
        detach(*st(c), c, *s, x);
    }
    if (ObjectRest *r = s->rest_if_made())
        while (!r->servers.empty()) {
            orn_object *v = r->servers.back();
            detach(*s, x, *st(v), v);
        }
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_err object_attach_byptr(void *client, void *server) {
    ObjectState *c = state_of(client);
    ObjectState *s = state_of(server);
    if (!api_check(c && s, "object_attach_byptr", "not a live object")) return ORN_ERR_INVALID_PTR;
    attach(*c, static_cast<orn_object *>(client), *s, static_cast<orn_object *>(server));
    return ORN_ERR_NONE;
}

// The namespace is not kept: no host call looks a server up by it (see
// docs/host.md, "Notification and attachment").
ORN_API orn_err object_attach_byptr_register(void *client, void *server, orn_symbol *) {
    return object_attach_byptr(client, server);
}

ORN_API orn_err object_detach_byptr(void *client, void *server) {
    ObjectState *c = state_of(client);
    ObjectState *s = state_of(server);
    if (!c || !s) return ORN_ERR_INVALID_PTR;
    if (!detach(*c, static_cast<orn_object *>(client), *s, static_cast<orn_object *>(server)))
        return ORN_ERR_GENERIC;
    return ORN_ERR_NONE;
}

ORN_API orn_err object_notify(void *x, orn_symbol *msg, void *data) {
    return notify_leaving<false>(x, msg, data, nullptr);
}

} // extern "C"
