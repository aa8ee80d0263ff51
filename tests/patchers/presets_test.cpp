// Managing a storage object's presets: listing, deleting, copying, naming,
// clearing and comparing them, recalling them by name, writing them to a
// file and reading them back (whole, or merged), files that do not fit,
// clients missing at a recall, and the patch marked changed.
#include "storage_fixture.h"

#include <orn/runtime.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vexil_test {
namespace {

namespace fs = std::filesystem;

// A message and the console lines it should give.
struct MessageLines {
    const char *message;
    std::vector<std::string> lines;
};

class PresetsTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "orn-presets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        StorageTest::TearDown();
    }

    // Clients a and b; preset 1 (a 1, b 2), preset 2 named bright (a 3, b 2);
    // the clients left at 0, the patch unchanged, the console empty.
    void two_presets() {
        make(top, "vexil a");
        make(top, "vexil b");
        set_value("a", "1");
        set_value("b", "2");
        msg("store 1");
        set_value("a", "3");
        msg("store 2");
        msg("name 2 bright");
        set_value("a", "0");
        set_value("b", "0");
        settle();
    }
    // The patch marked unchanged and the console emptied.
    void settle() {
        jpatcher_set_dirty(top, 0);
        orn::console_clear();
    }

    // What a message posted; the console is emptied.
    std::vector<std::string> posted_by(const std::string &message) {
        orn::console_clear();
        msg(message);
        std::vector<std::string> out = posted();
        orn::console_clear();
        return out;
    }
    // What "presets" lists; the console is emptied.
    std::vector<std::string> listed() { return posted_by("presets"); }
    std::vector<std::string> warnings() const { return lines_of(orn::ConsoleKind::Warn); }

    // Gives the client a dictionary whose entry "k" holds the atoms of k.
    void set_dictionary(const std::string &client, const std::string &k) {
        orn_dictionary *d = dictionary_new();
        std::vector<orn_atom> v = atoms(k);
        dictionary_appendatoms(d, gensym("k"), long(v.size()), v.data());
        orn_atom a{};
        atom_setobj(&a, d);
        object_setvalueof(jbox_get_object(find(client)), 1, &a);
        object_free(d);
        run_queues();
    }

    std::string path(const std::string &name) const { return (folder / name).string(); }
    void put(const std::string &name, const std::string &text) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << text;
    }
    std::string slurp(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path folder;
};

// Each message that changes the presets, from the same two presets: what
// "presets" lists afterwards, and the patch marked changed.
TEST_F(PresetsTest, EachMessageChangesThePresetsAsItSays) {
    struct Case {
        const char *message;
        std::vector<std::string> listed;
        bool changed;
    };
    const Case cases[] = {
        {"presets", {"1: 2 clients", "2 bright: 2 clients"}, false},
        {"delete 1", {"2 bright: 2 clients"}, true},
        {"delete bright", {"1: 2 clients"}, true},
        {"copy bright 7", {"1: 2 clients", "2 bright: 2 clients", "7: 2 clients"}, true},
        {"copy 1 2", {"1: 2 clients", "2 bright: 2 clients"}, true},
        {"copy 1 1", {"1: 2 clients", "2 bright: 2 clients"}, false},
        {"name 1 lead", {"1 lead: 2 clients", "2 bright: 2 clients"}, true},
        {"name 2 bright", {"1: 2 clients", "2 bright: 2 clients"}, false},
        {"name bright", {"1: 2 clients", "2: 2 clients"}, true},
        {"clear", {"no presets"}, true},
        {"diff 1 2", {"1: 2 clients", "2 bright: 2 clients"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        two_presets();
        msg(c.message);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(jpatcher_get_dirty(top), c.changed ? 1 : 0);
        EXPECT_EQ(listed(), c.listed);
        for (const char *name : {"a", "b"})
            orn::box_free(find(name));
        msg("clear");
    }
}

// A name is one symbol: any text, blanks too; the empty symbol takes the name away.
TEST_F(PresetsTest, ANameIsAnySymbol) {
    two_presets();
    auto name = [this](long n, const char *text) {
        std::vector<orn_atom> a(2);
        atom_setlong(&a[0], n);
        atom_setsym(&a[1], gensym(text));
        orn::box_send(storage, gensym("name"), 2, a.data());
    };
    name(1, "warm pad");
    name(2, "");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1 \"warm pad\": 2 clients", "2: 2 clients"}));
    orn_atom warm{};
    atom_setsym(&warm, gensym("warm pad"));
    orn::box_send(storage, gensym("recall"), 1, &warm);
    EXPECT_EQ(value_of("a"), "1");
    EXPECT_TRUE(errors().empty());
}

