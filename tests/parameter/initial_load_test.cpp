// The initial value kept by the parameter system, and `load` waiting for the
// parameter to be initialized and loading quietly.
#include "parameter_fixture.h"

namespace vexil_test {
namespace {

using ParameterInitialLoadTest = ParameterTest;

// The "valueof" attribute's "parameter_initial" and "parameter_initial_enable".
std::string parameter_initial(void *x) {
    void *valueof = object_attr_get(x, gensym("valueof"));
    return ParameterTest::attr_text(valueof, "parameter_initial") + " / " +
           ParameterTest::attr_text(valueof, "parameter_initial_enable");
}

std::string initial(void *x) { return ParameterTest::attr_text(x, "initial"); }

TEST_F(ParameterInitialLoadTest, InitialIsKeptByTheParameterSystem) {
    void *b = printed_vexil("vexil v");
    vexil_object *x = vexil(b);
    ASSERT_NE(object_attr_get(x, sym("valueof")), nullptr);
    EXPECT_EQ(parameter_initial(x), " / 0");

    struct Step {
        const char *name;
        const char *write; // atoms written to `initial`
        const char *parameter;
        const char *mirror;
    };
    const Step steps[] = {
        {"set to 5", "5", "5 / 1", "5"},
        {"set to nothing", "", "5 / 0", ""},
        {"set to a list", "1 2 3", "1 2 3 / 1", "1 2 3"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        std::vector<orn_atom> a = atoms(s.write);
        object_attr_setvalueof(x, sym("initial"), long(a.size()), a.data());
        EXPECT_EQ(parameter_initial(x), s.parameter);
        EXPECT_EQ(initial(x), s.mirror);
        EXPECT_EQ(x->initial_count, long(atoms(s.mirror).size()));
    }
}

TEST_F(ParameterInitialLoadTest, ParameterInitialFollowsTheEnable) {
    void *b = printed_vexil("vexil v");
    vexil_object *x = vexil(b);
    void *valueof = object_attr_get(x, sym("valueof"));
    std::vector<orn_atom> seven = atoms("7");
    object_attr_setvalueof(valueof, sym("parameter_initial"), 1, seven.data());
    EXPECT_EQ(initial(x), "") << "the enable is still off";
    object_attr_setlong(valueof, sym("parameter_initial_enable"), 1);
    EXPECT_EQ(initial(x), "7");
    object_attr_setlong(valueof, sym("parameter_initial_enable"), 0);
    EXPECT_EQ(initial(x), "");
}

TEST_F(ParameterInitialLoadTest, LoadWaitsUntilTheParameterIsInitialized) {
    orn::parameters_set_initialize_at_once(false);
    void *b = box("vexil v");
    void *p = box("print out");
    orn::patcher_connect(b, 0, p, 0);
    vexil_object *x = vexil(b);
    std::vector<orn_atom> five = atoms("5");
    object_attr_setvalueof(x, sym("initial"), 1, five.data());
    set_mode(x, 1);

    EXPECT_EQ(orn::service_queues(25), 25) << "load keeps rescheduling itself";
    EXPECT_EQ(x->loading, 1);
    EXPECT_EQ(printed(), Lines{});
    EXPECT_EQ(console_texts(), Lines{});

    orn::parameters_initialize();
    orn::service_queues();
    EXPECT_EQ(x->loading, 0);
    EXPECT_EQ(value_of(x), "5");
    EXPECT_EQ(printed(), Lines{"5"});
}

TEST_F(ParameterInitialLoadTest, QuietLoadNamesButNeitherRestoresNorOutputs) {
    struct Case {
        const char *name;
        bool dovu, orntilde, mode;
        const char *value;
        Lines output;
    };
    const Case cases[] = {
        {"not quiet", false, false, true, "5", {"5"}},
        {"in Dovu", true, false, true, "0", {}},
        {"in orntilde", false, true, true, "0", {}},
        {"outside parameter mode never quiet", true, true, false, "5", {"5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::parameters_set_in_Dovu(c.dovu);
        orn::parameters_set_in_orntilde(c.orntilde);
        void *s = box("vexilstorage");
        void *b = box("vexil v @initial 5");
        void *p = box("print out");
        orn::patcher_connect(b, 0, p, 0);
        vexil_object *x = vexil(b);
        set_mode(x, c.mode);
        orn::storage_log_clear();
        orn::print_log_clear();
        orn::service_queues();

        EXPECT_EQ(x->loading, 0);
        EXPECT_EQ(jbox_get_varname(b), sym("v"));
        EXPECT_FALSE(orn::storage_log().empty()) << "announced";
        EXPECT_EQ(value_of(x), c.value);
        EXPECT_EQ(printed(), c.output);
        for (void *v : {p, b, s})
            orn::box_free(v);
    }
}

} // namespace
} // namespace vexil_test
