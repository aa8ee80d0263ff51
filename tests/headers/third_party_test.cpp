// The third party's module (third_party/counter.c, C11 against include/host
// alone) loaded into the host and run in a patcher.
#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <string>
#include <vector>

namespace {

// Loads a module written against the public headers alone and checks first what loading registers,
// then how an instance behaves in a patcher. The runtime is started and the console and print log
// are emptied before a test, and shut down after it, so a test reads only its own output. Messages
// go in through send, which expects no error, and the counter's outlet feeds a print box whose log
// printed turns into strings.
class ThirdPartyModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        orn::runtime_init();
        orn::console_set_echo(false);
        orn::console_clear();
        orn::print_log_clear();
    }
    void TearDown() override { orn::runtime_shutdown(); }

    static void send(void *box, const char *selector, std::vector<orn_atom> atoms = {}) {
        EXPECT_EQ(
            orn::box_send(box, gensym(selector), long(atoms.size()), atoms.empty() ? nullptr : atoms.data()),
            ORN_ERR_NONE)
            << selector;
    }
    static std::vector<std::string> printed() {
        std::vector<std::string> out;
        for (const orn::PrintLine &l : orn::print_log())
            out.push_back(l.text);
        return out;
    }
};

TEST_F(ThirdPartyModuleTest, LoadsAndRegistersItsClass) {
    orn::ModuleInfo info;
    ASSERT_TRUE(orn::load_module(THIRD_PARTY_MODULE_PATH, &info));
    EXPECT_EQ(info.main_result, ORN_ERR_NONE);
    EXPECT_TRUE(info.metadata.empty()) << "it carries no metadata document";
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("counter")), nullptr);
    EXPECT_TRUE(orn::console_lines().empty());
}

TEST_F(ThirdPartyModuleTest, ItsMethodsAttributeAndOutletWorkInAPatcher) {
    ASSERT_TRUE(orn::load_module(THIRD_PARTY_MODULE_PATH));
    void *patcher = orn::patcher_new("third party");
    void *counter = orn::patcher_newbox(patcher, "counter 5 @step 2");
    void *print = orn::patcher_newbox(patcher, "print");
    ASSERT_NE(jbox_get_object(counter), nullptr);
    ASSERT_TRUE(orn::patcher_connect(counter, 0, print, 0));

    orn_atom ten{}, three{};
    atom_setlong(&ten, 10);
    atom_setlong(&three, 3);
    send(counter, "bang");
    send(counter, "bang");
    send(counter, "int", {ten});
    send(counter, "bang");
    send(counter, "step", {three}); // the attribute, written by message
    send(counter, "bang");
    send(counter, "bang");
    // From 5 with step 2, two bangs print 5 and 7 and leave 9. Then int 10 replaces the count, and
    // the next bang prints 10 and leaves 12. A step of 3 is added only after output, so 12 still
    // comes before 15.
    EXPECT_EQ(printed(), (std::vector<std::string>{"5", "7", "10", "12", "15"}));
    EXPECT_EQ(object_attr_getlong(jbox_get_object(counter), gensym("step")), 3);
    for (const orn::ConsoleLine &l : orn::console_lines())
        EXPECT_EQ(l.kind, orn::ConsoleKind::Post) << l.text;
    orn::patcher_free(patcher);
}

} // namespace
