// The words and atoms of the command language: how a line splits, what each
// word stands for, and that printed atoms read back as the same atoms.
#include "atom_text.hpp"
#include "support/host_fixture.h"

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <string>
#include <vector>

namespace {

using orn::cli::Word;

class CommandWords : public vexil_test::HostBase {
  protected:
    // Reads a line the way a command is read, split_words and then word_atoms, and prints the
    // atoms again with format_atoms. If either step refuses, its reason comes back behind "error:
    // ", so one expected string can describe a success or a refusal.
    static std::string printed(const std::string &line) {
        std::vector<Word> words;
        std::string why;
        if (!orn::cli::split_words(line, &words, &why)) return "error: " + why;
        std::vector<orn_atom> atoms;
        if (!orn::cli::word_atoms(words, 0, &atoms, &why)) return "error: " + why;
        return orn::cli::format_atoms(static_cast<long>(atoms.size()), atoms.data());
    }
};

TEST_F(CommandWords, LinesReadAsAtomsAndPrintBack) {
    // The printed column holds the normal form, not an echo: "+3" loses its sign, and "2." becomes
    // "2.0", whose point keeps it a float when read again. Quotes stay only where the bare text
    // would read as something else, as with "5", or would not stay one word.
    struct Case {
        const char *name, *line, *printed;
    } cases[] = {
        {"integers", "5 -12 +3 0", "5 -12 3 0"},
        {"floats keep a point", "0.5 2. 2.0 -1e3 .25", "0.5 2.0 2.0 -1000.0 0.25"},
        {"large floats use an exponent", "1e20", "1e+20"},
        {"symbols", "foo bar-baz x1 - @bindto", "foo bar-baz x1 - @bindto"},
        {"words that look almost like numbers stay symbols", "1.2.3 e5 0x10 1e +-5 12abc",
         "1.2.3 e5 0x10 1e +-5 12abc"},
        {"symbols spelled like the floats without a number print quoted", "inf nan -inf",
         "\"inf\" \"nan\" \"-inf\""},
        {"quoted text is one symbol", "\"two words\" end", "\"two words\" end"},
        {"a quoted number stays a symbol", "\"5\" \"0.5\"", "\"5\" \"0.5\""},
        {"escapes inside quotes", R"("say \"hi\"" "back\\slash")", R"("say \"hi\"" "back\\slash")"},
        {"the empty symbol", "\"\"", "\"\""},
        {"a comment ends the line", "a b # c d", "a b"},
        {"a hash inside a word is text", "a#b", "a#b"},
        {"a symbol starting with a hash is quoted", "\"#x\"", "\"#x\""},
        {"blanks and tabs separate words", "  a\t\tb  ", "a b"},
        {"an integer too large for 64 bits is refused", "99999999999999999999",
         "error: integer out of range: 99999999999999999999"},
        {"unterminated quote", "a \"b c", "error: unterminated quote"},
        {"text glued to a closing quote", "\"a\"b", "error: a quoted word must end at a blank"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's name tells
    // which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(printed(c.line), c.printed) << c.name;
}

TEST_F(CommandWords, PrintedAtomsReadBackUnchanged) {
    std::vector<orn_atom> atoms(6);
    atom_setlong(&atoms[0], -7);
    atom_setfloat(&atoms[1], 0.1);
    atom_setfloat(&atoms[2], 3.0);
    atom_setsym(&atoms[3], gensym("with space"));
    atom_setsym(&atoms[4], gensym("12"));
    atom_setsym(&atoms[5], gensym("q\"uote"));
    std::string text = orn::cli::format_atoms(static_cast<long>(atoms.size()), atoms.data());
    // Equal text alone proves too little: if 3.0 printed as "3", it would read back as an integer
    // and print as "3" again. The loop below therefore compares types and values too.
    EXPECT_EQ(printed(text), text);
    std::vector<Word> words;
    std::string why;
    ASSERT_TRUE(orn::cli::split_words(text, &words, &why)) << why;
    // The loop indexes words by the atoms' count, so a mismatch has to stop the test here.
    ASSERT_EQ(words.size(), atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
        orn_atom a{};
        ASSERT_TRUE(orn::word_atom(words[i], &a, nullptr)) << words[i].text;
        EXPECT_EQ(a.a_type, atoms[i].a_type) << "atom " << i << " of " << text;
        if (a.a_type == ORN_ATOM_FLOAT) {
            // Compared exactly, so 0.1 must be printed with enough digits to give the same double.
            EXPECT_EQ(a.a_w.w_float, atoms[i].a_w.w_float) << text;
        } else if (a.a_type == ORN_ATOM_SYM) {
            // gensym keeps one symbol per text, so equal pointers mean equal text.
            EXPECT_EQ(a.a_w.w_sym, atoms[i].a_w.w_sym) << text;
        } else {
            EXPECT_EQ(a.a_w.w_long, atoms[i].a_w.w_long) << text;
        }
    }
}

TEST_F(CommandWords, WordsKnowWhereTheyStand) {
    std::vector<Word> words;
    std::string why;
    const std::string line = "new fx - vexil gain \"@x y\" # note";
    ASSERT_TRUE(orn::cli::split_words(line, &words, &why));
    ASSERT_EQ(words.size(), 6u);
    // Columns count from 0 and end is one past the word, closing quote included: vexil starts at 9
    // and the quoted word ends at 26, so 17 characters are taken.
    EXPECT_EQ(line.substr(words[3].column, words.back().end - words[3].column), "vexil gain \"@x y\"");
    EXPECT_TRUE(words[5].quoted);
    // The blank before the hash goes along with the comment.
    EXPECT_EQ(orn::cli::strip_comment(line), "new fx - vexil gain \"@x y\"");
    EXPECT_EQ(orn::cli::strip_comment("echo \"# not a comment\" # one"), "echo \"# not a comment\"");
}

// An atom can outlive its object: only a live object is printed by its class.
TEST_F(CommandWords, ObjectAtomsPrintTheirClassOnlyWhileLive) {
    orn_dictionary *d = dictionary_new();
    ASSERT_NE(d, nullptr);
    orn_atom a{};
    atom_setobj(&a, d);
    EXPECT_EQ(orn::cli::format_atom(a), "<dictionary>");
    // The atom is not touched by this and still holds the old pointer, so the next call formats an
    // atom whose object is gone.
    object_free(d);
    EXPECT_EQ(orn::cli::format_atom(a), "<object>");
}

} // namespace
