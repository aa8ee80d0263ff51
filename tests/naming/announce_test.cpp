// The announcement to storage objects: what each one receives, the order of
// the calls, the rule that ends an announcement, and `invisible`.
#include "naming_fixture.h"

#include <functional>

namespace vexil_test {
namespace {

class AnnounceTest : public NamingTest {
  protected:
    // Announcements received by the storage object of that box.
    static std::vector<orn::StorageAnnouncement> received(void *storage_box) {
        std::vector<orn::StorageAnnouncement> out;
        for (const auto &a : orn::storage_log())
            if (a.storage == jbox_get_object(storage_box)) out.push_back(a);
        return out;
    }
    static std::vector<std::string> names(const orn::StorageAnnouncement &a) {
        std::vector<std::string> out;
        for (orn_symbol *s : a.names)
            out.push_back(text(s));
        return out;
    }
    void *top_sym() const { return gensym("<<top>>"); }
    // Announces x with the log emptied first: what the storage objects receive
    // then is this announcement alone.
    static void bubble_afresh(vexil_object *x, orn_symbol *message = nullptr) {
        orn::storage_log_clear();
        bubble(x, message);
    }
    // One announcement as a whole: the count, the acceptances so far, the
    // patchers and the names from the instance up.
    static void expect_announcement(const orn::StorageAnnouncement &a, long count, long accepted,
                                    const std::vector<void *> &patchers,
                                    const std::vector<std::string> &path) {
        EXPECT_EQ(a.count, count);
        EXPECT_EQ(a.accepted, accepted);
        EXPECT_EQ(a.patchers, patchers);
        EXPECT_EQ(names(a), path);
    }
    // What an observer heard; outlives the host of the test.
    std::vector<Notice> heard;
    static void refuse(void *storage_box) {
        object_attr_setlong(jbox_get_object(storage_box), gensym("accept"), 0);
    }
};

TEST_F(AnnounceTest, TopLevelStorageReceivesThePathToTheTop) {
    void *storage = make_box(top, "vexilstorage");
    vexil_object *x = vexil_of(make_box(top, "vexil foo"));
    ASSERT_TRUE(x);

    bubble_afresh(x);
    auto got = received(storage);
    ASSERT_EQ(got.size(), 1u);
    expect_announcement(got[0], 2, 0, {top, top_sym()}, {"foo", "<<top>>"});
}

TEST_F(AnnounceTest, LoadAnnouncesTheInstance) {
    void *storage = make_box(top, "vexilstorage");
    make_box(top, "vexil foo");
    auto got = received(storage);
    ASSERT_FALSE(got.empty());
    for (const auto &a : got)
        EXPECT_EQ(names(a), (std::vector<std::string>{"foo", "<<top>>"}));
}

// An instance in a subpatcher S of the top patcher T, storage in both.
TEST_F(AnnounceTest, EachLevelReceivesThePathFromItsLevelDown) {
    struct Case {
        const char *name;
        bool inner_accepts;
        size_t outer_calls;
        long outer_accepted;
    };
    const Case cases[] = {
        {"inner accepts", true, 1, 1},
        {"inner refuses: the walk ends", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *t = fresh_patcher();
        void *outer = make_box(t, "vexilstorage");
        void *holder = make_box(t, "patcher sub");
        void *s = orn::box_subpatcher(holder);
        void *inner = make_box(s, "vexilstorage");
        if (!c.inner_accepts) refuse(inner);
        vexil_object *x = vexil_of(make_box(s, "vexil foo"));
        ASSERT_TRUE(x);

        bubble_afresh(x);
        auto in = received(inner);
        ASSERT_EQ(in.size(), 1u);
        expect_announcement(in[0], 2, 0, {s, t}, {"foo", "sub"});
        EXPECT_EQ(varname(holder), "sub");

        auto out = received(outer);
        ASSERT_EQ(out.size(), c.outer_calls);
        if (c.outer_calls)
            expect_announcement(out[0], 3, c.outer_accepted, {s, t, top_sym()}, {"foo", "sub", "<<top>>"});
    }
}

// Two storage objects in one patcher and one above; a refusal ends the
// announcement only while nobody has accepted yet.
TEST_F(AnnounceTest, RefusalEndsTheWalkOnlyBeforeAnAcceptance) {
    struct Case {
        const char *name;
        bool first_accepts, second_accepts;
        size_t second_calls, above_calls;
        long second_accepted;
    };
    const Case cases[] = {
        {"both accept", true, true, 1, 1, 1},
        {"first accepts, second refuses", true, false, 1, 1, 1},
        {"first refuses", false, true, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *t = fresh_patcher();
        void *above = make_box(t, "vexilstorage");
        void *s = orn::box_subpatcher(make_box(t, "patcher sub"));
        void *first = make_box(s, "vexilstorage");
        vexil_object *x = vexil_of(make_box(s, "vexil foo"));
        void *second = make_box(s, "vexilstorage");
        ASSERT_TRUE(x);
        if (!c.first_accepts) refuse(first);
        if (!c.second_accepts) refuse(second);

        bubble_afresh(x);
        EXPECT_EQ(received(first).size(), 1u);
        auto got = received(second);
        ASSERT_EQ(got.size(), c.second_calls);
        if (c.second_calls) {
            EXPECT_EQ(got[0].accepted, c.second_accepted);
        }
        EXPECT_EQ(received(above).size(), c.above_calls);
    }
}

TEST_F(AnnounceTest, RefusalLeavesThePatchersAboveUnnamed) {
    std::vector<void *> holders;
    void *inner = nest(top, 3, &holders);
    refuse(make_box(inner, "vexilstorage"));
    vexil_object *x = vexil_of(make_box(inner, "vexil foo"));
    for (void *h : holders)
        jbox_set_varname(h, cs->s_empty);

    bubble(x);
    EXPECT_EQ(varname(holders[2]), "Untitled");
    EXPECT_EQ(varname(holders[1]), "");
    EXPECT_EQ(varname(holders[0]), "");
}

TEST_F(AnnounceTest, WithoutStorageEveryPatcherOnThePathIsNamed) {
    void *outer_box = make_box(top, "patcher outer");
    void *inner_box = make_box(orn::box_subpatcher(outer_box), "patcher inner");
    void *voices = make_box(orn::box_subpatcher(inner_box), "voices 2 voice.pat");
    std::vector<void *> made = orn::voices_newbox(voices, "vexil foo");
    orn::service_queues();
    ASSERT_EQ(made.size(), 2u);
    for (void *b : {outer_box, inner_box, voices})
        jbox_set_varname(b, cs->s_empty);

    bubble(vexil_of(made[1]));
    EXPECT_EQ(varname(voices), "voice");
    EXPECT_EQ(varname(inner_box), "inner");
    EXPECT_EQ(varname(outer_box), "outer");
    EXPECT_TRUE(orn::storage_log().empty());
}

TEST_F(AnnounceTest, HostedPatcherNameCarriesTheIndex) {
    void *storage = make_box(top, "vexilstorage");
    void *voices = make_box(top, "voices 3 voice.pat", "osc");
    std::vector<void *> made = orn::voices_newbox(voices, "vexil foo");
    orn::service_queues();
    ASSERT_EQ(made.size(), 3u);

    bubble_afresh(vexil_of(made[2]));
    auto got = received(storage);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(names(got[0]), (std::vector<std::string>{"foo", "osc.2", "<<top>>"}));
    EXPECT_EQ(got[0].patchers, (std::vector<void *>{voice(voices, 2), top, top_sym()}));
}

// Every announcement of an instance in a patcher of its own reaches the
// storage objects with one path, also when it is the one that names the
// patchers on the way: voice 0 of an unnamed voices box and the second of two
// sibling patchers that derive the same name.
TEST_F(AnnounceTest, EachAnnouncementCarriesTheSamePath) {
    struct Case {
        const char *name;
        std::function<void *(void *patcher)> inner; // builds the patcher the instance goes into
        std::vector<std::string> path;              // names from the instance up
    };
    const Case cases[] = {
        {"voice 0 of an unnamed voices box",
         [](void *p) { return voice(orn::patcher_newbox(p, "voices 2 voice.pat"), 0); },
         {"foo", "voice", "<<top>>"}},
        {"voice 1 of an unnamed voices box",
         [](void *p) { return voice(orn::patcher_newbox(p, "voices 2 voice.pat"), 1); },
         {"foo", "voice.1", "<<top>>"}},
        {"the second of two patcher filter boxes",
         [](void *p) {
             orn::patcher_newbox(p, "patcher filter", "filter");
             return orn::box_subpatcher(orn::patcher_newbox(p, "patcher filter"));
         },
         {"foo", "filter[1]", "<<top>>"}},
        {"the second of two voices boxes of one title",
         [](void *p) {
             orn::patcher_newbox(p, "voices 2 voice.pat", "voice");
             return voice(orn::patcher_newbox(p, "voices 2 voice.pat"), 0);
         },
         {"foo", "voice[1]", "<<top>>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = fresh_patcher();
        void *storage = make_box(p, "vexilstorage");
        orn::storage_log_clear();
        vexil_object *x = vexil_of(make_box(c.inner(p), "vexil foo"));
        ASSERT_TRUE(x);
        bubble(x);
        bubble(x);
        auto got = received(storage);
        ASSERT_GE(got.size(), 3u) << "announced at load and by each bubble_now";
        for (const auto &a : got)
            EXPECT_EQ(names(a), c.path);
    }
}

TEST_F(AnnounceTest, AnotherMessageIsCalledByItsName) {
    void *storage = make_box(top, "vexilstorage");
    vexil_object *x = vexil_of(make_box(top, "vexil foo"));
    bubble_afresh(x, gensym("vexil_new"));
    EXPECT_EQ(received(storage).size(), 1u);
    bubble(x, gensym("not_a_storage_method"));
    EXPECT_EQ(received(storage).size(), 1u);
}

// The arrays carry the instance's own entry and 255 levels of patchers: the
// storage object 254 levels up receives 256 entries, the one above nothing.
TEST_F(AnnounceTest, NestingDeeperThanTheArraysStopsTheWalk) {
    std::vector<void *> holders;
    void *inner = nest(top, 300, &holders);
    void *last = make_box(orn::box_subpatcher(holders[300 - 255]), "vexilstorage");
    void *beyond = make_box(orn::box_subpatcher(holders[300 - 256]), "vexilstorage");
    vexil_object *x = vexil_of(make_box(inner, "vexil foo"));
    ASSERT_TRUE(x);

    bubble_afresh(x);
    auto got = received(last);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].count, 256);
    EXPECT_EQ(got[0].patchers.back(), orn::box_subpatcher(holders[300 - 256]));
    EXPECT_EQ(text(got[0].names.back()), "Untitled");
    EXPECT_TRUE(received(beyond).empty());
}

TEST_F(AnnounceTest, InvisibleWithdrawsTheInstance) {
    void *storage = make_box(top, "vexilstorage");
    vexil_object *x = vexil_of(make_box(top, "vexil foo"));
    make_observer(x, &heard);
    orn::storage_log_clear();
    orn_symbol *invisible = gensym("invisible");
    auto invisible_sent = [&] { return notice_count(heard, invisible); };

    object_attr_setlong(x, invisible, 1);
    object_attr_setlong(x, invisible, 1);
    EXPECT_EQ(invisible_sent(), 1);
    EXPECT_EQ(x->invisible, 1);
    bubble(x);
    EXPECT_TRUE(received(storage).empty());

    object_attr_setlong(x, invisible, 0);
    EXPECT_EQ(received(storage).size(), 1u);
    object_attr_setlong(x, invisible, 0);
    EXPECT_EQ(received(storage).size(), 1u);
    EXPECT_EQ(invisible_sent(), 1);

    // Only the low 32 bits count.
    object_attr_setlong(x, invisible, orn_long(1) << 32);
    EXPECT_EQ(x->invisible, 0);
}

} // namespace
} // namespace vexil_test
