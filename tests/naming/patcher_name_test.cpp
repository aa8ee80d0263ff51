// Names of patchers: held by a box, hosted by an object with an index, the
// top-level patcher; titles without their extension; the index suffix.
#include "naming_fixture.h"

#include <climits>
#include <cstring>
#include <string>

namespace vexil_test {
namespace {

class PatcherNameTest : public NamingTest {};

TEST_F(PatcherNameTest, NamesAsTheHoldingOrHostingBoxGivesThem) {
    struct Case {
        const char *name;
        const char *holder;     // text of the box holding or hosting the patcher; none: the top patcher
        const char *holder_var; // the holding box's scripting name, or none
        long voice;             // index of the voice patcher of a "voices" box; -1 for a held one
        const char *taken;      // a name another box of the parent already has, or none
        long assign;
        const char *expect;
        const char *expect_box; // the holding box's scripting name afterwards
        bool expect_dirty;      // the parent marked modified
    };
    const Case cases[] = {
        {"top", nullptr, nullptr, -1, nullptr, 1, "<<top>>", "", false},
        {"held by fx", "patcher filter", "fx", -1, nullptr, 0, "fx", "fx", false},
        {"held by fx, assign", "patcher filter", "fx", -1, nullptr, 1, "fx", "fx", false},
        {"held unnamed, patcher filter", "patcher filter", nullptr, -1, nullptr, 0, "filter", "", false},
        {"held unnamed, assign", "patcher filter", nullptr, -1, nullptr, 1, "filter", "filter", true},
        {"held unnamed, no patcher name", "patcher", nullptr, -1, nullptr, 0, "Untitled", "", false},
        {"held unnamed, name taken", "patcher filter", nullptr, -1, "filter", 0, "filter[1]", "", false},
        {"held unnamed, name taken, assign", "patcher filter", nullptr, -1, "filter", 1, "filter[1]",
         "filter[1]", true},
        {"held unnamed, no patcher name, name taken, assign", "patcher", nullptr, -1, "Untitled", 1,
         "Untitled[1]", "Untitled[1]", true},
        {"hosted by osc, index 2", "voices 4 voice.pat", "osc", 2, nullptr, 1, "osc.2", "osc", false},
        {"hosted by osc, index 0", "voices 4 voice.pat", "osc", 0, nullptr, 1, "osc", "osc", false},
        {"hosted by osc, index 3", "voices 4 voice.pat", "osc", 3, nullptr, 0, "osc.3", "osc", false},
        {"hosted unnamed, index 3", "voices 4 voice.pat", nullptr, 3, nullptr, 0, "voice.3", "", false},
        {"hosted unnamed, index 3, assign", "voices 4 voice.pat", nullptr, 3, nullptr, 1, "voice.3", "voice",
         true},
        {"hosted unnamed, index 0", "voices 4 voice.pat", nullptr, 0, nullptr, 0, "voice", "", false},
        {"hosted unnamed, index 0, assign", "voices 4 voice.pat", nullptr, 0, nullptr, 1, "voice", "voice",
         true},
        {"hosted unnamed, index 2, assign", "voices 4 voice.pat", nullptr, 2, nullptr, 1, "voice.2", "voice",
         true},
        {"hosted unnamed, name taken", "voices 4 voice.pat", nullptr, 3, "voice", 0, "voice[1].3", "", false},
        {"hosted unnamed, name taken, assign", "voices 4 voice.pat", nullptr, 3, "voice", 1, "voice[1].3",
         "voice[1]", true},
        {"hosted unnamed, index 0, name taken, assign", "voices 4 voice.pat", nullptr, 0, "voice", 1,
         "voice[1]", "voice[1]", true},
        {"hosted unnamed, no title", "voices 2", nullptr, 1, nullptr, 0, "poly~.1", "", false},
        {"hosted unnamed, no title, assign", "voices 2", nullptr, 1, nullptr, 1, "poly~.1", "poly~", true},
        {"title synth.txt", "voices 2 synth.txt", nullptr, 1, nullptr, 0, "synth.1", "", false},
        {"title my.patch.help", "voices 2 my.patch.help", nullptr, 1, nullptr, 0, "my.patch.1", "", false},
        {"title synth.PAT", "voices 2 synth.PAT", nullptr, 1, nullptr, 0, "synth.PAT.1", "", false},
        {"title synth.bat", "voices 2 synth.bat", nullptr, 1, nullptr, 0, "synth.bat.1", "", false},
        {"title without a dot", "voices 2 synth", nullptr, 1, nullptr, 0, "synth.1", "", false},
        {"title .js", "voices 2 .js", nullptr, 1, nullptr, 0, ".1", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *parent = fresh_patcher();
        void *holder = nullptr;
        void *patcher = parent;
        if (c.taken) {
            ASSERT_TRUE(orn::patcher_newbox(parent, "number", c.taken));
        }
        if (c.holder) {
            holder = orn::patcher_newbox(parent, c.holder, c.holder_var);
            ASSERT_TRUE(holder);
            patcher = c.voice < 0 ? orn::box_subpatcher(holder) : voice(holder, c.voice);
            ASSERT_TRUE(patcher);
        }
        jpatcher_set_dirty(parent, 0);

        EXPECT_EQ(text(vexil_patcher_name(patcher, c.assign)), c.expect);
        if (holder) {
            EXPECT_EQ(varname(holder), c.expect_box);
        }
        EXPECT_EQ(jpatcher_get_dirty(parent) != 0, c.expect_dirty);
    }
}

// After assigning, the box's name is found again: a hosted patcher keeps its
// index suffix except for index 0, which has no suffix before the box is
// named either, so voice 0 has one name throughout.
TEST_F(PatcherNameTest, AssignedNameIsFoundAgain) {
    struct Case {
        long voice;
        const char *expect;
    };
    for (const Case &c : {Case{3, "voice.3"}, Case{0, "voice"}}) {
        SCOPED_TRACE(c.expect);
        void *holder = orn::patcher_newbox(fresh_patcher(), "voices 4 voice.pat");
        ASSERT_TRUE(holder);
        void *patcher = voice(holder, c.voice);
        EXPECT_EQ(text(vexil_patcher_name(patcher, 0)), c.expect);
        EXPECT_EQ(text(vexil_patcher_name(patcher, 1)), c.expect);
        EXPECT_EQ(varname(holder), "voice");
        EXPECT_EQ(text(vexil_patcher_name(patcher, 1)), c.expect);
        EXPECT_EQ(text(vexil_patcher_name(patcher, 0)), c.expect);
    }
}

// Sibling patchers that derive the same name: the second box to be named
// takes the host's unique form of it, so each patcher has a name of its own,
// and keeps it.
TEST_F(PatcherNameTest, SiblingsThatDeriveOneNameAreToldApart) {
    struct Case {
        const char *name;
        const char *holder;
        long voice; // -1 for a held patcher
        const char *first, *second, *third;
    };
    const Case cases[] = {
        {"two patcher filter boxes", "patcher filter", -1, "filter", "filter[1]", "filter[2]"},
        {"unnamed patcher boxes", "patcher", -1, "Untitled", "Untitled[1]", "Untitled[2]"},
        {"voices boxes with one title, voice 1", "voices 2 voice.pat", 1, "voice.1", "voice[1].1",
         "voice[2].1"},
        {"voices boxes with one title, voice 0", "voices 2 voice.pat", 0, "voice", "voice[1]", "voice[2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *parent = fresh_patcher();
        std::vector<void *> holders;
        std::vector<void *> patchers;
        for (int i = 0; i < 3; ++i) {
            holders.push_back(orn::patcher_newbox(parent, c.holder));
            ASSERT_TRUE(holders.back());
            patchers.push_back(c.voice < 0 ? orn::box_subpatcher(holders.back())
                                           : voice(holders.back(), c.voice));
        }
        const char *expect[] = {c.first, c.second, c.third};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(text(vexil_patcher_name(patchers[size_t(i)], 1)), expect[i]);
        // Named, each keeps its name, in whichever order they are asked.
        for (int i = 2; i >= 0; --i)
            EXPECT_EQ(text(vexil_patcher_name(patchers[size_t(i)], 1)), expect[i]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(text(vexil_patcher_name(patchers[size_t(i)], 0)), expect[i]);
    }
}

TEST_F(PatcherNameTest, LongTitlesAreTakenWhole) {
    for (size_t length : {size_t(1000), size_t(1023), size_t(1024), size_t(5000)}) {
        SCOPED_TRACE(length);
        std::string stem(length, 'a');
        void *holder = orn::patcher_newbox(fresh_patcher(), ("voices 2 " + stem + ".pat").c_str());
        ASSERT_TRUE(holder);
        EXPECT_EQ(text(vexil_patcher_name(voice(holder, 1), 0)), stem + ".1");
    }
}

TEST_F(PatcherNameTest, StripsKnownExtensionsOnly) {
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"synth.txt", "synth"},
        {"my.patch.help", "my.patch"},
        {"synth.PAT", "synth.PAT"},
        {"synth.bat", "synth.bat"},
        {"synth.lib", "synth.lib"},
        {"synth", "synth"},
        {".js", ""},
        {"a.qzb", "a"},
        {"a.pat", "a"},
        {"a.qzt", "a"},
        {"a.java", "a"},
        {"a.xml", "a"},
        {"a.js.txt", "a.js"},
        {"a.txt.", "a.txt."},
        {"a.jsx", "a.jsx"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        vexil_strip_extension(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST_F(PatcherNameTest, AppendsTheIndex) {
    std::string longname(300, 'n');
    struct Case {
        std::string name;
        int32_t index;
        std::string expect;
    };
    const Case cases[] = {
        {"voice", 3, "voice.3"}, {"voice", 0, "voice.0"},           {"voice", -2, "voice.-2"},
        {"", 1, ".1"},           {"x", INT32_MIN, "x.-2147483648"}, {longname, 7, longname + ".7"},
    };
    for (const Case &c : cases) {
        orn_symbol *s = gensym(c.name.c_str());
        vexil_append_index(&s, c.index);
        EXPECT_EQ(text(s), c.expect) << c.expect;
    }
    orn_symbol *none = nullptr;
    vexil_append_index(&none, 1);
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace vexil_test
