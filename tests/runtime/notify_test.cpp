// Attachment and notification delivery: once per client, in attachment
// order, safe against detaching and freeing during delivery.
#include "runtime_fixture.h"

#include "core/internal.hpp"

#include <algorithm>
#include <vector>

namespace runtime_test {
namespace {

class NotifyTest : public RuntimeTest {};

// A notification routine that no class has.
void *attr_default_set_stand_in(void *, void *, void *, void *, void *) { return nullptr; }

TEST_F(NotifyTest, DeliversOnceToEachClientInAttachmentOrder) {
    Probe *server = new_probe();
    Probe *a = new_probe();
    Probe *b = new_probe();
    object_attach_byptr(a, server);
    object_attach_byptr_register(b, server, cs->s_box);
    object_attach_byptr(a, server); // a second attachment keeps one
    object_attach_byptr_register(a, server, cs->s_box);
    int data = 0;
    object_notify(server, cs->s_modified, &data);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].client, a);
    EXPECT_EQ(notices[1].client, b);
    for (auto &n : notices) {
        EXPECT_EQ(n.msg, cs->s_modified);
        EXPECT_EQ(n.sender, server);
        EXPECT_EQ(n.data, &data);
    }
    notices.clear();
    EXPECT_EQ(object_detach_byptr(a, server), ORN_ERR_NONE);
    EXPECT_NE(object_detach_byptr(a, server), ORN_ERR_NONE);
    object_notify(server, cs->s_modified, nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].client, b);
}

// A client's class may gain its notification routine, or another in its
// place, between two notifications: each goes to the routine the class has then.
int g_first_calls = 0, g_second_calls = 0;
void *first_routine(void *, void *, void *, void *, void *) { return ++g_first_calls, nullptr; }
void *second_routine(void *, void *, void *, void *, void *) { return ++g_second_calls, nullptr; }

TEST_F(NotifyTest, EachNotificationReachesTheRoutineTheClassHasThen) {
    g_first_calls = g_second_calls = 0;
    orn_class *late = class_new("late_listener", nullptr, nullptr, sizeof(orn_object), nullptr, 0);
    Probe *server = new_probe();
    auto *client = static_cast<orn_object *>(object_alloc(late));
    object_attach_byptr(client, server);
    struct Step {
        const char *name;
        const char *add; // routine added to the class before the notification, if any
        orn_method routine;
        int first, second;
    };
    const Step steps[] = {
        {"no routine yet", nullptr, nullptr, 0, 0},
        {"routine added", "notify", orn_method_cast(&first_routine), 1, 0},
        {"unchanged", nullptr, nullptr, 2, 0},
        {"replaced", "notify", orn_method_cast(&second_routine), 2, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.add) class_addmethod(late, step.routine, step.add, ORN_ARG_CODE, 0);
        object_notify(server, cs->s_modified, nullptr);
        EXPECT_EQ(g_first_calls, step.first);
        EXPECT_EQ(g_second_calls, step.second);
    }
    freeobject(client);
}

TEST_F(NotifyTest, AnObjectAttachedToItselfHearsItself) {
    Probe *x = new_probe();
    object_attach_byptr_register(x, x, cs->s_box);
    object_notify(x, cs->s_modified, nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].sender, x);
    // Detaching from itself, as a free method does, works also when never attached.
    Probe *y = new_probe();
    object_detach_byptr(y, y);
    EXPECT_TRUE(orn::console_lines().empty());
}

// Hooks run by a probe when notified.
void detach_other(Probe *self, const Notice &n) { object_detach_byptr(self->user, n.sender); }
void free_other(Probe *self, const Notice &) {
    if (self->user) {
        freeobject(self->user);
        self->user = nullptr;
    }
}
void free_sender(Probe *self, const Notice &n) {
    if (self->user) {
        self->user = nullptr;
        freeobject(n.sender);
    }
}
// Detaches the other client, then has the sender notify again from inside
// the delivery, which plans that notification anew.
void detach_other_and_notify_again(Probe *self, const Notice &n) {
    if (!self->user) return;
    object_detach_byptr(self->user, n.sender);
    self->user = nullptr;
    object_notify(n.sender, n.msg, nullptr);
}

