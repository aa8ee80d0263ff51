// An integer at the inlet of an instance bound to a number box in a
// subpatcher, and a storage object's recall through the same instance.
#include "support/binding_helpers.h"

namespace vexil_test {
namespace {

class RequestTest : public BindingTest {};

TEST_F(RequestTest, ValueGoesToTheBoundNumberAndComesOutByThru) {
    struct Case {
        const char *name;
        long thru;
        std::vector<std::string> from_inlet;
        std::vector<std::string> from_recall;
    } cases[] = {
        {"thru 0", 0, {}, {}},
        {"thru 1", 1, {"5"}, {"5"}},
        {"thru 2", 2, {}, {"5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *level = make("number", "level", subpatcher("sub", p));
        void *storage = make("vexilstorage", nullptr, p);
        Probe gain = probe("vexil gain sub:level @thru " + std::to_string(c.thru), "out", p);
        ASSERT_NE(gain.x, nullptr);
        ASSERT_EQ(gain.x->binding.target_box, level);
        take_printed();

        send(gain.box, "5");
        EXPECT_EQ(value(level), "5");
        EXPECT_EQ(value(gain.x), "5");
        EXPECT_EQ(take_printed(), c.from_inlet);

        send_selector(storage, "store", "1");
        send(level, "7");
        EXPECT_EQ(value(gain.x), "7");
        take_printed();

        send_selector(storage, "recall", "1");
        EXPECT_EQ(value(level), "5");
        EXPECT_EQ(take_printed(), c.from_recall);
        EXPECT_TRUE(take_console().empty());
    }
}

} // namespace
} // namespace vexil_test