// A copy holds the values of the preset copied, its own copies of objects.
TEST_F(PresetsTest, ACopyRecallsAsTheOriginal) {
    make(top, "vexil d");
    set_dictionary("d", "5");
    msg("store 1");
    msg("copy 1 2");
    msg("delete 1");
    set_value("d", "0");
    msg("recall 2");
    std::vector<orn_atom> got = value_atoms(jbox_get_object(find("d")));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(atomisdictionary(&got[0]));
    long n = 0;
    orn_atom *k = nullptr;
    ASSERT_EQ(dictionary_copyatoms(static_cast<orn_dictionary *>(atom_getobj(&got[0])), gensym("k"), &n, &k),
              ORN_ERR_NONE);
    EXPECT_EQ(text_of(n, k), "5");
    sysmem_freeptr(k);
}

// A message that cannot do what it asks says why, and changes nothing: the
// presets, the clients' values and the patch's modified flag stay.
TEST_F(PresetsTest, ARefusedMessageChangesNothing) {
    struct Case {
        const char *message, *error;
    };
    const Case cases[] = {
        {"presets 1", "presets: expects no arguments"},
        {"delete", "delete: expects a preset"},
        {"delete 9", "no preset 9"},
        {"delete dark", "no preset named dark"},
        {"copy 1", "copy: expects a preset and the number of the preset to copy it to"},
        {"copy 9 3", "no preset 9"},
        {"copy 1 x", "copy: expects the number of the preset to copy to"},
        {"name", "name: expects a preset and a name"},
        {"name 1 a b", "name: expects a preset and a name"},
        {"name 9 x", "no preset 9"},
        {"name 1 2", "name: a name is a symbol (quote a number to make it one)"},
        {"name 1 bright", "name: preset 2 is named bright already"},
        {"clear 1", "clear: expects no arguments"},
        {"diff 1", "diff: expects two presets"},
        {"diff 1 9", "no preset 9"},
        {"diff dark 1", "no preset named dark"},
        {"write", "write: expects a file name"},
        {"write 1", "write: expects a file name"},
        {"read", "read: expects a file name, and merge to keep the presets the file does not hold"},
        {"read f.json more",
         "read: expects a file name, and merge to keep the presets the file does not hold"},
        {"recall 9", "no preset 9"},
        {"recall dark", "no preset named dark"},
        {"recall 1 dark 0.5", "no preset named dark"},
        {"recall bright 9 0.5", "no preset 9"},
    };
    two_presets();
    set_value("a", "5");
    std::vector<std::string> before = listed();
    for (const Case &c : cases) {
        settle();
        msg(c.message);
        EXPECT_EQ(errors(), (std::vector<std::string>{c.error})) << c.message;
        EXPECT_EQ(jpatcher_get_dirty(top), 0) << c.message;
        EXPECT_EQ(listed(), before) << c.message;
        EXPECT_EQ(value_of("a"), "5") << c.message;
    }
}

// A recall names a preset by its number or its name, also both of an interpolation.
TEST_F(PresetsTest, ARecallTakesAName) {
    two_presets();
    msg("recall bright");
    EXPECT_EQ(value_of("a"), "3");
    msg("recall 1");
    EXPECT_EQ(value_of("a"), "1");
    msg("name 1 dark");
    msg("recall dark bright 0.5");
    EXPECT_EQ(value_of("a"), "2");
    EXPECT_TRUE(errors().empty());
}

// diff: a line for each client whose values differ, the clients of the
// first preset first; a client that one preset does not hold shows (none).
TEST_F(PresetsTest, DiffNamesTheClientsWhoseValuesDiffer) {
    two_presets();
    make(top, "vexil c");
    set_value("c", "foo 1");
    msg("store 3");
    const MessageLines cases[] = {
        {"diff 1 bright", {"a: 1 -> 3"}},
        {"diff 2 1", {"a: 3 -> 1"}},
        {"diff 1 3", {"a: 1 -> 0", "b: 2 -> 0", "c: (none) -> foo 1"}},
        {"diff 3 1", {"a: 0 -> 1", "b: 0 -> 2", "c: foo 1 -> (none)"}},
        {"diff 1 1", {"presets 1 and 1 hold the same values"}},
    };
    for (const MessageLines &c : cases)
        EXPECT_EQ(posted_by(c.message), c.lines) << c.message;
    EXPECT_TRUE(errors().empty());
}