TEST_F(NotifyTest, ClientsThatGoAwayDuringDeliveryAreSkipped) {
    struct Case {
        const char *name;
        void (*hook)(Probe *, const Notice &);
        bool later_client_hears;
    } cases[] = {
        {"detached", &detach_other, false},
        {"freed", &free_other, false},
        {"server freed", &free_sender, false},
        {"detached, server notifies again", &detach_other_and_notify_again, false},
    };
    // Each case also after a first notification to the same clients, which
    // the host may remember: the repeat must skip the same ones.
    for (bool repeat : {false, true})
        for (const Case &k : cases) {
            Probe *server = new_probe();
            Probe *first = new_probe();
            Probe *later = new_probe();
            object_attach_byptr(first, server);
            object_attach_byptr(later, server);
            if (repeat) object_notify(server, cs->s_modified, nullptr);
            notices.clear();
            first->on_notify = k.hook;
            first->user = later;
            object_notify(orn::rt::live(server) ? server : nullptr, cs->s_modified, nullptr);
            bool heard = false;
            for (auto &n : notices)
                heard |= n.client == later && n.msg == cs->s_modified;
            EXPECT_EQ(heard, k.later_client_hears) << k.name << (repeat ? ", repeated" : "");
            for (Probe *p : {server, first, later})
                if (orn::rt::live(p)) freeobject(p);
        }
}

TEST_F(NotifyTest, FreeingTellsClientsThenForgetsEveryAttachment) {
    Probe *server = new_probe();
    Probe *client = new_probe();
    Probe *other = new_probe();
    object_attach_byptr(client, server);
    object_attach_byptr(server, other); // the freed object is also someone's client
    freeobject(server);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].client, client);
    EXPECT_EQ(notices[0].msg, cs->s_free);
    EXPECT_EQ(notices[0].sender, server);
    notices.clear();
    object_notify(other, cs->s_modified, nullptr);
    EXPECT_TRUE(notices.empty()) << "a freed object receives nothing";
    EXPECT_TRUE(orn::rt::state_of(client)->rest().servers.empty());
    EXPECT_TRUE(orn::rt::state_of(other)->clients.empty());
}

TEST_F(NotifyTest, GoingAwayIsSentOnceAndOnlyToTheObjectsOwnClients) {
    Probe *box = new_probe();
    Probe *held = new_probe();
    Probe *boxwatch = new_probe();
    object_attach_byptr(boxwatch, box);
    orn::rt::set_held_box(held, box);
    // A box tells its clients first, then frees what it holds.
    orn::rt::notify_going_away(box);
    freeobject(held);
    freeobject(box);
    auto got = notices_of(boxwatch);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, cs->s_free);
    EXPECT_EQ(got[0].sender, box);
}

