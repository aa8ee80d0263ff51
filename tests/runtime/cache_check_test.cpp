// The check build (VEXIL_CHECK_CACHES): a cache whose answer differs from
// the data it stands for ends the process with what differed.
#include "runtime_fixture.h"

#include "core/internal.hpp"

namespace runtime_test {
namespace {

class CacheCheckTest : public RuntimeTest {};

TEST_F(CacheCheckTest, AStaleAnswerAbortsWithWhatDiffered) {
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    Probe *x = new_probe();
    ASSERT_NE(orn::rt::state_of(x), nullptr);
    orn::rt::LiveCacheSlot &slot = orn::rt::g_live_cache[orn::rt::live_cache_slot(x)];
    ASSERT_EQ(slot.object, x);
    EXPECT_DEATH(
        {
            slot.state = reinterpret_cast<orn::rt::ObjectState *>(&slot); // another state than the table's
            orn::rt::state_of(x);
        },
        "cache check: live objects: .* is cached with state .*, the table has");
    freeobject(x);
}

} // namespace
} // namespace runtime_test
