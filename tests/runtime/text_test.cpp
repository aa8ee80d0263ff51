// Atoms as text: how the two forms split a text into words, and that every
// float and every symbol the writers give reads back as exactly that atom.
#include "runtime_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace runtime_test {
namespace {

class TextTest : public RuntimeTest {
  protected:
    // The words of a text as "[word]" ("[\"word\"]" when quoted), or the fault.
    static std::string split(const std::string &text, orn::TextForm form) {
        std::vector<orn::TextWord> words;
        orn::TextFault fault;
        // A fault is returned as text with its position, so the table below can expect words and
        // faults in the same column.
        if (!orn::text_words(text, form, &words, &fault))
            return "fault at " + std::to_string(fault.at) + ": " + fault.why;
        std::string out;
        // The quote marks keep a quoted word apart from a bare one, as the two can have the same
        // text: "a" gives ["a"], while a gives [a].
        for (const orn::TextWord &w : words)
            out += w.quoted ? "[\"" + w.text + "\"]" : "[" + w.text + "]";
        return out;
    }
    // The one symbol a word stands for, or the fault.
    static std::string read_back(const std::string &word, orn::TextForm form) {
        std::vector<orn_atom> atoms;
        orn::TextFault fault;
        if (!orn::text_atoms(word, form, &atoms, &fault)) return "fault: " + fault.why;
        // A word that reads as a number fails here even if its text looks right: a symbol "5"
        // written without quotes would come back as a number atom.
        if (atoms.size() != 1 || atoms[0].a_type != ORN_ATOM_SYM) return "not one symbol";
        return atoms[0].a_w.w_sym->s_name;
    }
};

TEST_F(TextTest, TheTwoFormsSplitTexts) {
    using F = orn::TextForm;
    // The box form accepts all of these texts and knows just two escapes, for the quote and the
    // backslash. The command-line form also takes \n, \t and hex escapes, ends at a separate #,
    // and refuses broken quoting. So "\x41\x7e" keeps its backslashes in a box but becomes A~ on a
    // command line.
    struct Case {
        const char *name, *text, *box, *line;
    } cases[] = {
        {"blanks of every kind", " a\tb\nc\vd\fe\rf ", "[a][b][c][d][e][f]", "[a][b][c][d][e][f]"},
        {"quoted words", R"("two words" "" x)", R"(["two words"][""][x])", R"(["two words"][""][x])"},
        {"a quote inside a word is text", R"(a"b)", R"([a"b])", R"([a"b])"},
        {"quote and backslash escapes", R"("say \"hi\" \\")", R"(["say "hi" \"])", R"(["say "hi" \"])"},
        {"other escapes in a box text are text", R"("C:\temp\n")", R"(["C:\temp\n"])", "[\"C:\temp\n\"]"},
        {"hex escapes", R"("\x41\x7e")", R"(["\x41\x7e"])", R"(["A~"])"},
        {"a comment", "a # b", "[a][#][b]", "[a]"},
        {"a hash inside a word", "a#b", "[a#b]", "[a#b]"},
        {"a quote that does not close", R"(a "b c)", R"([a]["b c"])", "fault at 2: unterminated quote"},
        {"text glued to a closing quote", R"("a"b)", R"(["a"][b])",
         "fault at 3: a quoted word must end at a blank"},
        {"an unknown escape", R"("\q")", R"(["\q"])", R"(fault at 1: unknown escape '\q')"},
        {"a short hex escape", R"("\x4")", R"(["\x4"])", R"(fault at 1: an escape \x takes two hex digits)"},
        {"a NUL escape", R"("\x00")", R"(["\x00"])", "fault at 1: a text cannot hold the NUL character"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(split(c.text, F::Box), c.box) << c.name;
        EXPECT_EQ(split(c.text, F::CommandLine), c.line) << c.name;
    }
    // A NUL character, typed, in either form and anywhere.
    for (F form : {F::Box, F::CommandLine})
        for (std::string text : {std::string("sym\0bol", 7), std::string("\"sym\0bol\"", 9)})
            EXPECT_EQ(split(text, form).substr(0, 8), "fault at") << text.size();
}

TEST_F(TextTest, EveryFloatReadsBackExactly) {
    // Both zeros are listed because they compare equal and differ only in the sign bit. The others
    // include the limits of the type, its smallest subnormals and values around a likely switch to
    // exponent notation.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  50.0,
                                  100.0,
                                  0.1,
                                  1.0 / 3.0,
                                  1e20,
                                  1e21,
                                  1e-7,
                                  123456789012345678.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min()};
    // These exponents cover every power of two that a double can hold, from the smallest subnormal
    // to the largest finite one.
    for (int e = -1074; e <= 1023; ++e)
        values.push_back(std::ldexp(1.0, e));
    // Gives whole numbers (1, 4, 13, 40 and so on), whose shortest text would look like an
    // integer.
    for (double v = 1; v < 1e6; v = v * 3 + 1)
        values.push_back(v);
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    while (values.size() < 200000) {
        // Random bits, not random numbers from a range, spread the values over all exponents.
        // Patterns that are infinite or not a number are dropped, as the exact comparison below is
        // for finite values.
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
    }
    for (double v : values) {
        std::string text = orn::float_text(v);
        // A text without a point or an exponent, such as 50 for 50.0, would come back as an
        // integer atom.
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text << " would read as an integer";
        std::vector<orn_atom> atoms;
        ASSERT_TRUE(orn::text_atoms(text, orn::TextForm::Box, &atoms, nullptr)) << text;
        ASSERT_EQ(atoms.size(), 1u) << text;
        ASSERT_EQ(atoms[0].a_type, ORN_ATOM_FLOAT) << text;
        // Compares the bytes because == would let -0.0 pass for 0.0.
        ASSERT_EQ(std::memcmp(&atoms[0].a_w.w_float, &v, sizeof v), 0) << text;
    }
    // The sign of a NaN is dropped, while that of an infinity is kept.
    EXPECT_EQ(orn::float_text(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(orn::float_text(-std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(orn::float_text(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST_F(TextTest, EverySymbolReadsBackExactly) {
    // These look like something else when bare (numbers, a comment, nothing at all) or hold bytes
    // beyond ASCII. The last one encodes a surrogate, which is not valid UTF-8.
    std::vector<std::string> symbols = {
        "",  "plain", "two words", "#x",          "<number>",         "nan",         "inf", "-inf", "+inf",
        "5", "1e400", "-",         "caf\xc3\xa9", "\xf0\x9f\x8e\xb5", "\xed\xa0\x80"};
    // Covers all texts of one and two bytes, 255 + 255 * 255 = 65280 of them. Zero is left out
    // because a symbol's name ends at the first NUL.
    for (int a = 1; a < 256; ++a) {
        symbols.push_back(std::string(1, char(a)));
        for (int b = 1; b < 256; ++b)
            symbols.push_back({char(a), char(b)});
    }
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 11. The filler is overwritten at once with bytes from 1 to 255.
        std::string s(random() % 12, 'x');
        for (char &c : s)
            c = char(1 + random() % 255);
        symbols.push_back(s);
    }
    for (const std::string &s : symbols) {
        std::string word = orn::symbol_word(s);
        ASSERT_EQ(read_back(word, orn::TextForm::CommandLine), s) << word;
        // Asked of the command-line word alone: the box form has no escapes for control
        // characters, so there they must stay as they are.
        ASSERT_FALSE(orn::has_controls(word)) << word;
        std::string in_box = orn::symbol_word(s, orn::TextForm::Box);
        ASSERT_EQ(read_back(in_box, orn::TextForm::Box), s) << in_box;
    }
}

TEST_F(TextTest, ControlsAreEscapedAndNothingElse) {
    // Escaping goes by character, not by byte. The pair C2 85 is a control character and is
    // escaped as two bytes, while C2 A0 is a no-break space and stays. Bytes that form no valid
    // UTF-8, such as FF and a C3 at the end, are escaped too.
    struct Case {
        const char *text, *escaped;
    } cases[] = {
        {"plain \"text\" \\ caf\xc3\xa9", "plain \"text\" \\ caf\xc3\xa9"},
        {"a\nb\tc\rd", R"(a\nb\tc\rd)"},
        {"\x1b[1m\x7f", R"(\x1B[1m\x7F)"},
        {"\xc2\x85 \xc2\xa0", "\\xC2\\x85 \xc2\xa0"},
        {"\xff\xc3", R"(\xFF\xC3)"},
        {"\xe2\x80\xa8", "\xe2\x80\xa8"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orn::escape_controls(c.text), c.escaped) << c.text;
        // has_controls must be true exactly when escaping would change the text.
        EXPECT_EQ(orn::has_controls(c.text), std::string(c.text) != c.escaped) << c.text;
    }
}

} // namespace
} // namespace runtime_test
