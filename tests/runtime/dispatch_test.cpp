// Typed dispatch by argument codes, its fallbacks, and code-9 calls.
#include "runtime_fixture.h"

#include <string>

namespace runtime_test {
namespace {

// These tests send messages by selector to a small object and check which handler ran and with
// what argument. The handlers append to one shared string, which lives on between tests, so a test
// that compares it must clear it before sending. A builder binds the chosen handlers to selectors
// on a new class, and the table-driven test then sends one message per case and compares the text.
// Errors are read from the console instead, and pointer-argument calls are judged by their return
// value.
struct Target {
    orn_object ob;
    orn_long level; // an attribute, so a message can write it
};

std::string g_calls;

// Each handler ends its entry with a semicolon and appends rather than assigns, so a message that
// reached two handlers would leave two entries and fail the comparison.
void on_bang(Target *) { g_calls += "bang;"; }
void on_int(Target *, orn_long v) { g_calls += "int " + std::to_string(v) + ";"; }
// std::to_string prints a double with six decimals, so 0.5 is logged as "0.500000".
void on_float(Target *, double v) { g_calls += "float " + std::to_string(v) + ";"; }
void on_sym(Target *, orn_symbol *s) { g_calls += std::string("sym ") + s->s_name + ";"; }
// Logs the selector it was handed, so one function can serve "list", "anything" and "prestore": a
// "foo" message with the argument 1 gives "foo(1);".
void on_gimme(Target *, orn_symbol *s, long argc, orn_atom *argv) {
    g_calls += std::string(s->s_name) + "(" + text_of(argc, argv) + ");";
}
void *on_code(Target *, void *a, void *b, void *c, void *d, void *e, void *f) {
    intptr_t sum = 0;
    for (void *p : {a, b, c, d, e, f})
        sum += reinterpret_cast<intptr_t>(p);
    return reinterpret_cast<void *>(sum);
}

class DispatchTest : public RuntimeTest {
  protected:
    // A class with the given methods (by name) among: bang int float sym list anything gimme code.
    orn_class *make_class(const std::string &which) {
        orn_class *c = class_new("target", nullptr, nullptr, sizeof(Target), nullptr, 0);
        // Both the list and the name are padded with spaces, so only a whole word matches,
        // including the first and last in the list.
        auto has = [&](const char *m) {
            return (" " + which + " ").find(std::string(" ") + m + " ") != std::string::npos;
        };
        if (has("bang")) class_addmethod(c, orn_method_cast(&on_bang), "bang", 0);
        if (has("int")) class_addmethod(c, orn_method_cast(&on_int), "int", ORN_ARG_LONG, 0);
        if (has("float")) class_addmethod(c, orn_method_cast(&on_float), "float", ORN_ARG_FLOAT, 0);
        // The word in the list and the selector differ here: "sym" binds "dictionary", and below
        // "gimme" binds "prestore" and "code" binds "sum".
        if (has("sym")) class_addmethod(c, orn_method_cast(&on_sym), "dictionary", ORN_ARG_SYM, 0);
        if (has("list")) class_addmethod(c, orn_method_cast(&on_gimme), "list", ORN_ARG_GIMME, 0);
        if (has("anything")) class_addmethod(c, orn_method_cast(&on_gimme), "anything", ORN_ARG_GIMME, 0);
        if (has("gimme")) class_addmethod(c, orn_method_cast(&on_gimme), "prestore", ORN_ARG_GIMME, 0);
        if (has("code")) class_addmethod(c, orn_method_cast(&on_code), "sum", ORN_ARG_CODE, 0);
        // Every class gets this attribute, stored at the offset of the field, so a test can read
        // the written value straight from the struct.
        class_addattr(c, attr_offset_new("level", cs->s_long, 0, nullptr, nullptr, offsetof(Target, level)));
        return c;
    }
};

TEST_F(DispatchTest, MessagesReachTheMethodTheirCodesName) {
    // A number first tries the other number method: int 4 becomes 4.0, and float 4.5 is cut to 4,
    // even when "list" or "anything" exists. Failing that, "list" receives it under the selector
    // "list", whereas "anything" keeps the one that was sent, as in "float(1.5f);". In the last
    // case "sum" does have a method, yet the message goes to "anything".
    struct Case {
        const char *name;
        const char *methods;
        const char *selector;
        std::vector<orn_atom> args;
        const char *expected;
    } cases[] = {
        {"no code", "bang int float sym list anything", "bang", {}, "bang;"},
        {"code 1", "bang int float sym list anything", "int", {long_atom(5)}, "int 5;"},
        {"code 1 from a float", "int", "int", {float_atom(2.75)}, "int 2;"},
        {"code 1 without argument", "int", "int", {}, "int 0;"},
        {"code 2", "bang int float sym list anything", "float", {float_atom(0.5)}, "float 0.500000;"},
        {"code 3", "sym", "dictionary", {sym_atom("d1")}, "sym d1;"},
        {"code 8 by name", "gimme anything", "prestore", {long_atom(3), sym_atom("x")}, "prestore(3 'x');"},
        {"list", "int list anything", "list", {long_atom(1), long_atom(2)}, "list(1 2);"},
        {"int falls back to float", "float list anything", "int", {long_atom(4)}, "float 4.000000;"},
        {"float falls back to int", "int list anything", "float", {float_atom(4.5)}, "int 4;"},
        {"int falls back to list", "list anything", "int", {long_atom(4)}, "list(4);"},
        {"float falls back to anything", "anything", "float", {float_atom(1.5)}, "float(1.5f);"},
        {"unknown selector to anything", "anything", "foo", {long_atom(1)}, "foo(1);"},
        {"bang to anything", "anything", "bang", {}, "bang();"},
        {"code 9 not reachable by message", "code anything", "sum", {long_atom(1)}, "sum(1);"},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        void *x = object_alloc(make_class(c.methods));
        orn_atom rv;
        // The call takes a mutable atom pointer and the case is const, so the arguments are
        // copied.
        std::vector<orn_atom> args = c.args;
        EXPECT_EQ(
            object_method_typed(x, gensym(c.selector), static_cast<long>(args.size()), args.data(), &rv),
            ORN_ERR_NONE)
            << c.name;
        EXPECT_EQ(g_calls, c.expected) << c.name;
        freeobject(x);
    }
}

TEST_F(DispatchTest, AMessageNamedLikeAnAttributeWritesIt) {
    // The class also has "anything", which would log the message if the attribute did not take it
    // first; the empty string below rules that out.
    auto *x = static_cast<Target *>(object_alloc(make_class("anything")));
    orn_atom v = long_atom(9);
    g_calls.clear();
    EXPECT_EQ(object_method_typed(x, gensym("level"), 1, &v, nullptr), ORN_ERR_NONE);
    EXPECT_EQ(x->level, 9);
    EXPECT_EQ(g_calls, "");
    freeobject(x);
}

TEST_F(DispatchTest, NoMethodIsAnErrorNamingTheClass) {
    void *x = object_alloc(make_class("int"));
    orn_atom a = sym_atom("x");
    EXPECT_NE(object_method_typed(x, gensym("foo"), 1, &a, nullptr), ORN_ERR_NONE);
    ASSERT_EQ(orn::console_lines().size(), 1u);
    const orn::ConsoleLine &line = orn::console_lines()[0];
    EXPECT_EQ(line.kind, orn::ConsoleKind::Error);
    EXPECT_EQ(line.text, "no method for 'foo'");
    EXPECT_EQ(line.label, "target");
    EXPECT_EQ(line.object, x);
    freeobject(x);
}

TEST_F(DispatchTest, CodeNineCallsPassEveryArgument) {
    void *x = object_alloc(make_class("code"));
    // Distinct powers of two add up to 63 only if each argument arrives exactly once; losing the
    // third, for example, would give 59.
    void *args[6] = {reinterpret_cast<void *>(1), reinterpret_cast<void *>(2),  reinterpret_cast<void *>(4),
                     reinterpret_cast<void *>(8), reinterpret_cast<void *>(16), reinterpret_cast<void *>(32)};
    // Missing arguments are whatever the registers hold, so only six is exact.
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method_imp(x, gensym("sum"), 6, args)), 63);
    EXPECT_EQ(object_method_imp(x, gensym("nothing"), 0, nullptr), nullptr);
    EXPECT_EQ(zgetfn(x, gensym("nothing")), nullptr);
    EXPECT_EQ(zgetfn(x, gensym("sum")), orn_method_cast(&on_code));
    EXPECT_EQ(method_true(x), reinterpret_cast<void *>(1));
    freeobject(x);
}

} // namespace
} // namespace runtime_test
