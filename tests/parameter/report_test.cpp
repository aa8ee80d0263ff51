// In parameter mode, changes of the value are reported to the parameter
// system; a change that the instance's own store of a bound value caused is not.
#include "parameter_fixture.h"

namespace vexil_test {
namespace {

using ParameterReportTest = ParameterTest;

// Each case makes a fresh instance, turns its parameter mode on, clears the log and then performs
// one write of 5, so whatever the log holds afterwards came from that write alone.
TEST_F(ParameterReportTest, ChangesReachTheSystemUnlessTheInstanceCausedThem) {
    // TargetChanges on an unbound case has no target to write, so it sets the instance's own
    // attribute "v" instead.
    enum class Act { InstanceWrites, TargetChanges };
    struct Case {
        const char *name;
        const char *target; // box text of the target, scripted "t"; none: unbound
        const char *path;   // bindto
        Act act;
        Lines calls;
    };
    const Case cases[] = {
        {"bound value written by the instance", "number", "t", Act::InstanceWrites, {}},
        {"bound value changed elsewhere", "number", "t", Act::TargetChanges, {"changed 1: 5"}},
        {"bound attribute written by the instance",
         "test.attrs",
         "t@level",
         Act::InstanceWrites,
         {"changed 1: 5"}},
        {"bound attribute changed elsewhere", "test.attrs", "t@level", Act::TargetChanges, {"changed 1: 5"}},
        {"own value written", nullptr, nullptr, Act::InstanceWrites, {"changed 1: 5"}},
        {"own value attribute written", nullptr, nullptr, Act::TargetChanges, {"changed 1: 5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *t = c.target ? box(c.target, "t") : nullptr;
        std::string text = std::string("vexil v") + (c.path ? std::string(" ") + c.path : "");
        void *b = printed_vexil(text.c_str());
        vexil_object *x = vexil(b);
        ASSERT_NE(x, nullptr);
        // A case whose binding failed would behave like an unbound one, so the binding is checked
        // against what the case asked for before anything is measured.
        ASSERT_EQ(x->binding.target_box != nullptr, c.target != nullptr);
        set_mode(x, 1);
        orn::service_queues();
        // Switching the mode on can itself hand the value over, so the queue is run and the log
        // emptied before the write under test.
        orn::parameter_log_clear();

        orn_atom five;
        atom_setlong(&five, 5);
        // The second character of the path tells an attribute from a value: "t@level" has '@' at
        // index 1, while "t" has its terminating null there. This works only while targets have
        // one-letter names.
        if (c.act == Act::InstanceWrites)
            object_setvalueof(x, 1, &five);
        else if (!c.target)
            object_attr_setvalueof(x, sym("v"), 1, &five);
        else if (c.path[1] == '@')
            object_attr_setvalueof(jbox_get_object(t), sym("level"), 1, &five);
        else
            object_setvalueof(jbox_get_object(t), 1, &five);

        EXPECT_EQ(calls(x), c.calls);
        EXPECT_EQ(value_of(x), "5");
        orn::box_free(b);
        if (t) orn::box_free(t);
    }
}

TEST_F(ParameterReportTest, OutsideParameterModeNothingIsReported) {
    void *t = box("number", "t");
    void *b = printed_vexil("vexil v t");
    orn_atom five;
    atom_setlong(&five, 5);
    object_setvalueof(jbox_get_object(t), 1, &five);
    EXPECT_EQ(calls(vexil(b)), Lines{});
    // The printed 5 shows that the change did reach the instance, so the empty call list is not
    // the result of a missing binding.
    EXPECT_EQ(printed(), Lines{"5"});
}

} // namespace
} // namespace vexil_test
