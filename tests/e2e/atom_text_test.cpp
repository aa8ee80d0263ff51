// Atoms as text through every way in and out. A word becomes the same atom in
// a box text, an attribute text, a line of orn and a patch file's box text,
// and a JSON number the same atom in a patch file as in a line of orn; what
// no atom can keep exactly is refused, never changed. A float is written
// alike by print boxes and orn, and nothing orn prints spans two lines.
#include "atom_text.hpp"
#include "script.hpp"
#include "session.hpp"
#include "views.hpp"

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Status = orn::cli::Interpreter::Status;

// An atom as the tables write it: "i:5", "f:" and the double in hex (so that
// -0.0 and 0.0 differ), "s:text".
std::string desc(const orn_atom &a) {
    // A double in %a takes about two dozen characters at most, so 64 bytes hold it with its
    // prefix.
    char buf[64];
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return "i:" + std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT:
        // A NaN has a sign and payload that printf may show, so all of them get one spelling here
        // and compare equal as text.
        if (std::isnan(a.a_w.w_float)) return "f:nan";
        std::snprintf(buf, sizeof buf, "f:%a", a.a_w.w_float);
        return buf;
    case ORN_ATOM_SYM:
        return std::string("s:") + a.a_w.w_sym->s_name;
    default:
        return "other";
    }
}

// A table's expectation in the form of desc: "f:0.5" is read as a double.
std::string expected(const std::string &e) {
    // Only floats need translating: "f:0.5" is read from its third character on and comes back as
    // "f:0x1p-1", just as desc writes the atom under test. "i:5", "s:inf" and "refused" are
    // already in their final form.
    if (e.rfind("f:", 0) != 0) return e;
    orn_atom a{};
    atom_setfloat(&a, std::strtod(e.c_str() + 2, nullptr));
    return desc(a);
}

std::string descs(long argc, const orn_atom *argv) {
    // A word split in two must not pass on the strength of its first atom, so any count but one
    // becomes a text that matches no expectation, such as "atoms:2". With no atoms argv is never
    // read.
    if (argc != 1) return "atoms:" + std::to_string(argc);
    return desc(argv[0]);
}

std::string value_desc(void *obj) {
    long argc = 0;
    orn_atom *argv = nullptr;
    // argv starts as null and is filled by the call, and the array is the caller's to free. The
    // description is built first because it reads from that array.
    if (object_getvalueof(obj, &argc, &argv) != ORN_ERR_NONE) return "no value";
    std::string d = descs(argc, argv);
    sysmem_freeptr(argv);
    return d;
}

orn_atom flt(double v) {
    orn_atom a{};
    atom_setfloat(&a, v);
    return a;
}
orn_atom sym(const std::string &s) {
    orn_atom a{};
    atom_setsym(&a, gensym(s.c_str()));
    return a;
}

std::string patch(const std::string &boxes) {
    // The boxes are spliced in as raw JSON. Nothing is escaped, so a caller passes complete, valid
    // box objects separated by commas.
    return R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)" + boxes + "]}}";
}