// A list of many attachments (a patcher's clients, a storage object's
// servers in a large patch) stays in attachment order through every mix of
// attaching, detaching and freeing, in both ways: each step is checked
// against a plain model of the two lists, and the notifications and the
// going-away notices reach the clients in that order.
TEST_F(NotifyTest, LongAttachmentListsKeepTheirOrderThroughEveryChange) {
    constexpr size_t kObjects = 300;
    Probe *server = new_probe();
    Probe *client = new_probe(); // a client of every object: its servers list grows as long
    std::vector<Probe *> objects;
    for (size_t i = 0; i < kObjects; ++i)
        objects.push_back(new_probe());
    std::vector<void *> clients_model, servers_model;
    auto attached = [](const std::vector<void *> &model, void *x) {
        return std::find(model.begin(), model.end(), x) != model.end();
    };
    auto erase = [](std::vector<void *> &model, void *x) {
        model.erase(std::find(model.begin(), model.end(), x));
    };
    auto list_of = [](const orn::rt::AttachmentList &l) { return std::vector<void *>(l.begin(), l.end()); };
    uint64_t seed = 12345;
    auto next = [&seed](size_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return size_t(seed >> 33) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        // Runs of attachments first, so that the lists grow long, then a mix.
        size_t k = step < 600 ? size_t(step) % kObjects : next(kObjects);
        Probe *o = objects[k];
        if (next(5) == 0) {
            // Freed and made anew: it leaves both lists.
            if (attached(clients_model, o)) erase(clients_model, o);
            if (attached(servers_model, o)) erase(servers_model, o);
            freeobject(o);
            objects[k] = new_probe();
        } else if (step < 600 || next(2) == 0) {
            if (!attached(clients_model, o)) clients_model.push_back(o);
            object_attach_byptr(o, server);
            if (!attached(servers_model, o)) servers_model.push_back(o);
            object_attach_byptr(client, o);
        } else {
            bool was = attached(clients_model, o);
            if (was) erase(clients_model, o);
            EXPECT_EQ(object_detach_byptr(o, server) == ORN_ERR_NONE, was) << "step " << step;
            if (attached(servers_model, o)) erase(servers_model, o);
            object_detach_byptr(client, o);
        }
        const orn::rt::ObjectState *ss = orn::rt::state_of(server), *cs_ = orn::rt::state_of(client);
        ASSERT_EQ(list_of(ss->clients), clients_model) << "step " << step;
        ASSERT_EQ(list_of(cs_->rest().servers), servers_model) << "step " << step;
        ASSERT_EQ(ss->clients.size(), clients_model.size());
        ASSERT_EQ(ss->clients.contains(o), attached(clients_model, o)) << "step " << step;
        if (!clients_model.empty()) {
            ASSERT_EQ(ss->clients.front(), clients_model.front());
            ASSERT_EQ(ss->clients.back(), clients_model.back());
        }
        if (step % 100 == 0) {
            notices.clear();
            object_notify(server, cs->s_modified, nullptr);
            std::vector<void *> heard;
            for (const Notice &n : notices)
                heard.push_back(n.client);
            ASSERT_EQ(heard, clients_model) << "step " << step;
        }
    }
    notices.clear();
    freeobject(server);
    std::vector<void *> told;
    for (const Notice &n : notices)
        if (n.msg == cs->s_free) told.push_back(n.client);
    EXPECT_EQ(told, clients_model) << "going away, in attachment order";
    for (Probe *o : objects)
        freeobject(o);
    EXPECT_TRUE(orn::rt::state_of(client)->rest().servers.empty());
}

// Whom a notification reaches is worked out again after every change that
// can alter it; each step's notification is sent twice, as a repeat must
// reach the same clients as the first.
TEST_F(NotifyTest, EachNotificationFollowsTheAttachmentsAndHoldersOfTheMoment) {
    Probe *x = new_probe();
    Probe *a = new_probe();
    Probe *box = new_probe();
    Probe *boxwatch = new_probe();
    Probe *owner = new_probe();
    Probe *ownerwatch = new_probe();
    object_attach_byptr(boxwatch, box);
    object_attach_byptr(ownerwatch, owner);
    void *attr = attribute_new("self", cs->s_atom, 0, nullptr, nullptr);
    struct Heard {
        void *client, *sender;
    };
    struct Step {
        const char *name;
        void (*change)(Probe *x, Probe *a, Probe *box, Probe *owner, void *attr);
        bool of_attr; // the attribute notifies, else x
        std::vector<Heard> heard;
    };
    const Step steps[] = {
        {"no clients", [](Probe *, Probe *, Probe *, Probe *, void *) {}, false, {}},
        {"one client",
         [](Probe *x, Probe *a, Probe *, Probe *, void *) { object_attach_byptr(a, x); },
         false,
         {{a, x}}},
        {"held by a box",
         [](Probe *x, Probe *, Probe *box, Probe *, void *) { orn::rt::set_held_box(x, box); },
         false,
         {{a, x}, {boxwatch, box}}},
        {"client detached",
         [](Probe *x, Probe *a, Probe *, Probe *, void *) { object_detach_byptr(a, x); },
         false,
         {{boxwatch, box}}},
        {"let go by the box",
         [](Probe *x, Probe *, Probe *, Probe *, void *) { orn::rt::set_held_box(x, nullptr); },
         false,
         {}},
        {"held again",
         [](Probe *x, Probe *, Probe *box, Probe *, void *) { orn::rt::set_held_box(x, box); },
         false,
         {{boxwatch, box}}},
        {"attribute on its own", [](Probe *, Probe *, Probe *, Probe *, void *) {}, true, {}},
        {"attribute added to an owner",
         [](Probe *, Probe *, Probe *, Probe *owner, void *attr) { object_addattr(owner, attr); },
         true,
         {{ownerwatch, attr}}},
        {"owner held by the box",
         [](Probe *, Probe *, Probe *box, Probe *owner, void *) { orn::rt::set_held_box(owner, box); },
         true,
         {{ownerwatch, attr}, {boxwatch, box}}},
        {"owner let go",
         [](Probe *, Probe *, Probe *, Probe *owner, void *) { orn::rt::set_held_box(owner, nullptr); },
         true,
         {{ownerwatch, attr}}},
    };
    for (const Step &step : steps) {
        step.change(x, a, box, owner, attr);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(step.name) + (round ? ", repeated" : ""));
            notices.clear();
            object_notify(step.of_attr ? attr : static_cast<void *>(x), cs->s_modified, nullptr);
            ASSERT_EQ(notices.size(), step.heard.size());
            for (size_t i = 0; i < notices.size(); ++i) {
                EXPECT_EQ(notices[i].client, step.heard[i].client) << i;
                EXPECT_EQ(notices[i].sender, step.heard[i].sender) << i;
            }
        }
    }
}

