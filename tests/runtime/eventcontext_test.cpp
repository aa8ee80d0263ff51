// The event-context chain.
#include "runtime_fixture.h"

namespace runtime_test {
namespace {

// Event contexts form a stack read as a linked list: begin puts a frame in front, end removes the
// front one, and get returns the innermost or null. The tests walk the links, end one frame too
// many, and restart the runtime with a frame open.
class EventContextTest : public RuntimeTest {};

TEST_F(EventContextTest, FramesNestInnermostFirst) {
    EXPECT_EQ(eventcontext_get(), nullptr);
    // Only the addresses of these two matter, to tell the frames' objects apart.
    int patcher = 0, storage = 0;
    eventcontext_begin(8, 0, 0, &patcher);
    eventcontext_begin(15, 1, 0, &storage);
    struct Expect {
        long kind, subtype;
        void *object;
    } chain[] = {{15, 1, &storage}, {8, 0, &patcher}};
    orn_eventcontext *f = eventcontext_get();
    for (const Expect &e : chain) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, e.kind);
        EXPECT_EQ(f->subtype, e.subtype);
        EXPECT_EQ(f->value, 0);
        EXPECT_EQ(f->object, e.object);
        f = f->next;
    }
    EXPECT_EQ(f, nullptr);
    eventcontext_end();
    ASSERT_NE(eventcontext_get(), nullptr);
    EXPECT_EQ(eventcontext_get()->kind, 8);
    eventcontext_end();
    EXPECT_EQ(eventcontext_get(), nullptr);
}

TEST_F(EventContextTest, EndingAnEmptyChainIsReported) {
    eventcontext_end();
    EXPECT_EQ(eventcontext_get(), nullptr);
    EXPECT_TRUE(console_has("eventcontext_end: no frame to end"));
}

TEST_F(EventContextTest, ShutdownDropsOpenFrames) {
    eventcontext_begin(8, 0, 0, nullptr);
    orn::runtime_shutdown();
    orn::runtime_init();
    EXPECT_EQ(eventcontext_get(), nullptr);
    // The restart replaced the runtime that the fixture had prepared, so it is prepared again.
    SetUp();
}

} // namespace
} // namespace runtime_test