// Objects compare by what they hold.
TEST_F(PresetsTest, DiffComparesObjectsByTheirContent) {
    make(top, "vexil d");
    const char *held[] = {"1", "1", "2"};
    for (int n = 1; n <= 3; ++n) {
        set_dictionary("d", held[n - 1]);
        msg("store " + std::to_string(n));
    }
    EXPECT_EQ(posted_by("diff 1 2"), (std::vector<std::string>{"presets 1 and 2 hold the same values"}));
    EXPECT_EQ(posted_by("diff 1 3"), (std::vector<std::string>{"d: <dictionary> -> <dictionary>"}));
}

// Names are saved with the patch beside the presets, and a patch saved
// before presets had names (no "names" entry) opens and saves as it was.
TEST_F(PresetsTest, NamesAreSavedWithThePatch) {
    two_presets();
    std::string saved = reopen();
    EXPECT_NE(saved.find(R"("names": [
            {
              "dictionary": {
                "2": ["bright"]
              }
            }
          ])"),
              std::string::npos)
        << saved;
    EXPECT_EQ(orn::patch_save_text(top), saved);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1: 2 clients", "2 bright: 2 clients"}));
    msg("recall bright");
    EXPECT_EQ(value_of("a"), "3");

    msg("name bright");
    std::string unnamed = reopen();
    EXPECT_EQ(unnamed.find("\"names\""), std::string::npos) << "no names, no entry";
    EXPECT_EQ(listed(), (std::vector<std::string>{"1: 2 clients", "2: 2 clients"}));
}

TEST_F(PresetsTest, APatchSavedWithoutNamesOpensAsItWas) {
    const std::string text = R"({
  "format": "orn-patch",
  "version": 1,
  "patcher": {
    "boxes": [
      {
        "id": 1,
        "text": "vexilstorage",
        "varname": "storage",
        "data": {
          "presets": [
            {
              "dictionary": {
                "1": [
                  {
                    "dictionary": {
                      "a": [4]
                    }
                  }
                ],
                "2": [
                  {
                    "dictionary": {
                      "a": [5]
                    }
                  }
                ]
              }
            }
          ]
        }
      },
      {
        "id": 2,
        "text": "vexil a",
        "varname": "a",
        "attributes": {
          "initial": [],
          "parameter_enable": [0]
        },
        "data": {
          "restore": [0]
        }
      }
    ],
    "cords": []
  }
}
)";
    orn::patcher_free(top);
    top = orn::patch_load_text(text, "old.json");
    ASSERT_NE(top, nullptr);
    run_queues();
    storage = find("storage");
    EXPECT_EQ(orn::patch_save_text(top), text);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1: 1 client", "2: 1 client"}));
    msg("recall 2");
    EXPECT_EQ(value_of("a"), "5");
}

// A name that another preset took first in a patch's saved data is passed over.
TEST_F(PresetsTest, ASavedNameGivenTwiceIsKeptOnce) {
    const std::string text = R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [
      {"id": 1, "text": "vexilstorage", "varname": "storage", "data": {
        "presets": [{"dictionary": {"1": [{"dictionary": {}}], "2": [{"dictionary": {}}]}}],
        "names": [{"dictionary": {"1": ["x"], "2": ["x"], "3": ["y"], "nine": ["z"]}}]}}]}})";
    orn::patcher_free(top);
    top = orn::patch_load_text(text, "names.json");
    ASSERT_NE(top, nullptr);
    storage = find("storage");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1 x: 0 clients", "2: 0 clients"}));
}