// Each test gets its own running session with two boxes: "n", which holds the atom last sent to
// it, and "p", which prints. The via_ methods turn a text into an atom and return it as desc does,
// or "refused"; the printed_by_ methods turn an atom into text. The helpers clear the console
// before they return, because error_names counts every error line it finds there.
class AtomText : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so tests may use the session and both
    // boxes unchecked. The console is cleared last, leaving nothing from startup to be counted as
    // an error of the test.
    void SetUp() override {
        ASSERT_TRUE(session.start(VEXIL_BIN_DIR));
        ASSERT_TRUE(session.open(""));
        // The last argument is the scripting name, by which lines such as "send n list 5" and
        // "value n" reach this box.
        number = orn::patcher_newbox(session.top(), "number", "n");
        printer = orn::patcher_newbox(session.top(), "print p", "p");
        ASSERT_TRUE(number && printer);
        orn::console_clear();
    }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (auto &l : orn::console_lines())
            if (l.kind == orn::ConsoleKind::Error) out.push_back(l.text);
        return out;
    }
    // Whether the one console error of a refused load names the place.
    bool error_names(const std::string &place) {
        // The errors are copied before the console is cleared, so that the next load starts from
        // an empty one. The colons on both sides make the place match whole: looking for
        // "/patcher/boxes/0/data/v/0" does not find "/patcher/boxes/0/data/v/0/string".
        auto e = errors();
        orn::console_clear();
        return e.size() == 1 && e[0].find(": " + place + ": ") != std::string::npos;
    }

    // ---- the ways in: each gives the atom a text stands for, or "refused"
    std::string via_box_text(const std::string &word) {
        // The word follows the class name as its argument, so it is parsed as part of a box text,
        // and the box then reports it as its value. A null box means the text was refused.
        void *box = orn::patcher_newbox(session.top(), ("test.getvalue " + word).c_str());
        // This comes before the null check so that the error line of a refusal goes too.
        orn::console_clear();
        if (!box) return "refused";
        std::string d = value_desc(jbox_get_object(box));
        orn::box_free(box);
        return d;
    }
    std::string via_attribute_text(const std::string &word) {
        // The word becomes the value of "probe", which is itself an attribute of the class's
        // attribute "tag". It belongs to the class and not to a box, so it outlives this call and
        // each word must replace the one before. In this method err is the result code and hides
        // the stream of the same name.
        orn_class *c = class_getifloaded(gensym("box"), gensym("test.attrs"));
        orn_err err = class_attr_addattr_parse(c, "tag", "probe", gensym("atom"), 0, word.c_str());
        orn::console_clear();
        // Returning here matters for more than the label: reading "probe" after a refusal could
        // give the atom of an earlier word.
        if (err != ORN_ERR_NONE) return "refused";
        long argc = 0;
        orn_atom *argv = nullptr;
        class_attr_getattr(c, gensym("tag"), gensym("probe"), &argc, &argv);
        std::string d = descs(argc, argv);
        sysmem_freeptr(argv);
        return d;
    }
    std::string via_script(const std::string &word) {
        // The atom lands in the box "n" and is read back from there. After any status but Done the
        // box may still hold the previous word's atom, so its value is not asked for.
        Status s = interp.run_line("send n list " + word, "t");
        // Both streams gather text across calls, so they are emptied for whoever reads them next.
        err.str("");
        out.str("");
        orn::console_clear();
        return s == Status::Done ? value_desc(jbox_get_object(number)) : "refused";
    }
    std::string via_patch_box_text(const std::string &word) {
        // The word goes into a JSON string as it stands, which suits words without quotes or
        // backslashes.
        void *p =
            orn::patch_load_text(patch(R"({"id": 1, "text": "test.getvalue )" + word + R"("})"), "t.json");
        // "refused elsewhere" equals no expectation, so a load that fails for another reason or
        // names another place fails the test.
        if (!p) return error_names("/patcher/boxes/0/text") ? "refused" : "refused elsewhere";
        std::string d = value_desc(jbox_get_object(jpatcher_get_firstobject(p)));
        orn::patcher_free(p);
        return d;
    }
    // A JSON atom in a box's saved data; a patch that loads saves, opens and
    // saves again to the same text.
    std::string via_patch_atom(const std::string &json,
                               const std::string &place = "/patcher/boxes/0/data/v/0") {
        // Here the text is spliced in without quotes, so the JSON reader sees a bare number as the
        // first item of "v", hence the index 0 at the end of the default place.
        std::string text = patch(R"({"id": 1, "text": "test.getvalue", "data": {"v": [)" + json + "]}}");
        void *p = orn::patch_load_text(text, "t.json");
        if (!p) return error_names(place) ? "refused" : "refused elsewhere";
        long argc = 0;
        orn_atom *argv = nullptr;
        dictionary_copyatoms(orn::box_saved_data(jpatcher_get_firstobject(p)), gensym("v"), &argc, &argv);
        std::string d = descs(argc, argv);
        sysmem_freeptr(argv);
        // The second save is compared with the first and not with the input, since a number may be
        // spelled otherwise once saved: "1E2" need not come back as "1E2".
        std::string saved = orn::patch_save_text(p);
        void *again = orn::patch_load_text(saved, "saved.json");
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so a null patch is recorded here and guarded against below.
        EXPECT_NE(again, nullptr) << json;
        if (again) {
            EXPECT_EQ(orn::patch_save_text(again), saved) << json;
        }
        orn::patcher_free(p);
        if (again) orn::patcher_free(again);
        return d;
    }

    // ---- the ways out
    std::string printed_by_print_box(const orn_atom &a) {
        // With the log emptied first, its last line can only come from this atom, and an empty log
        // means that nothing was printed.
        orn::print_log_clear();
        // box_send takes a pointer to atoms that are not const, so it gets a copy.
        orn_atom copy = a;
        orn_symbol *sel = a.a_type == ORN_ATOM_FLOAT ? gensym("float") : gensym("list");
        orn::box_send(printer, sel, 1, &copy);
        orn::console_clear();
        return orn::print_log().empty() ? "(nothing)" : orn::print_log().back().text;
    }
    std::string printed_by_value(const orn_atom &a) {
        orn_atom copy = a;
        orn::box_send(number, gensym("list"), 1, &copy);
        orn::console_clear();
        // Whatever earlier lines wrote is dropped, so that out holds the answer to "value n"
        // alone.
        out.str("");
        interp.run_line("value n", "t");
        std::string text = out.str();
        out.str("");
        const std::string head = "n = ";
        // The prefix is tested first, so back() is never called on an empty text. For "n =
        // 50.0\n", 9 characters long, the result is the 9 - 4 - 1 = 4 characters from the fifth
        // on: "50.0".
        if (text.rfind(head, 0) != 0 || text.back() != '\n') return "(bad line) " + text;
        return text.substr(head.size(), text.size() - head.size() - 1);
    }

    // The order of these members matters: interp is given the session and both streams, so they
    // must be constructed before it and destroyed after it.
    orn::cli::Session session;
    std::ostringstream out, err;
    orn::cli::Interpreter interp{session, out, err};
    void *number = nullptr, *printer = nullptr;
};