// More objects notified in turn than the host's tables of recent plans hold
// (each keeps its own plan then): every round reaches each object's clients
// of the moment, in order, and a change of one object's list is heard at
// its next notification.
TEST_F(NotifyTest, ManyObjectsNotifiedInTurnReachTheClientsOfTheMoment) {
    Probe *a = new_probe(), *b = new_probe(), *c = new_probe();
    std::vector<Probe *> servers;
    for (int i = 0; i < 100; ++i) {
        Probe *s = new_probe();
        object_attach_byptr(a, s);
        object_attach_byptr(b, s);
        servers.push_back(s);
    }
    struct Round {
        const char *name;
        void (*change)(std::vector<Probe *> &servers, Probe *a, Probe *b, Probe *c);
        size_t server;                                                     // whose clients differ then
        std::vector<const Probe *> (*heard)(Probe *a, Probe *b, Probe *c); // the clients of that server
    };
    const Round rounds[] = {
        {"first", [](std::vector<Probe *> &, Probe *, Probe *, Probe *) {}, 0,
         [](Probe *a, Probe *b, Probe *) {
             return std::vector<const Probe *>{a, b};
         }},
        {"again, planned", [](std::vector<Probe *> &, Probe *, Probe *, Probe *) {}, 0,
         [](Probe *a, Probe *b, Probe *) {
             return std::vector<const Probe *>{a, b};
         }},
        {"a detached from one",
         [](std::vector<Probe *> &servers, Probe *a, Probe *, Probe *) {
             object_detach_byptr(a, servers[7]);
         },
         7, [](Probe *, Probe *b, Probe *) { return std::vector<const Probe *>{b}; }},
        {"c attached to another",
         [](std::vector<Probe *> &servers, Probe *, Probe *, Probe *c) {
             object_attach_byptr(c, servers[42]);
         },
         42,
         [](Probe *a, Probe *b, Probe *c) {
             return std::vector<const Probe *>{a, b, c};
         }},
    };
    for (const Round &r : rounds) {
        SCOPED_TRACE(r.name);
        r.change(servers, a, b, c);
        notices.clear();
        for (Probe *s : servers)
            object_notify(s, cs->s_modified, s);
        std::vector<Notice> want;
        for (size_t i = 0; i < servers.size(); ++i) {
            std::vector<const Probe *> clients{a, b};
            if (i == r.server) clients = r.heard(a, b, c);
            if (i == 7 && r.server > 7) clients = {b};
            for (const Probe *client : clients)
                want.push_back({const_cast<Probe *>(client), cs->s_modified, servers[i], servers[i]});
        }
        ASSERT_EQ(notices.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(notices[i].client, want[i].client) << i;
            EXPECT_EQ(notices[i].sender, want[i].sender) << i;
            EXPECT_EQ(notices[i].data, want[i].data) << i;
        }
    }
    for (Probe *s : servers)
        freeobject(s);
    freeobject(a);
    freeobject(b);
    freeobject(c);
}

