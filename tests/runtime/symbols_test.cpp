// Symbols: identity, fresh names, the common-symbol table, life across restarts.
#include "runtime_fixture.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace runtime_test {
namespace {

class SymbolsTest : public RuntimeTest {};

// Accepts a "u" followed by exactly nine decimal digits, such as u000000001. The cast is needed
// because isdigit is undefined for negative values, which a plain char can hold.
bool generated_form(const char *s) {
    if (std::strlen(s) != 10 || s[0] != 'u') return false;
    for (int i = 1; i < 10; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

TEST_F(SymbolsTest, SameTextGivesSameSymbol) {
    const char *texts[] = {"", "foo", "a b", "#P", "\xc3\xa9t\xc3\xa9", "u123456789"};
    for (const char *t : texts) {
        // The copy has the same text at another address, so equal results prove that symbols are
        // matched by text and not by the pointer passed in.
        std::string copy = t;
        orn_symbol *s = gensym(t);
        EXPECT_EQ(s, gensym(copy.c_str())) << t;
        EXPECT_STREQ(s->s_name, t) << t;
        EXPECT_EQ(s, gensym_tr(t)) << t;
    }
    // Interning distinguishes upper and lower case.
    EXPECT_NE(gensym("foo"), gensym("Foo"));
    EXPECT_EQ(gensym(""), cs->s_empty);
}

TEST_F(SymbolsTest, UniqueNamesHaveTheGeneratedFormAndAreFresh) {
    std::set<orn_symbol *> seen;
    for (int i = 0; i < 50; ++i) {
        orn_symbol *u = symbol_unique();
        EXPECT_TRUE(generated_form(u->s_name)) << u->s_name;
        // Comparing pointers is enough here, because equal text would give the same symbol and the
        // insertion would then report a duplicate.
        EXPECT_TRUE(seen.insert(u).second) << u->s_name;
    }
}

TEST_F(SymbolsTest, UniqueNamesSkipTextsAlreadyInterned) {
    orn_symbol *first = symbol_unique();
    // Skips the "u" and reads the digits in base 10. With base 0 the leading zeros would make the
    // number octal.
    unsigned long n = std::strtoul(first->s_name + 1, nullptr, 10);
    // Intern the next few names of the same form by hand: none may be handed out.
    std::set<orn_symbol *> taken;
    // If the first name were u000000051, this would intern u000000052 to u000000056, just the
    // names a simple counter would give next.
    for (unsigned long k = 1; k <= 5; ++k) {
        char buf[16];
        // The padding to nine digits has to match the generated form, or the names would not
        // collide at all. Ten characters and the terminator fit the buffer.
        std::snprintf(buf, sizeof buf, "u%09lu", n + k);
        taken.insert(gensym(buf));
    }
    // As many draws as there are taken names: a generator that did not look at the interned texts
    // would run into them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(taken.count(symbol_unique()), 0u);
}

// A harness whose runs must not depend on the runs before them starts the
// generated names over between runs: they count from the start again and
// skip only texts used since, and texts whose symbol still has an object.
TEST_F(SymbolsTest, RestartedUniqueNamesCountFromTheStartAndSkipOnlyWhatIsInUse) {
    for (int i = 0; i < 3; ++i)
        symbol_unique(); // names of an earlier run
    // Interned before the restart, so it counts as a name of the earlier run and may be handed out
    // again, as the fourth name below shows.
    gensym("u000000004");
    orn::symbols_restart_unique();
    EXPECT_STREQ(symbol_unique()->s_name, "u000000001");
    gensym("u000000002"); // used in this run: not handed out
    EXPECT_STREQ(symbol_unique()->s_name, "u000000003");
    EXPECT_STREQ(symbol_unique()->s_name, "u000000004");

    orn::symbols_restart_unique();
    orn_symbol *bound = symbol_unique();
    EXPECT_STREQ(bound->s_name, "u000000001");
    orn_object *thing = static_cast<orn_object *>(object_alloc(probe_class));
    // After the next restart u000000001 has not been used again, so the bound object is the only
    // reason to skip it.
    bound->s_thing = thing;
    orn::symbols_restart_unique();
    EXPECT_STREQ(symbol_unique()->s_name, "u000000002") << "a symbol with an object bound is in use";
    // Unbound before the object is freed, so that the symbol, which lives on, does not point at
    // freed memory.
    bound->s_thing = nullptr;
    object_free(thing);
}

TEST_F(SymbolsTest, CommonSymbolTexts) {
    // The table pairs a field, given as a pointer to member, with its text. The two need not look
    // alike: s_objbox holds "objectbox", and s_disabled_while_bound holds "type".
    struct Case {
        orn_symbol *orn_common_symbols::*member;
        const char *text;
    } cases[] = {
        {&orn_common_symbols::s_empty, ""},
        {&orn_common_symbols::s_atom, "atom"},
        {&orn_common_symbols::s_char, "char"},
        {&orn_common_symbols::s_long, "long"},
        {&orn_common_symbols::s_float32, "float32"},
        {&orn_common_symbols::s_float64, "float64"},
        {&orn_common_symbols::s_symbol, "symbol"},
        {&orn_common_symbols::s_int32, "int32"},
        {&orn_common_symbols::s_int64, "int64"},
        {&orn_common_symbols::s_get, "get"},
        {&orn_common_symbols::s_set, "set"},
        {&orn_common_symbols::s_gettype, "gettype"},
        {&orn_common_symbols::s_getname, "getname"},
        {&orn_common_symbols::s_name, "name"},
        {&orn_common_symbols::s_dumpout, "dumpout"},
        {&orn_common_symbols::s_varname, "varname"},
        {&orn_common_symbols::s_objbox, "objectbox"},
        {&orn_common_symbols::s_disabled_while_bound, "type"},
        {&orn_common_symbols::s_untitled, "Untitled"},
        {&orn_common_symbols::s_getcontainer, "getcontainer"},
        {&orn_common_symbols::s_subpatcher, "subpatcher"},
        {&orn_common_symbols::s_modified, "modified"},
        {&orn_common_symbols::s_setvalueof, "setvalueof"},
        {&orn_common_symbols::s_getvalueof, "getvalueof"},
        {&orn_common_symbols::s_attr_modified, "attr_modified"},
        {&orn_common_symbols::s_free, "free"},
        {&orn_common_symbols::s_retry, "retry"},
        {&orn_common_symbols::s_bang, "bang"},
        {&orn_common_symbols::s_int, "int"},
        {&orn_common_symbols::s_float, "float"},
        {&orn_common_symbols::s_list, "list"},
        {&orn_common_symbols::s_anything, "anything"},
        {&orn_common_symbols::s_dictionary, "dictionary"},
        {&orn_common_symbols::s_string, "string"},
        {&orn_common_symbols::s_box, "box"},
        {&orn_common_symbols::s_nobox, "nobox"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cs->*c.member, gensym(c.text)) << '"' << c.text << '"';
}

TEST_F(SymbolsTest, SymbolsOutliveARestart) {
    orn_symbol *s = gensym("kept across restarts");
    orn_symbol *u = symbol_unique();
    // Kept to show that the table of common symbols stays at the same address, so pointers to it
    // remain good after a restart.
    orn_common_symbols *before = cs;
    orn_object *thing = static_cast<orn_object *>(object_alloc(probe_class));
    // The test does not free this object itself. It is left to the shutdown, after which the
    // symbol must no longer refer to it.
    s->s_thing = thing;
    orn::runtime_shutdown();
    orn::runtime_init();
    EXPECT_EQ(gensym("kept across restarts"), s);
    EXPECT_EQ(gensym(u->s_name), u);
    EXPECT_EQ(common_symbols_gettable(), before);
    EXPECT_EQ(s->s_thing, nullptr) << "a bound object does not outlive the host that freed it";
    // The earlier name is still interned after the restart, so it must not be handed out a second
    // time.
    EXPECT_NE(symbol_unique(), u);
}

} // namespace
} // namespace runtime_test