// The rows sit in pairs around each limit. 9223372036854775807 is the largest 64-bit integer, and
// one more is refused instead of turning into a float. 2e-324 is less than half the smallest
// double, about 4.94e-324, and would round to zero, so it is refused, while 0e-999 really is zero
// and stays.
TEST_F(AtomText, AWordIsTheSameAtomEverywhere) {
    struct Case {
        const char *word, *atom;
    } cases[] = {
        {"5", "i:5"},
        {"-12", "i:-12"},
        {"+3", "i:3"},
        {"007", "i:7"},
        {"9223372036854775807", "i:9223372036854775807"},
        {"-9223372036854775808", "i:-9223372036854775808"},
        {"0.5", "f:0.5"},
        {"2.", "f:2"},
        {".25", "f:0.25"},
        {"-1e3", "f:-1000"},
        {"1E3", "f:1000"},
        {"+.5", "f:0.5"},
        {"1.e2", "f:100"},
        {"-0.0", "f:-0.0"},
        {"5e-324", "f:5e-324"},
        {"0e-999", "f:0"},
        {"1.7976931348623157e308", "f:1.7976931348623157e308"},
        // Beyond what an integer or a double holds: refused, not changed.
        {"9223372036854775808", "refused"},
        {"-9223372036854775809", "refused"},
        {"99999999999999999999", "refused"},
        {"1e400", "refused"},
        {"-1e400", "refused"},
        {"1e-400", "refused"},
        {"2e-324", "refused"},
        // Only decimal numbers are numbers.
        {"0x10", "s:0x10"},
        {"0x1p3", "s:0x1p3"},
        {"nan(1)", "s:nan(1)"},
        {"inf", "s:inf"},
        {"nan", "s:nan"},
        {"-inf", "s:-inf"},
        {"infinity", "s:infinity"},
        {"1e", "s:1e"},
        {"e5", "s:e5"},
        {"1.2.3", "s:1.2.3"},
        {"+-5", "s:+-5"},
        {"--5", "s:--5"},
        {"1-2", "s:1-2"},
        {"-", "s:-"},
        {".", "s:."},
        {"1_000", "s:1_000"},
    };
    // Each row runs through all four ways, and the message names the way, so one failure does not
    // hide the others.
    for (const Case &c : cases) {
        std::string want = expected(c.atom);
        EXPECT_EQ(via_box_text(c.word), want) << "box text: " << c.word;
        EXPECT_EQ(via_attribute_text(c.word), want) << "attribute text: " << c.word;
        EXPECT_EQ(via_script(c.word), want) << "orn line: " << c.word;
        EXPECT_EQ(via_patch_box_text(c.word), want) << "patch file box text: " << c.word;
    }
}