// object_attr_setvalueof_alone leaves the announcement of a write to the
// owner only while the owner alone would hear it, through the routine and
// from the sender named; an observer attached anywhere the announcement
// reaches (the owner, the attribute, the box holding the owner) hears it as
// after object_attr_setvalueof, and once it leaves, the owner is alone again.
TEST_F(NotifyTest, AWriteThatItsOwnerAloneHearsIsLeftToTheOwner) {
    enum where { nowhere, at_owner, at_attribute, at_box };
    struct Case {
        const char *name;
        where observer;
        bool other_routine, other_sender;
    } cases[] = {
        {"the owner alone", nowhere, false, false},
        {"an observer of the owner", at_owner, false, false},
        {"an observer of the attribute", at_attribute, false, false},
        {"an observer of the box holding the owner", at_box, false, false},
        {"another routine named", nowhere, true, false},
        {"another sender named", nowhere, false, true},
    };
    for (const Case &k : cases) {
        Probe *owner = new_probe();
        Probe *box = new_probe();
        void *attr = attribute_new("v", cs->s_long, 0, nullptr, nullptr);
        ASSERT_EQ(object_addattr(owner, attr), ORN_ERR_NONE) << k.name;
        orn::rt::set_held_box(owner, box);
        object_attach_byptr(owner, owner);
        object_attach_byptr(owner, box);
        orn_method routine = orn::rt::find_method(owner, gensym("notify"))->fn;
        orn_method named = k.other_routine ? orn_method_cast(&attr_default_set_stand_in) : routine;
        void *sender = k.other_sender ? static_cast<void *>(owner) : attr;
        Probe *observer = new_probe();
        void *server = k.observer == at_owner       ? static_cast<void *>(owner)
                       : k.observer == at_attribute ? attr
                       : k.observer == at_box       ? static_cast<void *>(box)
                                                    : nullptr;
        // Alone, observed, alone again after the observer left.
        for (int round = 0; round < 3; ++round) {
            bool observed = round == 1 && server;
            if (round == 1 && server) object_attach_byptr(observer, server);
            if (round == 2 && server) object_detach_byptr(observer, server);
            bool expect_withheld = !k.other_routine && !k.other_sender && !observed;
            notices.clear();
            orn_atom a = long_atom(7 + round);
            orn_alone_write answer{-1, -1, &a, nullptr};
            EXPECT_EQ(object_attr_setvalueof_alone(owner, gensym("v"), 1, &a, sender, named, &answer),
                      ORN_ERR_NONE)
                << k.name;
            EXPECT_EQ(object_attr_getlong(owner, gensym("v")), 7 + round) << k.name;
            EXPECT_EQ(answer.withheld, expect_withheld ? 1 : 0) << k.name << ", round " << round;
            // The value is handed out with the delivery left out, and only then.
            EXPECT_EQ(answer.stored != nullptr, expect_withheld) << k.name << ", round " << round;
            if (answer.stored) {
                EXPECT_EQ(answer.stored_count, 1) << k.name;
                EXPECT_EQ(atom_getlong(answer.stored), 7 + round) << k.name;
            }
            std::vector<void *> heard;
            for (const Notice &n : notices) {
                heard.push_back(n.client);
                EXPECT_EQ(n.msg, cs->s_attr_modified) << k.name;
                EXPECT_EQ(n.data, attr) << k.name;
                EXPECT_EQ(n.sender,
                          n.client == observer && k.observer == at_box ? static_cast<void *>(box) : attr)
                    << k.name;
            }
            std::vector<void *> expected;
            if (!expect_withheld) {
                if (k.observer == at_attribute && observed) expected.push_back(observer);
                expected.push_back(owner);
                if ((k.observer == at_owner || k.observer == at_box) && observed)
                    expected.push_back(observer);
            }
            EXPECT_EQ(heard, expected) << k.name << ", round " << round;
        }
        freeobject(observer);
        orn::rt::set_held_box(owner, nullptr);
        freeobject(owner);
        freeobject(box);
    }
}

