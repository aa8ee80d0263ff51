// The double-click that opens the parameter window, and pull requests
// forwarded along bound instances.
#include "parameter_fixture.h"

namespace vexil_test {
namespace {

using ParameterWindowPullTest = ParameterTest;

// Every case has a patcher of its own, so a hub installed for one case cannot serve the next.
TEST_F(ParameterWindowPullTest, DoubleClickOpensTheWindowOfTheHub) {
    struct Case {
        const char *name;
        bool mode, hub;
        long windows;
        Lines console;
    };
    const Case cases[] = {
        {"parameter mode with a hub", true, true, 1, {}},
        {"parameter mode without a hub", true, false, 0, {"parameter: missing parameter hub."}},
        {"outside parameter mode", false, true, 0, {}},
        {"outside parameter mode without a hub", false, false, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *patcher = orn::patcher_new();
        void *hub = c.hub ? orn::parameters_install_hub(patcher) : nullptr;
        void *b = orn::patcher_newbox(patcher, "vexil v");
        orn::service_queues();
        set_mode(vexil(b), c.mode);
        // Cleared after loading and the mode switch, so only the double-click can account for the
        // console lines.
        orn::console_clear();

        object_method_imp(vexil(b), sym("dblclick"), 0, nullptr);
        // Without a hub the pointer is null, and the count is expected to be 0.
        EXPECT_EQ(orn::parameter_hub_window_count(hub), c.windows);
        EXPECT_EQ(console_texts(), c.console);
        // Runs only for the case that expects the message, which must be obtrusive and name no
        // object as its source.
        for (const auto &l : orn::console_lines()) {
            EXPECT_EQ(l.kind, orn::ConsoleKind::Obtrusive);
            EXPECT_EQ(l.object, nullptr);
        }
        orn::patcher_free(patcher);
    }
}

TEST_F(ParameterWindowPullTest, EachPatcherHasItsOwnHub) {
    void *with_hub = orn::patcher_new();
    void *hub = orn::parameters_install_hub(with_hub);
    // Installing again returns the hub already there, so the call also serves as a lookup.
    EXPECT_EQ(orn::parameters_install_hub(with_hub), hub);
    EXPECT_EQ(orn::parameters_install_hub(top), orn::parameters_install_hub(top));
    EXPECT_NE(orn::parameters_install_hub(top), hub);
    // The hub is also found in the patcher's hub holder, under the name "_parameter_hub".
    EXPECT_EQ(object_obex_lookup(jpatcher_get_hubholder(with_hub), sym("_parameter_hub"), nullptr), hub);
}

TEST_F(ParameterWindowPullTest, PullRequestsAreForwardedToTheSource) {
    box("paramtest.source 1", "src");
    void *inner = box("vexil inner src");
    // Bound through the name "inner", which is the first instance's own argument, as that box gets
    // no scripting name. A request to outer therefore takes two steps: outer to inner, then inner
    // to the source.
    void *outer = box("vexil outer inner");
    void *lone = box("vexil lone");
    void *numbox = box("number", "n");
    void *to_number = box("vexil tonumber n");
    orn::service_queues();
    ASSERT_NE(vexil(outer)->binding.target_box, nullptr);
    ASSERT_NE(vexil(inner)->binding.target_box, nullptr);
    (void)numbox;

    struct Case {
        const char *name;
        void *box;
        void *answer;
    };
    // The source answers with the address of pull_answer, so comparing pointers proves that the
    // request got all the way to it. Null means that nobody answered.
    const Case cases[] = {
        {"bound to the source", inner, &pull_answer},
        {"bound to an instance bound to the source", outer, &pull_answer},
        {"unbound", lone, nullptr},
        {"bound to an object without the method", to_number, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(object_method_imp(vexil(c.box), sym("vexilpullvalue"), 0, nullptr), c.answer);
    }
}

} // namespace
} // namespace vexil_test
