// The keep rule and the generated-name test.
#include "naming_fixture.h"

namespace vexil_test {
namespace {

class KeepRuleTest : public NamingTest {};

TEST_F(KeepRuleTest, GeneratedNames) {
    struct Case {
        const char *name;
        bool generated;
    };
    const Case cases[] = {
        {"u123456789", true},   {"u123456789x", true},  {"u000000000", true},  {"u123456789[2]", true},
        {"u12345678", false},   {"u1234567890", false}, {"U123456789", false}, {"xu123456789", false},
        {"u12345678x9", false}, {"u", false},           {"", false},           {"foo", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vexil_is_generated_name(gensym(c.name)), c.generated) << c.name;
    EXPECT_FALSE(vexil_is_generated_name(nullptr));
}

// Which box carries a generated name is decided by the patcher handed to the
// rule: the box's own patcher, a patcher where another box has the name, or a
// patcher where no box has it.
enum class Owner { This, Other, Nobody };

TEST_F(KeepRuleTest, KeepsTheBoxNameWhenItIsToStay) {
    struct Case {
        const char *boxname;   // "" for a box without a scripting name
        const char *requested; // none: no name requested
        Owner owner;
        const char *expect; // "<none>": the requested name is to be used
    };
    const Case cases[] = {
        {"foo[2]", "foo", Owner::This, "foo[2]"},
        {"foo", "foo[2]", Owner::This, "foo"},
        {"foo[1]", "foo[2]", Owner::This, "foo[1]"},
        {"foobar", "foo", Owner::This, "<none>"},
        {"foo[1]", "foob", Owner::This, "<none>"},
        {"[a]", "[b]", Owner::This, "[a]"},
        {"foo", "bar", Owner::This, "<none>"},
        {"foo", "foo", Owner::This, "foo"},
        {"foo", "", Owner::This, "foo"},
        {"foo", nullptr, Owner::This, "foo"},
        {"", "foo", Owner::This, "<none>"},
        {"", "", Owner::This, "<none>"},
        {"u123456789", "u987654321", Owner::This, "u123456789"},
        {"u123456789x", "u987654321", Owner::This, "u123456789x"},
        {"u123456789", "foo", Owner::This, "<none>"},
        {"u123456789", "", Owner::This, "u123456789"},
        {"u123456789", "u123456789", Owner::This, "u123456789"},
        {"u123456789", "u987654321", Owner::Other, "<none>"},
        {"u123456789", "", Owner::Other, "<none>"},
        {"u123456789", "u123456789", Owner::Other, "<none>"},
        {"u123456789", "u987654321", Owner::Nobody, "<none>"},
        {"u123456789", "", Owner::Nobody, "u123456789"},
        {"u123456789[1]", "u123456789[2]", Owner::Nobody, "u123456789[1]"},
        // An instance made without a name asks for a generated one: the name
        // its box carries stays, unless it is a generated name of another box.
        {"bar", "u987654321", Owner::This, "bar"},
        {"bar[1]", "u987654321", Owner::This, "bar[1]"},
        {"bar", "u987654321", Owner::Nobody, "bar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.boxname) + " <- " + (c.requested ? c.requested : "none"));
        void *own = fresh_patcher();
        void *box = orn::patcher_newbox(own, "number", *c.boxname ? c.boxname : nullptr);
        ASSERT_TRUE(box);
        void *patcher = own;
        if (c.owner == Owner::Other) {
            patcher = fresh_patcher();
            ASSERT_TRUE(orn::patcher_newbox(patcher, "number", c.boxname));
        } else if (c.owner == Owner::Nobody) {
            patcher = fresh_patcher();
        }
        orn_symbol *requested = c.requested ? gensym(c.requested) : nullptr;
        EXPECT_EQ(text(vexil_match_box_name(patcher, box, requested)), c.expect);
    }
}

TEST_F(KeepRuleTest, NoPatcherOrNoBox) {
    void *box = orn::patcher_newbox(top, "number", "foo");
    EXPECT_EQ(vexil_match_box_name(nullptr, box, gensym("foo")), nullptr);
    EXPECT_EQ(vexil_match_box_name(top, nullptr, gensym("foo")), nullptr);
    EXPECT_EQ(vexil_box_name(nullptr), nullptr);
}

TEST_F(KeepRuleTest, BoxNameTakesTheEmptySymbolAsNone) {
    void *named = orn::patcher_newbox(top, "number", "foo");
    void *unnamed = orn::patcher_newbox(top, "number");
    EXPECT_EQ(text(vexil_box_name(named)), "foo");
    EXPECT_EQ(vexil_box_name(unnamed), nullptr);
}

} // namespace
} // namespace vexil_test