// Only spellings that JSON allows appear here, so "+3", "007" and ".25" are left to the table
// above. 18446744073709551616 is 2 to the 64th, which would wrap round to 0.
// 2.4703282292062328e-324 is just over half the smallest double and so rounds up to it, where
// -2e-324 would round to zero.
TEST_F(AtomText, AJsonNumberIsTheSameAtomAsInALine) {
    struct Case {
        const char *number, *atom;
    } cases[] = {
        {"5", "i:5"},
        {"-9223372036854775808", "i:-9223372036854775808"},
        {"9223372036854775807", "i:9223372036854775807"},
        {"2.5", "f:2.5"},
        {"-0.0", "f:-0.0"},
        {"1E2", "f:100"},
        {"5e-324", "f:5e-324"},
        {"2.4703282292062328e-324", "f:5e-324"},
        {"0e-400", "f:0"},
        {"9223372036854775808", "refused"},
        {"18446744073709551616", "refused"},
        {"-9223372036854775809", "refused"},
        {"123456789012345678901234567890", "refused"},
        {"1e-400", "refused"},
        {"-2e-324", "refused"},
    };
    for (const Case &c : cases) {
        std::string want = expected(c.atom);
        EXPECT_EQ(via_patch_atom(c.number), want) << "patch file: " << c.number;
        EXPECT_EQ(via_script(c.number), want) << "orn line: " << c.number;
    }
}

