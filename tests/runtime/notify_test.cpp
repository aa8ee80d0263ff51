// Attachment and notification delivery: once per client, in attachment
// order, safe against detaching and freeing during delivery.
#include "runtime_fixture.h"

#include "core/internal.hpp"

namespace runtime_test {
namespace {

class NotifyTest : public RuntimeTest {};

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

TEST_F(NotifyTest, ClientsThatGoAwayDuringDeliveryAreSkipped) {
    struct Case {
        const char *name;
        void (*hook)(Probe *, const Notice &);
        bool later_client_hears;
    } cases[] = {
        {"detached", &detach_other, false},
        {"freed", &free_other, false},
        {"server freed", &free_sender, false},
    };
    for (const Case &k : cases) {
        notices.clear();
        Probe *server = new_probe();
        Probe *first = new_probe();
        Probe *later = new_probe();
        object_attach_byptr(first, server);
        object_attach_byptr(later, server);
        first->on_notify = k.hook;
        first->user = later;
        object_notify(orn::rt::live(server) ? server : nullptr, cs->s_modified, nullptr);
        bool heard = false;
        for (auto &n : notices) heard |= n.client == later && n.msg == cs->s_modified;
        EXPECT_EQ(heard, k.later_client_hears) << k.name;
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
    EXPECT_TRUE(orn::rt::state_of(client)->servers.empty());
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

} // namespace
} // namespace runtime_test