// write: the presets alone, in their file's form; read gives them back.
TEST_F(PresetsTest, WriteAndReadKeepEveryPreset) {
    two_presets();
    make(top, "vexil c");
    set_value("c", "foo 2.5");
    msg("store 3");
    settle();
    msg("write " + path("p.json"));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(jpatcher_get_dirty(top), 0) << "writing the presets does not change the patch";
    EXPECT_EQ(slurp("p.json"), R"({
  "format": "orn-presets",
  "version": 1,
  "presets": [
    {
      "number": 1,
      "values": {
        "a": [1],
        "b": [2]
      }
    },
    {
      "number": 2,
      "name": "bright",
      "values": {
        "a": [3],
        "b": [2]
      }
    },
    {
      "number": 3,
      "values": {
        "a": [0],
        "b": [0],
        "c": ["foo", 2.5]
      }
    }
  ]
}
)");
    std::vector<std::string> before = listed();
    msg("clear");
    settle();
    msg("read " + path("p.json"));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(jpatcher_get_dirty(top), 1);
    EXPECT_EQ(listed(), before);
    msg("recall 3");
    EXPECT_EQ(value_of("c"), "foo 2.5");
    msg("recall bright");
    EXPECT_EQ(value_of("a"), "3");
}

// read replaces every preset; with merge, a preset of the file replaces the
// one of its number and the others stay.
TEST_F(PresetsTest, ReadReplacesOrMerges) {
    two_presets();
    msg("write " + path("p.json"));
    struct Case {
        const char *how;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"", {"1: 2 clients", "2 bright: 2 clients"}},
        {" merge", {"1: 2 clients", "2 bright: 2 clients", "4 other: 2 clients"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        msg("read " + path("p.json"));
        set_value("a", "8");
        msg("store 1");
        msg("store 4");
        msg("name 4 other");
        msg("delete 2");
        msg(std::string("read ") + path("p.json") + c.how);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(listed(), c.listed);
        msg("recall 1");
        EXPECT_EQ(value_of("a"), "1") << "the file's preset 1";
    }
}

// Merging refuses a name that a preset kept beside the file's has.
TEST_F(PresetsTest, AMergeThatWouldGiveANameTwiceChangesNothing) {
    two_presets();
    msg("write " + path("p.json"));
    msg("copy 2 5");
    msg("name 2 \"\"");
    msg("name 5 bright");
    std::vector<std::string> before = listed();
    settle();
    msg("read " + path("p.json") + " merge");
    EXPECT_EQ(errors(), (std::vector<std::string>{"read: " + path("p.json") +
                                                  ": /presets/1/name: the name \"bright\" is preset 5's"}));
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(jpatcher_get_dirty(top), 0);
    msg("read " + path("p.json"));
    EXPECT_TRUE(errors().empty()) << "replacing, the kept presets go";
}

// A file that does not fit: one error naming the file and the place, and
// nothing changes. The documents as a whole, then the presets of a document
// otherwise sound (the text of its "presets" array).
TEST_F(PresetsTest, AFileThatDoesNotFitChangesNothing) {
    struct Case {
        const char *name, *text, *error; // error after "read: FILE"
    };
    const Case documents[] = {
        {"not JSON", R"({"format": "orn-presets", "version": 1, "presets": [)",
         ":1:53: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal"},
        {"no object", "[1]", ": expected a presets file object"},
        {"a patch file", R"({"format": "orn-patch", "version": 1, "patcher": {}})",
         ": /format: not an orn presets file (expected \"orn-presets\")"},
        {"version", R"({"format": "orn-presets", "version": 2, "presets": []})",
         ": /version: unsupported version (expected 1)"},
        {"no presets", R"({"format": "orn-presets", "version": 1})", ": missing \"presets\""},
        {"presets an object", R"({"format": "orn-presets", "version": 1, "presets": {}})",
         ": /presets: expected an array"},
    };
    const Case presets[] = {
        {"a preset a number", R"(1)", ": /presets/0: expected a preset (an object)"},
        {"no number", R"({"values": {}})", ": /presets/0: missing \"number\""},
        {"a float number", R"({"number": 1.5, "values": {}})", ": /presets/0/number: expected an integer"},
        {"a number out of range", R"({"number": 9223372036854775808, "values": {}})",
         ": /presets/0/number: integer out of range"},
        {"a number given twice", R"({"number": 1, "values": {}}, {"number": 1, "values": {}})",
         ": /presets/1/number: preset 1 is also /presets/0"},
        {"an unknown key", R"({"number": 1, "nmae": "x", "values": {}})",
         ": /presets/0/nmae: unknown key (a preset has \"number\", \"name\" and \"values\")"},
        {"a name not a string", R"({"number": 1, "name": 2, "values": {}})",
         ": /presets/0/name: expected a string"},
        {"a name given twice",
         R"({"number": 1, "name": "x", "values": {}}, {"number": 2, "name": "x", "values": {}})",
         ": /presets/1/name: the name \"x\" is also preset 1's"},
        {"a name with NUL", R"({"number": 1, "name": "a\u0000", "values": {}})",
         ": /presets/0/name: a text cannot hold the NUL character"},
        {"no values", R"({"number": 1})", ": /presets/0: missing \"values\""},
        {"values an array", R"({"number": 1, "values": []})", ": /presets/0/values: expected an object"},
        {"a value not an array", R"({"number": 1, "values": {"a": 5}})",
         ": /presets/0/values/a: expected an array of atoms"},
        {"an empty value", R"({"number": 1, "values": {"a": []}})",
         ": /presets/0/values/a: expected at least one atom"},
        {"an empty path", R"({"number": 1, "values": {"": [1]}})",
         ": /presets/0/values/: a client path is not empty"},
        {"no atom", R"({"number": 1, "values": {"a": [1, {"colour": 1}]}})",
         ": /presets/0/values/a/1: expected an atom"},
        {"an integer beyond 64 bits", R"({"number": 1, "values": {"a": [18446744073709551616]}})",
         ": /presets/0/values/a/0: integer out of range"},
        {"a later preset broken",
         R"({"number": 1, "values": {"a": [7]}}, {"number": 2, "values": {"b": [true]}})",
         ": /presets/1/values/b/0: expected an atom"},
    };
    std::vector<Case> cases(std::begin(documents), std::end(documents));
    std::vector<std::string> texts;
    for (const Case &c : presets)
        texts.push_back(std::string(R"({"format": "orn-presets", "version": 1, "presets": [)") + c.text +
                        "]}");
    for (size_t i = 0; i < std::size(presets); ++i)
        cases.push_back({presets[i].name, texts[i].c_str(), presets[i].error});
    two_presets();
    set_value("a", "5");
    std::vector<std::string> before = listed();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("bad.json", c.text);
        settle();
        msg("read " + path("bad.json"));
        msg("read " + path("bad.json") + " merge");
        std::string line = "read: " + path("bad.json") + c.error;
        EXPECT_EQ(errors(), (std::vector<std::string>{line, line}));
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(jpatcher_get_dirty(top), 0);
        EXPECT_EQ(value_of("a"), "5");
    }
    for (const auto &[file, why] :
         {std::pair{path("none.json"), "cannot open the file: No such file or directory"},
          std::pair{folder.string(), "cannot read the file: Is a directory"}}) {
        settle();
        msg("read " + file);
        EXPECT_EQ(errors(), (std::vector<std::string>{"read: " + file + ": " + why}));
        EXPECT_EQ(listed(), before);
    }
}