// The value that an alone write hands out is what the attribute's "get" gives
// after the write: converted to its type, through its setter; none while its
// getter or its class's "get" is another's, or the write takes the clip
// filter's way (which announces as object_attr_setvalueof does).
orn_err doubled_set(void *x, void *attr, long argc, orn_atom *argv) {
    if (argc <= 0) return ORN_ERR_GENERIC;
    using Store = orn_err (*)(void *, void *, long, orn_atom *);
    auto store = reinterpret_cast<Store>(object_method_imp(attr, gensym("set_default"), 0, nullptr));
    orn_atom twice = long_atom(2 * atom_getlong(argv));
    return store(x, attr, 1, &twice);
}
orn_err seven_get(void *, void *, long *argc, orn_atom **argv) {
    if (*argc <= 0 || !*argv) return ORN_ERR_GENERIC;
    **argv = long_atom(7);
    *argc = 1;
    return ORN_ERR_NONE;
}
void *nine_get(void *, void *, void *argc, void *argv) {
    **static_cast<orn_atom **>(argv) = long_atom(9);
    *static_cast<long *>(argc) = 1;
    return nullptr;
}

TEST_F(NotifyTest, AnAloneWriteHandsOutTheValueAsItsGetGivesIt) {
    enum change { none, setter, getter, clip, class_get };
    struct Case {
        const char *name;
        orn_symbol *type;
        change made;
        std::vector<orn_atom> written;
        bool withheld, handed;
        std::vector<orn_atom> read; // through "get"
    } cases[] = {
        {"a float into long", cs->s_long, none, {float_atom(2.75)}, true, true, {long_atom(2)}},
        {"a list into float64",
         cs->s_float64,
         none,
         {long_atom(1), long_atom(2)},
         true,
         true,
         {float_atom(1), float_atom(2)}},
        {"emptied", cs->s_atom, none, {}, true, true, {}},
        {"through a setter of its own", cs->s_long, setter, {long_atom(4)}, true, true, {long_atom(8)}},
        {"a getter of its own", cs->s_long, getter, {long_atom(4)}, true, false, {long_atom(7)}},
        {"the clip filter", cs->s_long, clip, {long_atom(40)}, false, false, {long_atom(10)}},
        {"the class's get replaced", cs->s_long, class_get, {long_atom(4)}, true, false, {long_atom(9)}},
    };
    for (const Case &k : cases) {
        Probe *owner = new_probe();
        void *attr = attribute_new("v", k.type, 0, nullptr, nullptr);
        ASSERT_EQ(object_addattr(owner, attr), ORN_ERR_NONE) << k.name;
        object_attach_byptr(owner, owner);
        orn_method routine = orn::rt::find_method(owner, gensym("notify"))->fn;
        auto setmethod = [&](const char *which, orn_method fn) {
            void *args[2] = {gensym(which), reinterpret_cast<void *>(fn)};
            object_method_imp(attr, gensym("setmethod"), 2, args);
        };
        if (k.made == setter) setmethod("set", orn_method_cast(&doubled_set));
        if (k.made == getter) setmethod("get", orn_method_cast(&seven_get));
        if (k.made == clip) attr_addfilter_clip(attr, 0, 10, 1, 1);
        if (k.made == class_get)
            class_addmethod(static_cast<orn_object *>(attr)->o_class, orn_method_cast(&nine_get), "get",
                            ORN_ARG_CODE, 0);
        orn_alone_write answer{-1, -1, nullptr, nullptr};
        std::vector<orn_atom> written = k.written;
        EXPECT_EQ(object_attr_setvalueof_alone(owner, gensym("v"), long(written.size()), written.data(), attr,
                                               routine, &answer),
                  ORN_ERR_NONE)
            << k.name;
        EXPECT_EQ(answer.withheld, k.withheld ? 1 : 0) << k.name;
        // The default set routine is told while the class answers with the host's.
        void *set_default = object_method_imp(attr, gensym("set_default"), 0, nullptr);
        EXPECT_EQ(reinterpret_cast<void *>(answer.set_default), k.made == class_get ? nullptr : set_default)
            << k.name;
        orn_atom room[4];
        long count = 4;
        orn_atom *read = room;
        void *args[3] = {owner, &count, &read};
        object_method_imp(attr, cs->s_get, 3, args);
        EXPECT_EQ(text_of(count, read), text_of(long(k.read.size()), k.read.data())) << k.name;
        ASSERT_EQ(answer.stored != nullptr, k.handed) << k.name;
        if (answer.stored) {
            EXPECT_EQ(text_of(answer.stored_count, answer.stored), text_of(count, read)) << k.name;
        }
        freeobject(owner);
    }
}

} // namespace
} // namespace runtime_test
