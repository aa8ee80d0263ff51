// How atoms print in the tests' failure messages: as the host writes them,
// through the one printer the fixture base gives gtest.
#include "runtime_fixture.h"

#include <limits>
#include <vector>

namespace runtime_test {
namespace {

using AtomPrint = RuntimeTest;

// The expected texts keep atoms of different types apart: 2.0 keeps its point so it differs from
// the integer 2, and the symbol 5 is quoted so it differs from the number 5. The empty symbol
// prints as a bare pair of quotes.
TEST_F(AtomPrint, AtomsPrintAsTheHostWritesThem) {
    orn_atom none{}; // ORN_ATOM_NONE
    struct Case {
        const char *name;
        orn_atom atom;
        const char *printed;
    } cases[] = {
        {"an integer", long_atom(-12), "-12"},
        {"a float keeps its point", float_atom(2.0), "2.0"},
        {"a float in its shortest form", float_atom(0.1), "0.1"},
        {"NaN", float_atom(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {"a plain symbol", sym_atom("foo"), "foo"},
        {"a symbol with a blank is quoted", sym_atom("a b"), "\"a b\""},
        {"a symbol that looks like a number is quoted", sym_atom("5"), "\"5\""},
        {"the empty symbol", sym_atom(""), "\"\""},
        {"a control character is escaped", sym_atom("x\ny"), "\"x\\ny\""},
        {"an atom of no type", none, "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(::testing::PrintToString(c.atom), c.printed) << c.name;
}

// The atom still holds the address of p after object_free, so the second print must notice that
// the object is gone and fall back to a fixed text.
TEST_F(AtomPrint, ObjectsPrintTheirClassWhileTheyLive) {
    Probe *p = new_probe();
    orn_atom a{};
    atom_setobj(&a, p);
    EXPECT_EQ(::testing::PrintToString(a), "<probe>");
    object_free(p);
    EXPECT_EQ(::testing::PrintToString(a), "<object>");
}

// Braces and commas come from gtest's container printer, which calls the atom printer for each
// element.
TEST_F(AtomPrint, VectorsOfAtomsPrintEachAtom) {
    std::vector<orn_atom> v = {long_atom(1), float_atom(0.5), sym_atom("two words")};
    EXPECT_EQ(::testing::PrintToString(v), "{ 1, 0.5, \"two words\" }");
}

} // namespace
} // namespace runtime_test