// A write that cannot be made says why, and leaves the file as it was.
TEST_F(PresetsTest, AWriteThatFailsSaysWhy) {
    two_presets();
    put("kept.json", "old");
    ::chmod(path("kept.json").c_str(), 0444);
    struct Case {
        std::string file, why;
    };
    const Case cases[] = {
        {path("no/such/folder.json"), "No such file or directory"},
        {folder.string(), "not a regular file but a folder"},
        {path("kept.json"), "the file is read-only"},
    };
    for (const Case &c : cases) {
        orn::console_clear();
        msg("write " + c.file);
        EXPECT_EQ(errors(), (std::vector<std::string>{"write: " + c.file + ": cannot save: " + c.why}));
    }
    EXPECT_EQ(slurp("kept.json"), "old");
}

// A client missing at a recall (its box freed, or a file's path that no
// client has) keeps its value: each recall warns once, naming the paths,
// and recalls it again once a client has its path.
TEST_F(PresetsTest, AMissingClientIsReportedAndRecalledWhenBack) {
    make(top, "vexil a");
    auto make_fx = [this] { make(orn::box_subpatcher(make(top, "patcher fx", "fx")), "vexil gain"); };
    make_fx();
    make(top, "vexil b");
    set_value("a", "1");
    set_value("fx:gain", "2");
    set_value("b", "3");
    msg("store 1");
    set_value("a", "4");
    msg("store 2");
    orn::box_free(find("fx"));
    run_queues();
    const MessageLines missing_fx[] = {
        {"recall 1", {"recall: missing client fx::gain (its value is kept)"}},
        {"recall 1", {"recall: missing client fx::gain (its value is kept)"}},
        {"recall 1 2 0.5", {"recall: missing client fx::gain (its value is kept)"}},
    };
    for (const MessageLines &c : missing_fx) {
        orn::console_clear();
        msg(c.message);
        EXPECT_EQ(warnings(), c.lines) << c.message;
    }
    EXPECT_EQ(value_of("a"), "3") << "the other clients are recalled";
    orn::box_free(find("b"));
    run_queues();
    orn::console_clear();
    msg("recall 1");
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{"recall: missing clients fx::gain, b (their values are kept)"}));

    make_fx();
    make(top, "vexil b");
    orn::console_clear();
    msg("recall 1");
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(value_of("fx:gain"), "2");
    EXPECT_EQ(value_of("b"), "3");
}

