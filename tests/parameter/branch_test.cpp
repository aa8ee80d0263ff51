// Switching parameter mode on describes the value to the parameter system
// and hands the current value over.
#include "parameter_fixture.h"

namespace vexil_test {
namespace {

using ParameterBranchTest = ParameterTest;

TEST_F(ParameterBranchTest, SwitchingOnGivesTheKindAndTheValue) {
    struct Case {
        const char *name;
        const char *value; // stored before the switch; none: bound to a source holding nothing
        Lines calls;
        Lines output; // once the value has come back
    };
    const Case cases[] = {
        {"float", "0.5", {"info 1: 0", "info 2: 2", "setvalueof 1: 0.5"}, {"0.5"}},
        {"integer", "3", {"info 1: 1", "info 2: 2", "setvalueof 1: 3"}, {"3"}},
        {"symbol", "foo", {"info 1: 3", "info 2: 2", "setvalueof 1: foo"}, {"foo"}},
        {"list", "1 2", {"info 1: 3", "info 2: 2", "setvalueof 1: 1 2"}, {"1 2"}},
        {"nothing", nullptr, {"info 1: 0", "info 2: 2"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *source = c.value ? nullptr : box("paramtest.source", "src");
        void *b = printed_vexil(c.value ? "vexil v" : "vexil v src");
        vexil_object *x = vexil(b);
        ASSERT_NE(x, nullptr);
        if (c.value) {
            std::vector<orn_atom> a = atoms(c.value);
            object_setvalueof(x, long(a.size()), a.data());
        }
        orn::print_log_clear();
        orn::parameter_log_clear();

        set_mode(x, 1);
        EXPECT_EQ(calls(x), c.calls);
        EXPECT_EQ(x->param_busy, 0);
        EXPECT_EQ(printed(), Lines{});

        orn::service_queues();
        EXPECT_EQ(value_of(x), c.value ? c.value : "");
        EXPECT_EQ(printed(), c.output);
        orn::box_free(b);
        if (source) orn::box_free(source);
    }
}

TEST_F(ParameterBranchTest, SwitchingOffRunsNothing) {
    void *b = printed_vexil("vexil v");
    set_mode(vexil(b), 1);
    orn::service_queues();
    orn::parameter_log_clear();
    orn::print_log_clear();

    set_mode(vexil(b), 0);
    orn::service_queues();
    EXPECT_EQ(calls(vexil(b)), Lines{});
    send(b, "int 4");
    EXPECT_EQ(calls(vexil(b)), Lines{}) << "values are stored directly again";
    EXPECT_EQ(value_of(vexil(b)), "4");
}

TEST_F(ParameterBranchTest, SwitchedOnWhileLoadingGivesOnlyInfo2) {
    void *b = box("vexil v @parameter_enable 1");
    vexil_object *x = vexil(b);
    orn::parameter_log_clear();
    orn::service_queues();
    EXPECT_EQ(x->loading, 0);
    Lines described;
    for (const std::string &c : calls(x))
        if (c.rfind("changed", 0) != 0) described.push_back(c);
    EXPECT_EQ(described, Lines{"info 2: 2"}) << "no info 1 and no value handed over";
}

TEST_F(ParameterBranchTest, ParameterModeComesBackWithThePatch) {
    void *b = box("vexil v");
    orn::service_queues();
    set_mode(vexil(b), 1);
    orn::service_queues();
    std::vector<orn_atom> three = atoms("3");
    object_setvalueof(vexil(b), 1, three.data());
    std::string text = orn::patch_save_text(top);

    orn::runtime_shutdown();
    orn::runtime_init();
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
    void *loaded = orn::patch_load_text(text, "parameter.json");
    ASSERT_NE(loaded, nullptr);
    vexil_object *x = vexil(orn::box_find(loaded, "v"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, sym("parameter_enable")), 1);
    Lines described;
    for (const std::string &c : calls(x))
        if (c.rfind("changed", 0) != 0) described.push_back(c);
    EXPECT_EQ(described, Lines{"info 2: 2"}) << "switched on while loading";
    EXPECT_EQ(x->loading, 0);
    EXPECT_EQ(value_of(x), "3");
}

} // namespace
} // namespace vexil_test