TEST_F(AtomText, TextsHoldingNulAreRefusedWithThePlace) {
    struct Case {
        const char *name;
        std::string box, place;
    } cases[] = {
        {"a symbol", R"({"id": 1, "text": "test.getvalue", "data": {"v": ["sym\u0000bol"]}})",
         "/patcher/boxes/0/data/v/0"},
        {"a string", R"({"id": 1, "text": "test.getvalue", "data": {"v": [{"string": "a\u0000b"}]}})",
         "/patcher/boxes/0/data/v/0/string"},
        {"a key", R"({"id": 1, "text": "test.getvalue", "data": {"k\u0000": [1]}})", "/patcher/boxes/0/data"},
        {"a box text", R"({"id": 1, "text": "test.getvalue a\u0000b"})", "/patcher/boxes/0/text"},
        {"a scripting name", R"({"id": 1, "text": "test.getvalue", "varname": "x\u0000y"})",
         "/patcher/boxes/0/varname"},
        {"an attribute value", R"({"id": 1, "text": "test.attrs", "attributes": {"tag": ["t\u0000"]}})",
         "/patcher/boxes/0/attributes/tag/0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(orn::patch_load_text(patch(c.box), "t.json"), nullptr) << c.name;
        EXPECT_TRUE(error_names(c.place)) << c.name;
    }
    // A NUL in a line of orn (typed, or as an escape) is refused too, not cut short.
    using namespace std::string_literals;
    // The s suffix keeps the whole length. As a plain literal the first line would end at the NUL
    // and become "send n list sym", a valid line. The third puts the NUL in the message name
    // instead of an argument.
    for (std::string line : {"send n list sym\0bol"s, "send n list \"sym\0bol\""s, "send n sym\0bol"s})
        EXPECT_EQ(interp.run_line(line, "t"), Status::Failed) << line;
}

// Each atom is printed and the text is then read back as a word of a line. That is why 50.0 keeps
// its ".0", without which it would return as an integer, and why the symbol 5 is quoted. Valid
// UTF-8 such as \xc3\xa9 stays bare, but \xc2\x85 is a control character that breaks lines and
// \xff is never valid UTF-8, so these are escaped byte by byte.
TEST_F(AtomText, AtomsPrintAlikeAndReadBack) {
    // These have to be made in code, because the words "nan" and "inf" read as symbols.
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case {
        orn_atom atom;
        const char *print; // by a print box (floats only); none: not asked
        const char *orn;   // by orn's value
    } cases[] = {
        {flt(50.0), "50.0", "50.0"},
        {flt(100.0), "100.0", "100.0"},
        {flt(1e20), "1e+20", "1e+20"},
        {flt(1e16), "1e+16", "1e+16"},
        {flt(123456789012.0), "123456789012.0", "123456789012.0"},
        {flt(0.1), "0.1", "0.1"},
        {flt(2.5), "2.5", "2.5"},
        {flt(-0.0), "-0.0", "-0.0"},
        {flt(5e-324), "5e-324", "5e-324"},
        {flt(1.7976931348623157e308), "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {flt(nan), "nan", "nan"},
        {flt(inf), "inf", "inf"},
        {flt(-inf), "-inf", "-inf"},
        // Symbols that would read back as another atom, or not at all, are quoted.
        {sym("nan"), nullptr, "\"nan\""},
        {sym("inf"), nullptr, "\"inf\""},
        {sym("-inf"), nullptr, "\"-inf\""},
        {sym("5"), nullptr, "\"5\""},
        {sym("1e400"), nullptr, "\"1e400\""},
        {sym("<number>"), nullptr, "\"<number>\""},
        {sym(""), nullptr, "\"\""},
        {sym("say \"hi\""), nullptr, R"("say \"hi\"")"},
        {sym("caf\xc3\xa9"), nullptr, "caf\xc3\xa9"},
        // Characters a line cannot show are escaped, inside quotes.
        {sym("a\nb"), nullptr, R"("a\nb")"},
        {sym("tab\there\r"), nullptr, R"("tab\there\r")"},
        {sym("\x1b[31mred"), nullptr, R"("\x1B[31mred")"},
        {sym("del\x7f"), nullptr, R"("del\x7F")"},
        {sym("next\xc2\x85line"), nullptr, R"("next\xC2\x85line")"},
        {sym("bad\xff"), nullptr, R"("bad\xFF")"},
    };
    for (const Case &c : cases) {
        std::string name = c.orn;
        if (c.print) {
            EXPECT_EQ(printed_by_print_box(c.atom), c.print) << name;
        }
        std::string text = printed_by_value(c.atom);
        EXPECT_EQ(text, c.orn);
        // For the same reason these floats cannot be read back: their text "nan" would give s:nan,
        // not a float.
        if (c.atom.a_type == ORN_ATOM_FLOAT && !std::isfinite(c.atom.a_w.w_float)) continue;
        EXPECT_EQ(via_script(text), desc(c.atom)) << "read back: " << text;
    }
}

TEST_F(AtomText, NothingPrintedSpansTwoLines) {
    // A print box's line.
    orn::box_send(printer, gensym("x\n[error] forged"), 0, nullptr);
    // The message name holds a line break followed by what looks like an error line. Printed raw
    // it would start a line of its own; the expected text has a backslash and an n in its place.
    std::ostringstream console;
    session.print_console(console);
    EXPECT_EQ(console.str(), "[print p] p: x\\n[error] forged\n");

    // A vexil's name in the tree.
    ASSERT_NE(orn::patcher_newbox(session.top(), "vexil \"a\nb\""), nullptr);
    ASSERT_TRUE(session.settle());
    orn::console_clear();
    std::ostringstream tree;
    orn::cli::print_tree(session.top(), tree);
    // The tree also lists the boxes from SetUp, so the two lines are searched for and not compared
    // with the whole output.
    EXPECT_NE(tree.str().find("  vexil \"a\\nb\" = 0\n    path   \"a\\nb\" <<top>>\n"), std::string::npos)
        << tree.str();

    // A failure naming what was typed.
    EXPECT_EQ(interp.run_line("send \"x\\ny\" bang", "t"), Status::Failed);
    // The line typed has the escape \n, which is read as a real line break and must be escaped
    // again in the message. err holds this message alone because nothing before it in this test
    // ran a line.
    EXPECT_EQ(err.str(), "t: no box 'x\\ny'\n");
}

// \x takes exactly two hex digits and gives one byte, so \x41 is "A" and \xC3\xA9 together make
// one character. One digit, an unknown letter and \x00, which no symbol can hold, refuse the line.
TEST_F(AtomText, LinesTakeEscapesForWhatTheyCannotHold) {
    struct Case {
        const char *word, *atom;
    } cases[] = {
        {R"("a\nb")", "s:a\nb"},  {R"("\t\r")", "s:\t\r"}, {R"("\x41\x1b\xC3\xA9")", "s:A\x1b\xc3\xa9"},
        {R"("\"\\")", "s:\"\\"},  {R"("\q")", "refused"},  {R"("\x4")", "refused"},
        {R"("\x00")", "refused"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(via_script(c.word), c.atom) << c.word;
    // A box text is as typed: there only \" and \\ escape.
    EXPECT_EQ(via_box_text(R"("a\nb")"), "s:a\\nb");
}

} // namespace
