// The accessor messages other objects call, the help texts, and the
// declared behaviour of `thru` and `size`.
#include "support/core_helpers.h"

#include <cstring>

namespace vexil_test {
namespace {

// Exercises a named instance through the two ways others reach it: messages sent to its box, and
// methods called directly by name through call. SetUp creates the box "vexil foo", takes the
// object inside it and runs the queues before a test begins. The tests then compare what the
// methods return or write with the object's fields, its attribute texts and the host objects it
// belongs to.
class AccessorsTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        box = orn::patcher_newbox(top, "vexil foo");
        ASSERT_NE(box, nullptr);
        x = vexil_of(box);
        ASSERT_NE(x, nullptr);
        run_queues();
    }
    // Arguments travel as untyped pointers, so integers must be cast to pointer width by the
    // caller, as the assist test does with its kind and index.
    void *call(const char *method, std::vector<void *> args = {}) {
        return object_method_imp(x, gensym(method), long(args.size()), args.data());
    }
    void *box = nullptr;
    vexil_object *x = nullptr;
};

TEST_F(AccessorsTest, ThruIsClippedToItsThreeModes) {
    struct Case {
        const char *name;
        bool by_message;
        const char *value;
        orn_long stored;
    } cases[] = {
        {"message below", true, "-3", 0}, {"message above", true, "7", 2}, {"message within", true, "2", 2},
        {"code below", false, "-3", 0},   {"code above", false, "7", 2},   {"code within", false, "0", 0},
    };
    for (const Case &k : cases) {
        // No row expects 1, so a write that changes nothing fails instead of passing on the value
        // left by the row before.
        x->thru = 1;
        if (k.by_message)
            send(box, std::string("thru ") + k.value);
        else
            set_attr(x, "thru", k.value);
        EXPECT_EQ(x->thru, k.stored) << k.name;
    }
}

// Written by message, from code or as a box argument (as the inspector
// writes), `size` stays the count of the value's atoms.
TEST_F(AccessorsTest, SizeCannotBeSet) {
    send(box, "1 2 3");
    ASSERT_EQ(attr_text(x, "size"), "3");
    set_attr(x, "size", "7");
    EXPECT_EQ(attr_text(x, "size"), "3");
    send(box, "size 7");
    EXPECT_EQ(attr_text(x, "size"), "3");
    EXPECT_EQ(value_text(x), "1 2 3");

    void *other = orn::patcher_newbox(top, "vexil bar @size 7");
    ASSERT_NE(other, nullptr);
    run_queues();
    // The new box holds the single atom 0, so its size is 1 although its arguments asked for 7.
    EXPECT_EQ(attr_text(vexil_of(other), "size"), "1");
    EXPECT_EQ(value_text(vexil_of(other)), "0");
}

TEST_F(AccessorsTest, AssistTexts) {
    struct Case {
        long kind, index;
        const char *text;
    } cases[] = {
        {1, 0, "messages or data in"},
        {1, 3, "messages or data in"},
        {2, 0, "attribute value"},
        {2, 1, "bindto connection"},
        {2, 2, "dumpout"},
        {2, 5, "attribute value"},
    };
    for (const Case &k : cases) {
        // The starting text shows up in the comparison if the method writes nothing. Index 3 of
        // kind 1 gives the same text as index 0, and index 5 of kind 2 falls back to the text of
        // index 0.
        char text[512] = "untouched";
        call("assist", {box, reinterpret_cast<void *>(k.kind), reinterpret_cast<void *>(k.index), text});
        EXPECT_STREQ(text, k.text) << "kind " << k.kind << " index " << k.index;
    }
}

TEST_F(AccessorsTest, GettersAnswerBoxPatcherAndName) {
    EXPECT_EQ(call("getb"), box);
    EXPECT_EQ(call("getp"), top);
    EXPECT_EQ(call("getn"), gensym("foo"));
}

TEST_F(AccessorsTest, SetpChangesOnlyThePatcherPointer) {
    void *other = orn::patcher_new();
    vexil_object before;
    std::memcpy(&before, x, sizeof before);
    std::vector<void *> servers = orn::object_servers(x);
    call("setp", {other});
    EXPECT_EQ(call("getp"), other);
    vexil_object after;
    std::memcpy(&after, x, sizeof after);
    // Putting the old pointer back makes the two copies equal unless setp changed some other byte.
    // The server list and the box's scripting name are compared separately, since comparing the
    // struct's bytes does not cover them.
    after.patcher = before.patcher;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(orn::object_servers(x), servers);
    EXPECT_EQ(jbox_get_varname(box), gensym("foo"));
    call("setp", {top}); // the patcher it lives in, for the free method
}

TEST_F(AccessorsTest, IsvexilAnswersTrueBoundOrNot) {
    EXPECT_EQ(call("isvexil"), reinterpret_cast<void *>(1));
    void *number = orn::patcher_newbox(top, "number", "slider");
    ASSERT_NE(number, nullptr);
    // This is the scripting name given to the number box above, so the second call asks an object
    // that has a binding target.
    set_attr(x, "bindto", "slider");
    EXPECT_EQ(call("isvexil"), reinterpret_cast<void *>(1));
}

} // namespace
} // namespace vexil_test