// A file's path that no client has: the client renamed to it takes its values
// where it holds none of its own.
TEST_F(PresetsTest, AClientRenamedToAPathOfAFileTakesItsValues) {
    make(top, "vexil now");
    set_value("now", "1");
    msg("store 2");
    put("old.json", R"({"format": "orn-presets", "version": 1, "presets": [
      {"number": 1, "values": {"before": [7]}}, {"number": 2, "values": {"before": [8]}}]})");
    msg("read " + path("old.json") + " merge");
    ASSERT_TRUE(errors().empty());
    orn::console_clear();
    msg("recall 1");
    EXPECT_EQ(warnings(), (std::vector<std::string>{"recall: missing client before (its value is kept)"}));
    ASSERT_EQ(orn::box_rename(find("now"), gensym("before")), ORN_ERR_NONE);
    run_queues();
    orn::console_clear();
    msg("recall 1");
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(value_of("before"), "7");
    msg("recall 2");
    EXPECT_EQ(value_of("before"), "8") << "the file's preset 2 replaced the one stored";
}

// Every change to the presets marks the patch changed: the storage object's
// patcher and the top-level patcher, which is what is saved.
TEST_F(PresetsTest, ChangesMarkThePatchChanged) {
    void *sub = orn::box_subpatcher(make(top, "patcher fx", "fx"));
    storage = make(sub, "vexilstorage", "inner");
    make(sub, "vexil gain");
    msg("store 1");
    msg("write " + path("p.json"));
    struct Case {
        const char *message;
        bool changes;
    };
    const Case cases[] = {
        {"store 2", true},   {"name 2 x", true}, {"copy 2 3", true},     {"delete 3", true},
        {"clear", true},     {"read P", true},   {"read P merge", true}, {"presets", false},
        {"diff 1 1", false}, {"write P", false}, {"recall 1", false},    {"delete 9", false},
    };
    for (const Case &c : cases) {
        std::string m = c.message;
        if (size_t at = m.find('P'); at != std::string::npos) m.replace(at, 1, path("p.json"));
        jpatcher_set_dirty(top, 0);
        jpatcher_set_dirty(sub, 0);
        msg(m);
        EXPECT_EQ(jpatcher_get_dirty(top), c.changes ? 1 : 0) << c.message;
        EXPECT_EQ(jpatcher_get_dirty(sub), c.changes ? 1 : 0) << c.message;
    }
}

// What `orn presets` shows: each preset's name and values by client path.
TEST_F(PresetsTest, TheHostGivesThePresetsOfAStorageObject) {
    two_presets();
    orn::StoragePresets got;
    EXPECT_FALSE(orn::storage_presets(jbox_get_object(find("a")), &got));
    ASSERT_TRUE(orn::storage_presets(jbox_get_object(storage), &got));
    ASSERT_EQ(got.presets.size(), 2u);
    EXPECT_EQ(got.presets[1].number, 2);
    EXPECT_EQ(got.presets[1].name, "bright");
    EXPECT_EQ(got.presets[1].values,
              (std::vector<std::pair<std::string, std::string>>{{"a", "3"}, {"b", "2"}}));
    msg("write " + path("p.json"));
    EXPECT_EQ(got.document, slurp("p.json"));
}

} // namespace
} // namespace vexil_test
