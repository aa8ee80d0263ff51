// Patch files: saving and loading round trips, the load context, and broken files.
#include "patchers/probe.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

using namespace probe::short_names;

// The tests share one scheme: a patch is built under `top`, or its JSON is written by hand, then
// it is loaded, and the result is judged by the returned pointer together with the console errors.
// A successful load must give a patcher and no error, and a refused one a null pointer and a
// single error.
class PatchFiles : public probe::HostFixture {
  protected:
    // A patch with a bit of everything: saved data with nested objects and
    // awkward atoms, saved attributes, a subpatcher, voices and cords.
    void build_sample() {
        object_attr_setsym(top, gensym("title"), gensym("sample \"one\""));
        void *src = orn::patcher_newbox(top, "probe source \"with space\" 2.0", "src");
        orn_dictionary *data = dictionary_new();
        orn_dictionary *inner = dictionary_new();
        // The symbol holds a two-byte character, quotes, a backslash and a slash, which JSON
        // escaping must bring back unchanged. The float is minus zero, whose sign is lost if it is
        // written or read as a plain 0.
        orn_atom deep[] = {sym("caf\xc3\xa9 \"q\" \\ /"), flt(-0.0)};
        dictionary_appendatoms(inner, gensym("deep"), 2, deep);
        orn_atom arr[] = {lng(1), flt(2.5), sym("x")};
        // One entry mixes the three kinds of object an atom can hold here: a dictionary, an atom
        // array and a string. The dictionary has atoms of its own, so the writer and the reader
        // must both recurse.
        orn_atom restore[] = {obj(inner), obj(atomarray_new(3, arr)), obj(string_new("a \"string\"\n"))};
        dictionary_appendatoms_flags(data, gensym("restore"), 3, restore, 0);
        // Each value sits at an edge of the format: a float with no fraction, one with no exact
        // binary form, one of great size, two that JSON has no literal for, the two ends of the
        // 64-bit range, and an empty atom, which must come back as ORN_ATOM_NONE.
        orn_atom numbers[] = {flt(2.0),
                              flt(0.1),
                              flt(1e300),
                              flt(std::numeric_limits<double>::quiet_NaN()),
                              flt(-std::numeric_limits<double>::infinity()),
                              lng(std::numeric_limits<orn_long>::min()),
                              lng(std::numeric_limits<orn_long>::max()),
                              {}};
        dictionary_appendatoms(data, gensym("numbers"), 8, numbers);
        // An entry with no atoms at all must survive the round trip too, as an empty list and not
        // as a missing entry.
        dictionary_appendatoms(data, gensym(""), 0, nullptr);
        // The dictionary is handed to the probe object inside the box, not to the box, and nothing
        // here frees it. After a reload it is found again through box_saved_data.
        static_cast<probe::Probe *>(jbox_get_object(src))->kept = data;

        void *gain = orn::patcher_newbox(top, "number @min -1 @label vol", "gain");
        void *attrs = orn::patcher_newbox(top, "test.attrs @count 3");
        // The box text sets count but not level, so a loaded level of 0.25 can come only from the
        // saved attributes, while count can be rebuilt from the text alone.
        object_attr_setfloat_(attrs, "level", 0.25);
        void *fx = orn::patcher_newbox(top, "p fx", "fx");
        void *sub = orn::box_subpatcher(fx);
        void *in = orn::patcher_newbox(sub, "inlet");
        void *level = orn::patcher_newbox(sub, "number", "level");
        void *out = orn::patcher_newbox(sub, "outlet");
        orn::patcher_connect(in, 0, level, 0);
        orn::patcher_connect(level, 0, out, 0);
        void *poly = orn::patcher_newbox(top, "voices 2 voice.pat", "poly");
        // The box is added once, to the voices object, and yet turns up in both voices after a
        // load, where it is looked up by the name "v".
        orn::voices_newbox(poly, "probe voice", "v");
        void *printer = orn::patcher_newbox(top, "print \"the end\"");
        // The cords are made out of box order on purpose of the check in WhatALoadRestores: the
        // one from "gain" is connected last, but its source box comes second, so after a load it
        // is listed as cord 1.
        orn::patcher_connect(src, 0, fx, 0);
        orn::patcher_connect(fx, 0, printer, 0);
        orn::patcher_connect(gain, 0, src, 1);
    }

    // Sets the attribute on the object inside the box, since `box` itself is only the wrapper. The
    // single atom lives on the stack for the length of the call.
    static void object_attr_setfloat_(void *box, const char *name, double v) {
        orn_atom a = flt(v);
        object_attr_setvalueof(jbox_get_object(box), gensym(name), 1, &a);
    }

    // Expects exactly one error but returns an empty string when there is none, so the caller's
    // comparison fails with a readable message instead of reading the front of an empty vector.
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value.
    std::string one_error_text() {
        auto e = errors();
        EXPECT_EQ(e.size(), 1u);
        return e.empty() ? std::string() : e.front();
    }
};

// Goes through two full cycles, save, load, save, load, save, with a restart before each load.
// Comparing bytes rather than values also catches output whose order or number format varies from
// one save to the next.
TEST_F(PatchFiles, SaveLoadSaveGivesTheSameBytes) {
    build_sample();
    std::string first = orn::patch_save_text(top);
    ASSERT_FALSE(first.empty());
    // Set SHOW_PATCH in the environment to see the saved text on stderr, for instance when the
    // format changes and the expectations below need a look.
    if (std::getenv("SHOW_PATCH")) std::fprintf(stderr, "%s", first.c_str());
    EXPECT_NE(first.find("\"format\": \"orn-patch\""), std::string::npos);
    EXPECT_NE(first.find("2.0"), std::string::npos) << "an integral float stays a float";
    // JSON has no literal for NaN, so the float is written as a small tagged object that the
    // loader turns back into a float atom.
    EXPECT_NE(first.find("{\"float\": \"nan\"}"), std::string::npos);

    restart();
    void *loaded = orn::patch_load_text(first, "sample.json");
    ASSERT_NE(loaded, nullptr) << (errors().empty() ? "" : errors().front());
    EXPECT_TRUE(errors().empty());
    std::string second = orn::patch_save_text(loaded);
    EXPECT_EQ(first, second);

    // The second load starts from the text the loaded patch gave, not from the first text, so the
    // check covers what a load itself produces.
    restart();
    void *again = orn::patch_load_text(second, "sample.json");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(orn::patch_save_text(again), first);
}

// The byte comparison in the previous test would miss a value that is lost in the first save,
// since both texts would then lack it. This one compares the loaded patch with the values
// build_sample put in.
TEST_F(PatchFiles, WhatALoadRestores) {
    build_sample();
    std::string text = orn::patch_save_text(top);
    restart();
    void *p = orn::patch_load_text(text, "sample.json");
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym("sample \"one\""));
    void *src = orn::box_find(p, "src");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(orn::box_text(src), "probe source \"with space\" 2.0");
    orn_dictionary *saved = orn::box_saved_data(src);
    ASSERT_NE(saved, nullptr);
    long n = 0;
    orn_atom *a = nullptr;
    // The atoms come back in newly allocated memory that this test must release with
    // sysmem_freeptr. `a` is used again for the "restore" entry, so the first block is released
    // before the second call overwrites the pointer.
    ASSERT_EQ(dictionary_copyatoms(saved, gensym("numbers"), &n, &a), ORN_ERR_NONE);
    ASSERT_EQ(n, 8);
    // The type is checked apart from the value: 2.0 written as 2 would come back as an integer
    // atom, and w_float would then not be the field that holds it.
    EXPECT_EQ(a[0].a_type, ORN_ATOM_FLOAT);
    EXPECT_EQ(a[0].a_w.w_float, 2.0);
    EXPECT_EQ(a[1].a_w.w_float, 0.1);
    // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(a[3].a_w.w_float));
    EXPECT_EQ(a[5].a_w.w_long, std::numeric_limits<orn_long>::min());
    EXPECT_EQ(a[7].a_type, ORN_ATOM_NONE);
    sysmem_freeptr(a);
    ASSERT_EQ(dictionary_copyatoms(saved, gensym("restore"), &n, &a), ORN_ERR_NONE);
    ASSERT_EQ(n, 3);
    // An ASSERT, because the object is cast to a dictionary further down; with another kind of
    // object the cast would be undefined. The string at index 2 is guarded in the same way before
    // string_getptr.
    ASSERT_TRUE(atomisdictionary(&a[0]));
    EXPECT_TRUE(atomisatomarray(&a[1]));
    ASSERT_TRUE(atomisstring(&a[2]));
    EXPECT_STREQ(string_getptr(static_cast<orn_string *>(atom_getobj(&a[2]))), "a \"string\"\n");
    long dn = 0;
    orn_atom *da = nullptr;
    dictionary_copyatoms(static_cast<orn_dictionary *>(atom_getobj(&a[0])), gensym("deep"), &dn, &da);
    ASSERT_EQ(dn, 2);
    EXPECT_EQ(da[0].a_w.w_sym, gensym("caf\xc3\xa9 \"q\" \\ /"));
    // Minus zero compares equal to zero, so only the sign bit shows whether it was kept.
    EXPECT_TRUE(std::signbit(da[1].a_w.w_float));
    sysmem_freeptr(da);
    sysmem_freeptr(a);

    void *gain = orn::box_find(p, "gain");
    EXPECT_EQ(object_attr_getfloat(gain, gensym("min")), -1.0);
    EXPECT_EQ(object_attr_getsym(gain, gensym("label")), gensym("vol"));
    // The test.attrs box has no scripting name, so it is reached as the box after "gain". This
    // relies on the load keeping the order in which build_sample made the boxes.
    void *attrs = orn::box_find(p, "gain") ? jbox_get_nextobject(gain) : nullptr;
    EXPECT_EQ(object_attr_getfloat(jbox_get_object(attrs), gensym("level")), 0.25) << "saved attribute";
    EXPECT_EQ(object_attr_getlong(jbox_get_object(attrs), gensym("count")), 3) << "from the box text";

    void *poly = jbox_get_object(orn::box_find(p, "poly"));
    long index = 0, voices = 0;
    // object_subpatcher steps `index` forward itself and returns null after the last voice, which
    // ends the loop. Each voice must hold its own box named "v" and carry the title from the box
    // text "voices 2 voice.pat".
    while (void *v = object_subpatcher(poly, &index, nullptr)) {
        ++voices;
        EXPECT_NE(jpatcher_resolvebox(v, gensym("v"), nullptr), nullptr);
        EXPECT_EQ(object_attr_getsym(v, gensym("title")), gensym("voice.pat"));
    }
    EXPECT_EQ(voices, 2);
    auto cords = orn::patcher_cords(p);
    ASSERT_EQ(cords.size(), 3u);
    // The source boxes are src, gain and fx in that order, so the three cords are listed as src to
    // fx, gain to src, fx to print, although the gain cord was made last.
    EXPECT_EQ(cords[1].src_box, gain) << "cords come in the order of their source boxes";
    EXPECT_EQ(cords[1].inlet, 1);
    EXPECT_EQ(orn::patcher_cords(orn::box_subpatcher(orn::box_find(p, "fx"))).size(), 2u);
}

// Looks at what each probe object recorded while it was being constructed, since the load context
// exists only during that time. One probe has saved data and the others have none, which shows
// whether the data of one box leaks into the next.
TEST_F(PatchFiles, TheLoadContext) {
    void *fx = orn::patcher_newbox(top, "p fx");
    void *sub = orn::box_subpatcher(fx);
    void *with_data = orn::patcher_newbox(sub, "probe inner");
    orn_dictionary *d = dictionary_new();
    orn_atom v[] = {lng(4)};
    dictionary_appendatoms(d, gensym("restore"), 1, v);
    static_cast<probe::Probe *>(jbox_get_object(with_data))->kept = d;
    orn::patcher_newbox(top, "probe outer");
    void *poly = orn::patcher_newbox(top, "voices 2");
    orn::voices_newbox(poly, "probe voice");
    std::string text = orn::patch_save_text(top);

    restart();
    void *p = orn::patch_load_text(text, "context.json");
    ASSERT_NE(p, nullptr);
    void *loaded_sub = orn::box_subpatcher(jpatcher_get_firstobject(p));
    // The four are "inner" in the subpatcher, "outer" in the top patcher and one "voice" in each
    // of the two voices. The record must hold only objects made since the restart, or those from
    // building the patch would be counted as well.
    ASSERT_EQ(world().created.size(), 4u);
    for (auto &c : world().created) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(c.frame_kind, 8);
        EXPECT_EQ(c.bound_p, c.obex_p) << "\"#P\" is the patcher being loaded";
        // Only "inner" was saved with data, so "#D" must be bound to its dictionary there and be
        // null for the rest. "outer" is the telling one: it is made after "inner" and would see a
        // dictionary that had been left bound.
        EXPECT_EQ(c.bound_d,
                  c.args == "inner" ? static_cast<void *>(orn::box_saved_data(c.obex_b)) : nullptr);
    }
    // The "p fx" box comes first in the file and its content is built before the next top-level
    // box, so "inner" is the first object created, ahead of "outer".
    EXPECT_EQ(world().created[0].obex_p, loaded_sub);
    // Both symbols are global, so a binding that outlived the load would be seen by an object
    // created later by hand. The event context must be closed for the same reason.
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    EXPECT_EQ(gensym("#D")->s_thing, nullptr);
    EXPECT_EQ(eventcontext_get(), nullptr);
    EXPECT_TRUE(probe::received(cs->s_retry).empty()) << "no retry while loading";

    // After the load, each patcher, parent first, sends loadbang_vexil to its clients.
    std::vector<void *> senders;
    // Each of the four patchers holds exactly one probe, so the senders, taken in the order of
    // arrival, give the order of the patchers with no repeats.
    for (auto &n : probe::received(gensym("loadbang_vexil")))
        senders.push_back(n.sender);
    // The top-level boxes are fx, the outer probe and voices, so the voices box is the second one
    // after the first. The two calls below share `i`, which moves on from one voice to the next.
    void *poly_obj = jbox_get_object(jbox_get_nextobject(jbox_get_nextobject(jpatcher_get_firstobject(p))));
    long i = 0;
    void *v0 = object_subpatcher(poly_obj, &i, nullptr);
    void *v1 = object_subpatcher(poly_obj, &i, nullptr);
    EXPECT_EQ(senders, (std::vector<void *>{p, loaded_sub, v0, v1}));
}

// Each case must give a null result and one error that names the place, and leave no live object
// behind. The cases run in one process without a restart, so a fault that left something behind
// could disturb the next.
TEST_F(PatchFiles, BrokenFilesLoadNothing) {
    // Serves twice: cut after 60 characters, just past the bracket that opens the boxes, it is the
    // truncated case, whose error falls at column 61; loaded whole at the end, it shows that the
    // frame shared by the broken texts is itself accepted.
    const std::string good =
        R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "probe"}], "cords": [{"source": 1, "outlet": 0, "destination": 2, "inlet": 0}]}})";
    auto patch = [](const std::string &patcher) {
        return R"({"format": "orn-patch", "version": 1, "patcher": )" + patcher + "}";
    };
    struct Case {
        const char *name;
        std::string text;
        std::string error; // the whole console error
        // True for a single case. Ids, names, classes and value types can be checked from the
        // text, but whether outlet 3 exists is known only once the box's object is made, so that
        // fault appears after construction and the objects must be taken down again.
        bool builds_first; // objects are made before the fault shows
    };
    // In each text one thing is wrong and the rest is well formed, so the error can have no other
    // source. Where a good box precedes the bad one, as with the unknown class, the good box must
    // not be built either.
    const Case cases[] = {
        {"not JSON", "{",
         "bad.json:1:2: syntax error while parsing object key - unexpected end of input; expected string "
         "literal",
         false},
        {"truncated", good.substr(0, 60), "bad.json:1:61:", false},
        {"an array", "[]", "bad.json: expected a patch file object", false},
        {"other format", R"({"format": "x", "version": 1, "patcher": {}})",
         "bad.json: /format: not an orn patch file (expected \"orn-patch\")", false},
        {"other version", R"({"format": "orn-patch", "version": 2, "patcher": {}})",
         "bad.json: /version: unsupported version (expected 1)", false},
        {"no patcher", R"({"format": "orn-patch", "version": 1})", "bad.json: missing \"patcher\"", false},
        {"boxes not an array", patch(R"({"boxes": {}})"), "bad.json: /patcher/boxes: expected an array",
         false},
        {"text not a string", patch(R"({"boxes": [{"id": 1, "text": 5}]})"),
         "bad.json: /patcher/boxes/0/text: expected a string", false},
        {"no id", patch(R"({"boxes": [{"text": "probe"}]})"), "bad.json: /patcher/boxes/0: missing \"id\"",
         false},
        {"unknown class", patch(R"({"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "nosuch 1"}]})"),
         "bad.json: /patcher/boxes/1/text: no such object \"nosuch 1\"", false},
        {"id twice", patch(R"({"boxes": [{"id": 1, "text": "probe"}, {"id": 1, "text": "probe"}]})"),
         "bad.json: /patcher/boxes/1/id: box id 1 is used twice", false},
        {"name twice",
         patch(
             R"({"boxes": [{"id": 1, "text": "probe", "varname": "a"}, {"id": 2, "text": "probe", "varname": "a"}]})"),
         "bad.json: /patcher/boxes/1/varname: scripting name \"a\" is used twice", false},
        {"cord to no box",
         patch(
             R"({"boxes": [{"id": 1, "text": "probe"}], "cords": [{"source": 1, "outlet": 0, "destination": 9, "inlet": 0}]})"),
         "bad.json: /patcher/cords/0/destination: no box with id 9", false},
        {"negative outlet",
         patch(
             R"({"boxes": [{"id": 1, "text": "probe"}], "cords": [{"source": 1, "outlet": -1, "destination": 1, "inlet": 0}]})"),
         "bad.json: /patcher/cords/0/outlet: integer out of range", false},
        {"object in attributes",
         patch(R"({"boxes": [{"id": 1, "text": "probe", "attributes": {"a": [{"string": "x"}]}}]})"),
         "bad.json: /patcher/boxes/0/attributes/a/0: expected a plain atom (integer, float, symbol or null)",
         false},
        {"data entry not atoms", patch(R"({"boxes": [{"id": 1, "text": "probe", "data": {"restore": 5}}]})"),
         "bad.json: /patcher/boxes/0/data/restore: expected an array of atoms", false},
        {"bad float", patch(R"({"boxes": [{"id": 1, "text": "probe", "data": {"r": [{"float": "big"}]}}]})"),
         "bad.json: /patcher/boxes/0/data/r/0/float: expected \"nan\", \"inf\" or \"-inf\"", false},
        {"integer too large",
         patch(R"({"boxes": [{"id": 1, "text": "probe", "data": {"r": [18446744073709551615]}}]})"),
         "bad.json: /patcher/boxes/0/data/r/0: integer out of range", false},
        {"content for a plain box", patch(R"({"boxes": [{"id": 1, "text": "probe", "patcher": {}}]})"),
         "bad.json: /patcher/boxes/0/patcher: a \"probe\" box holds no patcher", false},
        {"fault deep inside",
         patch(
             R"({"boxes": [{"id": 1, "text": "p a", "patcher": {"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": 3}]}}]})"),
         "bad.json: /patcher/boxes/0/patcher/boxes/1/text: expected a string", false},
        {"no such outlet",
         patch(
             R"({"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "probe"}], "cords": [{"source": 1, "outlet": 3, "destination": 2, "inlet": 0}]})"),
         "bad.json: /patcher/cords/0: no such outlet or inlet for this cord", true},
    };
    for (const Case &c : cases) {
        // A fresh record for each case, so `created` lists only the objects this load made;
        // otherwise the check against builds_first would see those of earlier cases.
        world() = probe::World{};
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_text(c.text, "bad.json"), nullptr) << c.name;
        std::string e = one_error_text();
        // Only as much of the error is compared as the case spells out, so the truncated case can
        // give the place and leave the parser's wording open.
        EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.name;
        EXPECT_EQ(!world().created.empty(), c.builds_first) << c.name;
        // The objects of a load that fails late must be freed before patch_load_text returns, even
        // though each was constructed with success.
        for (auto &made : world().created)
            EXPECT_FALSE(orn::object_is_live(made.object)) << c.name;
    }
    orn::console_clear();
    // The same process still loads a valid patch after all the refusals, which would fail if one
    // of them had left ids, names or errors behind.
    EXPECT_NE(orn::patch_load_text(good, "good.json"), nullptr);
    EXPECT_TRUE(errors().empty());
}

// The boxes of each patcher are read while the file is parsed; what the file
// holds after them, or gives twice, counts as in any other place.
TEST_F(PatchFiles, KeysInAnyOrderOrGivenTwice) {
    // Leaves the outermost brace open, so each `rest` closes it. That lets a case put more keys
    // after the patcher, such as a second "patcher" at the top level.
    auto doc = [](const std::string &rest) {
        return R"({"format": "orn-patch", "version": 1, "patcher": )" + rest;
    };
    struct Case {
        const char *name;
        std::string text;
        std::string error; // "" when the patch loads
        size_t boxes = 0;
    };
    // Two rules are at work. A fault in the boxes is held back until the keys around them are
    // read, so a wrong "format" after an unknown class is the one named. And a key given again
    // replaces the earlier value together with its faults, so "nosuch" in a first "boxes" does no
    // harm when a second one is good.
    const Case cases[] = {
        {"format after a bad box",
         R"({"patcher": {"boxes": [{"id": 1, "text": "nosuch"}]}, "format": "x", "version": 1})",
         "bad.json: /format: not an orn patch file (expected \"orn-patch\")"},
        {"name after a bad box", doc(R"({"boxes": [{"id": 1, "text": "nosuch"}], "name": 5}})"),
         "bad.json: /patcher/name: expected a string"},
        {"cords before the boxes",
         doc(R"({"cords": [{"source": 1, "outlet": 0, "destination": 2, "inlet": 0}], "boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "probe"}]}})"),
         "", 2},
        {"boxes given twice",
         doc(R"({"boxes": [{"id": 1, "text": "nosuch"}], "boxes": [{"id": 1, "text": "probe"}]}})"), "", 1},
        {"boxes given again, not an array", doc(R"({"boxes": [{"id": 1, "text": "probe"}], "boxes": 5}})"),
         "bad.json: /patcher/boxes: expected an array"},
        {"patcher given twice",
         doc(R"({"boxes": [{"id": 1, "text": "nosuch"}]}, "patcher": {"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "probe"}]}})"),
         "", 2},
        {"patcher given again, not an object",
         doc(R"({"boxes": [{"id": 1, "text": "probe"}]}, "patcher": []})"),
         "bad.json: /patcher: expected a patcher"},
        {"a box that is no object", doc(R"({"boxes": [{"id": 1, "text": "probe"}, 7]}})"),
         "bad.json: /patcher/boxes/1: expected a box"},
        {"content before an unknown class",
         doc(R"({"boxes": [{"patcher": {"boxes": [{"id": 1, "text": "nosuch2"}]}, "id": 1, "text": "nosuch"}]}})"),
         "bad.json: /patcher/boxes/0/text: no such object \"nosuch\""},
        {"content before a box that holds none",
         doc(R"({"boxes": [{"patcher": {"boxes": [{"id": 1, "text": "nosuch2"}]}, "id": 1, "text": "probe"}]}})"),
         "bad.json: /patcher/boxes/0/patcher: a \"probe\" box holds no patcher"},
        {"content given twice",
         doc(R"({"boxes": [{"id": 1, "text": "p a", "patcher": {"boxes": [{"id": 1, "text": "nosuch"}]}, "patcher": {"boxes": [{"id": 1, "text": "probe"}]}}]}})"),
         "", 1},
        {"a fault two patchers down",
         doc(R"({"boxes": [{"id": 1, "text": "p a", "patcher": {"boxes": [{"id": 1, "text": "p b", "patcher": {"boxes": [{"id": 7}]}}]}}]}})"),
         "bad.json: /patcher/boxes/0/patcher/boxes/0/patcher/boxes/0: missing \"text\""},
        {"voices naming the content's boxes",
         doc(R"({"boxes": [{"id": 1, "text": "voices 2", "voices": [{"boxes": [{"id": 2}]}], "patcher": {"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "probe"}]}}]}})"),
         "", 1},
        {"voices naming a box the content lacks",
         doc(R"({"boxes": [{"id": 1, "text": "voices 2", "voices": [{"boxes": [{"id": 5}]}], "patcher": {"boxes": [{"id": 1, "text": "probe"}]}}]}})"),
         "bad.json: /patcher/boxes/0/voices/0/boxes/0/id: no box with id 5"},
        {"the second fault is not the one named",
         doc(R"({"boxes": [{"id": 1, "text": "probe"}, {"id": 1, "text": "probe"}, {"id": 3, "text": "nosuch"}]}})"),
         "bad.json: /patcher/boxes/1/id: box id 1 is used twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::console_clear();
        void *p = orn::patch_load_text(c.text, "bad.json");
        if (c.error.empty()) {
            ASSERT_NE(p, nullptr) << (errors().empty() ? "" : errors().front());
            // Counts only the top-level boxes. The case with voices has two boxes in its content
            // but expects 1, the voices box itself.
            size_t n = 0;
            for (void *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
                ++n;
            EXPECT_EQ(n, c.boxes);
            // There is no restart between the cases, so each loaded patcher is freed here before
            // the next text is read.
            orn::patcher_free(p);
        } else {
            EXPECT_EQ(p, nullptr);
            // The whole line is compared, not just its start, so an addition to the wording fails
            // here.
            EXPECT_EQ(one_error_text(), c.error);
        }
    }
}

// Each error is one line, of bounded length, that names the place: however
// long the token the parser stopped in, the text quoted or the JSON pointer.
TEST_F(PatchFiles, ErrorsAreOneShortLineWithThePlace) {
    auto patch = [](const std::string &boxes) {
        return R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)" + boxes + "]}}";
    };
    std::string deep = R"({"id": 1, "text": "probe"})";
    // Wraps a valid box in 1100 subpatchers, so nothing but the depth can be at fault. Each level
    // adds the 16 characters of "/patcher/boxes/0" to the pointer, about 17,600 if it were written
    // out in full, against the 600 allowed for the line.
    for (int i = 0; i < 1100; ++i)
        deep = R"({"id": 1, "text": "p a", "patcher": {"boxes": [)" + deep + "]}}";
    // `wide` is 10,000 two-byte characters, 20,000 bytes, and a cut at a fixed byte count may fall
    // inside one of them.
    std::string long_word(30000, 'a'), wide;
    for (int i = 0; i < 10000; ++i)
        wide += "\xc3\xa9";
    struct Case {
        const char *name;
        std::string text;
        std::string error; // how the error starts
    };
    // Columns count bytes, not characters. The frame takes 60 bytes and the start of the box 19
    // more, so 20,000 bytes of `wide` and the three closing brackets, swallowed by the open
    // string, put the end of input at column 20083. For a number that overflows the column is that
    // of its last digit: 6 in "[1e400]".
    const Case cases[] = {
        {"long white space before the fault", std::string(26100, ' ') + "x",
         "bad.json:1:26101: syntax error"},
        {"cut off inside a long symbol", patch(R"({"id": 1, "text": ")" + long_word),
         "bad.json:1:30083: syntax error"},
        {"a long literal", "[" + long_word + "]", "bad.json:1:2: syntax error"},
        {"a float beyond any double", "[1e400]", "bad.json:1:6: number overflow parsing '1e400'"},
        {"a million digits", "[1" + std::string(1000000, '0') + "]",
         "bad.json:1:1000002: number overflow parsing '..."},
        {"on a later line", "{\n  \"format\":\n  [1e400]}", "bad.json:3:8: number overflow"},
        {"a long box text with a line break",
         patch(R"({"id": 1, "text": "nosuch )" + long_word + R"(\n)" + long_word + R"("})"),
         "bad.json: /patcher/boxes/0/text: no such object \"nosuch aaa"},
        {"a long text of wide characters", patch(R"({"id": 1, "text": "x)" + wide + R"("})"),
         "bad.json: /patcher/boxes/0/text: no such object \"x\xc3\xa9"},
        {"cut off inside a symbol of wide characters", patch(R"({"id": 1, "text": ")" + wide),
         "bad.json:1:20083: syntax error"},
        {"a byte that is no character", patch(R"({"id": 1, "text": "ab)" + std::string("\xff") + R"("})"),
         "bad.json:1:82: syntax error"},
        {"a long key in the pointer",
         patch(R"({"id": 1, "text": "probe", "data": {")" + long_word + R"(\n": 5}})"),
         "bad.json: /patcher/boxes/0/data/aaa"},
        {"a deep pointer", R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)" + deep + "]}}",
         "bad.json: /patcher/boxes/0/patcher/boxes/0/"},
    };
    // Walks the string one character at a time: the top bits of the first byte give the length,
    // and each byte after it must start with the bits 10. For "\xc3\xa9", 0xC3 >> 5 is 6, so the
    // length is 2, and 0xA9 & 0xC0 is 0x80, so it passes.
    auto valid_utf8 = [](const std::string &s) {
        for (size_t i = 0; i < s.size();) {
            // Plain char may be signed, and a byte such as 0xC3 would then be negative and pass
            // the test for below 0x80.
            auto c = static_cast<unsigned char>(s[i]);
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            // Catches a byte that cannot begin a character, and a character cut off by the end of
            // the string, before the loop below reads past it.
            if (n == 0 || i + n > s.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_text(c.text, "bad.json"), nullptr);
        std::string e = one_error_text();
        if (std::getenv("SHOW_ERRORS")) std::fprintf(stderr, "%s\n", e.c_str());
        EXPECT_EQ(e.substr(0, c.error.size()), c.error);
        // The bound covers the whole line, place and quoted text included. The failure message is
        // cut to the same length, so a regression with the million-digit case does not flood the
        // log.
        EXPECT_LE(e.size(), 600u) << e.substr(0, 600);
        // One case has a line break inside the box text and another inside a key, so quoting
        // either of them raw would split the error into two lines.
        EXPECT_EQ(e.find('\n'), std::string::npos);
        // Shortening must fall between characters, not within one, or the console would get half
        // of a two-byte character.
        EXPECT_TRUE(valid_utf8(e)) << e;
    }
}

// A patch larger than the limit is refused before it is read whole, whatever
// the file is; the limit can be raised, and stays through a restart.
TEST_F(PatchFiles, TheSizeLimit) {
    namespace fs = std::filesystem;
    // Runs on every way out of the test, including the early return of a failed ASSERT. The limit
    // outlives restart(), so without this the tests that follow would load under the tiny limit
    // set here.
    struct Restore {
        ~Restore() { orn::patch_set_size_limit(0); }
    } restore;
    EXPECT_EQ(orn::patch_size_limit(), orn::kDefaultPatchSizeLimit);
    const std::string text =
        R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [{"id": 1, "text": "probe"}]}})";
    // The limit is set to the exact length of the text to fix the boundary: a patch of that size
    // loads, and one with a single byte more is refused.
    orn::patch_set_size_limit(text.size());
    restart();
    EXPECT_EQ(orn::patch_size_limit(), text.size()) << "kept through a restart";
    EXPECT_NE(orn::patch_load_text(text, "fits.json"), nullptr);
    EXPECT_TRUE(errors().empty());
    // White space after the document is valid JSON, so size is the only ground for refusing this
    // text.
    EXPECT_EQ(orn::patch_load_text(text + " ", "large.json"), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{"large.json: larger than the limit for a patch file (" +
                                                 std::to_string(text.size()) + " bytes)"});

    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    fs::path dir = fs::temp_directory_path() / ("orn-patchlimit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "large.json").string();
    {
        std::FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The line break makes the file one byte longer than the limit, so it is refused now and
        // loads below, unchanged, once the limit is raised by 1.
        std::fputs((text + "\n").c_str(), f);
        std::fclose(f);
    }
    orn::console_clear();
    EXPECT_EQ(orn::patch_load_file(path), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{path + ": larger than the limit for a patch file (" +
                                                 std::to_string(text.size()) + " bytes)"});
    orn::patch_set_size_limit(text.size() + 1);
    orn::console_clear();
    EXPECT_NE(orn::patch_load_file(path), nullptr);
    EXPECT_TRUE(errors().empty());

    // A device without end: read up to the limit, then refused.
    orn::patch_set_size_limit(1 << 20);
    // /dev/zero has no end and no length that could be checked beforehand, so the limit has to be
    // applied to the bytes as they arrive; a reader that waited for the end would never return.
    // The limit set above, 1 << 20, is the 1048576 in the message.
    orn::console_clear();
    EXPECT_EQ(orn::patch_load_file("/dev/zero"), nullptr);
    EXPECT_EQ(errors(),
              std::vector<std::string>{"/dev/zero: larger than the limit for a patch file (1048576 bytes)"});
    fs::remove_all(dir);
}

// A file that cannot be read is reported with the system's reason.
TEST_F(PatchFiles, FilesThatCannotBeRead) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("orn-patchread-" + std::to_string(::getpid()));
    // Makes a directory whose name looks like that of a patch file, along with its parent, for the
    // case where the path exists but has no bytes to read.
    fs::create_directories(dir / "folder.json");
    {
        std::FILE *f = std::fopen((dir / "plain").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    struct Case {
        std::string path, error;
    };
    // A directory can be opened for reading and fails only at the first read, hence "cannot read"
    // there and "cannot open" for the other two. In the third path a regular file stands where a
    // directory is needed. Each error follows the path, which the check puts in front.
    const Case cases[] = {
        {(dir / "folder.json").string(), ": cannot read the file: Is a directory"},
        {(dir / "missing.json").string(), ": cannot open the file: No such file or directory"},
        {(dir / "plain" / "x.json").string(), ": cannot open the file: Not a directory"},
    };
    for (const Case &c : cases) {
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_file(c.path), nullptr) << c.path;
        EXPECT_EQ(errors(), std::vector<std::string>{c.path + c.error});
    }
    fs::remove_all(dir);
}

// A saved attribute that the object does not have, or whose value it would
// not keep as it is, is left alone with an error tied to the object that
// names it; the rest of the patch loads.
TEST_F(PatchFiles, SavedAttributesThatDoNotFit) {
    struct Case {
        const char *attributes;
        std::string error; // "" when the attributes fit
    };
    // The fitting cases mark how loose the match is: a float such as 2.5 is accepted for count, so
    // numbers are not told apart by kind. A symbol or null for a number, a number for a symbol, or
    // a wrong number of atoms is refused.
    const Case cases[] = {
        {R"({"level": [0.5], "count": [4], "tag": ["t"]})", ""},
        {R"({"count": [2.5]})", ""},
        {R"({"nosuch": [1]})", "saved attribute \"nosuch\": no such attribute"},
        {R"({"count": ["abc"]})", "saved attribute \"count\": expected numbers, not \"abc\""},
        {R"({"level": [null]})", "saved attribute \"level\": expected numbers, not null"},
        {R"({"tag": [3]})", "saved attribute \"tag\": expected symbols, not 3"},
        {R"({"count": [1, 2]})", "saved attribute \"count\": takes 1 atom, not 2"},
        {R"({"count": []})", "saved attribute \"count\": takes 1 atom, not 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        restart();
        // The box text sets count to 7, which none of the refused values would leave in place if
        // it were written. The second box is there to show that the load goes on after the bad
        // attribute.
        std::string text =
            R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [{"id": 1, "text": "test.attrs @count 7", "attributes": )" +
            std::string(c.attributes) + R"(}, {"id": 2, "text": "probe"}]}})";
        void *p = orn::patch_load_text(text, "attrs.json");
        ASSERT_NE(p, nullptr);
        void *box = jpatcher_get_firstobject(p);
        void *obj = jbox_get_object(box);
        EXPECT_NE(jbox_get_nextobject(box), nullptr) << "the rest loads";
        std::vector<orn::ConsoleLine> lines;
        // The console lines are read directly rather than through errors(), because the object
        // each line is tied to is needed as well as its text.
        for (auto &l : orn::console_lines())
            if (l.kind == orn::ConsoleKind::Error) lines.push_back(l);
        if (c.error.empty()) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.error);
        EXPECT_EQ(lines[0].object, obj);
        // Holds for [1, 2] too: the list is refused as a whole, and its first atom is not taken.
        EXPECT_EQ(object_attr_getlong(obj, gensym("count")), 7) << "a value that does not fit is not written";
    }
}

// Covers the file functions with the full sample: a save clears the dirty flag, and a load from
// disk gives a patch that saves to the same text. The failures at the end must return null or
// false with one error each.
TEST_F(PatchFiles, Files) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("orn-patchfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    build_sample();
    // Set by hand so that the check after the save means something; a flag that was already 0
    // would pass without the save doing anything to it.
    jpatcher_set_dirty(top, 1);
    std::string path = (dir / "sample.json").string();
    ASSERT_TRUE(orn::patch_save_file(top, path));
    EXPECT_EQ(jpatcher_get_dirty(top), 0) << "saved";
    std::string text = orn::patch_save_text(top);
    restart();
    void *p = orn::patch_load_file(path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(orn::patch_save_text(p), text);

    orn::console_clear();
    std::string missing = (dir / "missing.json").string();
    EXPECT_EQ(orn::patch_load_file(missing), nullptr);
    EXPECT_EQ(errors(),
              std::vector<std::string>{missing + ": cannot open the file: No such file or directory"});
    orn::console_clear();
    // Saving does not create missing directories. Only the number of errors is checked, not the
    // wording.
    EXPECT_FALSE(orn::patch_save_file(p, (dir / "no-such-dir" / "x.json").string()));
    EXPECT_EQ(errors().size(), 1u);
    fs::remove_all(dir);
}

TEST_F(PatchFiles, TextThatCannotBeWritten) {
    // The byte 0xFF occurs in no valid UTF-8 text, and JSON must be UTF-8, so the box text has no
    // faithful form in the file. The save must give an empty result and one error, not a patch
    // with an altered symbol.
    orn::patcher_newbox(top, "probe \xff");
    EXPECT_EQ(orn::patch_save_text(top), "");
    EXPECT_EQ(errors().size(), 1u);
}

} // namespace

// A box's saved data and attributes are read as the file is parsed: which
// fault is named, and what a key given twice keeps, are as for the whole
// document (the first fault in the entries' order, data before attributes,
// a later value in the first one's place).
TEST_F(PatchFiles, SavedDataAndAttributesReadAsTheyCome) {
    auto patch = [](const std::string &boxes) {
        return R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)" + boxes + "]}}";
    };
    // Seventy dictionaries, one inside the other, around a plain 1 that is valid, so depth is the
    // only fault. The expected error also shows how a long pointer is shortened: its start and end
    // stay and the middle becomes "...".
    std::string deep = "1";
    for (int i = 0; i < 70; ++i)
        deep = R"({"dictionary": {"k": [)" + deep + "]}}";
    struct Case {
        const char *name;
        std::string boxes;
        std::string error; // the whole console error
    };
    // Many texts hold two faults, and the error tells which one counts. With "a" good, "b" bad and
    // "a" given again bad, "a" is named, because the new value takes the first one's place ahead
    // of "b". In "a~/b" the pointer writes ~ as ~0 and / as ~1. For 1e999 the parser itself stops,
    // so the place is a line and column instead of a pointer.
    const Case cases[] = {
        {"a fault given again without one",
         R"({"id": 1, "text": "probe", "data": {"a": [true], "b": [1], "a": [2]}}, {"id": 2, "text": "nosuch"})",
         "bad.json: /patcher/boxes/1/text: no such object \"nosuch\""},
        {"a key given again with a fault, named before a later entry's",
         R"({"id": 1, "text": "probe", "data": {"a": [1], "b": [true], "a": [{"string": 5}]}})",
         "bad.json: /patcher/boxes/0/data/a/0/string: expected a string"},
        {"data before attributes",
         R"({"id": 1, "text": "probe", "attributes": {"x": [{"array": []}]}, "data": {"a": [false]}})",
         "bad.json: /patcher/boxes/0/data/a/0: expected an atom"},
        {"data that is no object", R"({"id": 1, "text": "probe", "data": [1]})",
         "bad.json: /patcher/boxes/0/data: expected an object"},
        {"an object and then no object", R"({"id": 1, "text": "probe", "data": {"a": [true]}, "data": [1]})",
         "bad.json: /patcher/boxes/0/data: expected an object"},
        {"no object and then an object", R"({"id": 1, "text": "probe", "data": [1], "data": {"a": [true]}})",
         "bad.json: /patcher/boxes/0/data/a/0: expected an atom"},
        {"an entry that is an object",
         R"({"id": 1, "text": "probe", "data": {"a": {"b": [true]}, "c": [true]}})",
         "bad.json: /patcher/boxes/0/data/a: expected an array of atoms"},
        {"an entry that is null", R"({"id": 1, "text": "probe", "data": {"c": [1, 2], "a": null}})",
         "bad.json: /patcher/boxes/0/data/a: expected an array of atoms"},
        {"an atom object of two keys",
         R"({"id": 1, "text": "probe", "data": {"a": [1, {"dictionary": {"k": [true]}, "x": 1}]}})",
         "bad.json: /patcher/boxes/0/data/a/1: expected an atom"},
        {"an atom object's tag given twice",
         R"({"id": 1, "text": "probe", "data": {"a": [1, {"string": 5, "string": "ok"}, true]}})",
         "bad.json: /patcher/boxes/0/data/a/2: expected an atom"},
        {"an array as an atom", R"({"id": 1, "text": "probe", "data": {"a": [1, [2]]}})",
         "bad.json: /patcher/boxes/0/data/a/1: expected an atom"},
        {"an object in an atom array in a dictionary",
         R"({"id": 1, "text": "probe", "data": {"a": [{"dictionary": {"k": [1, {"array": [{"string": "s"}]}]}}]}})",
         "bad.json: /patcher/boxes/0/data/a/0/dictionary/k/1/array/0: expected a plain atom (integer, float, "
         "symbol or null)"},
        {"a float object in attributes",
         R"({"id": 1, "text": "probe", "attributes": {"a": [{"float": "nan"}, {"float": 1}]}})",
         "bad.json: /patcher/boxes/0/attributes/a/1/float: expected \"nan\", \"inf\" or \"-inf\""},
        {"an integer beyond 64 bits",
         R"({"id": 1, "text": "probe", "data": {"a": [9223372036854775807, 9223372036854775808]}})",
         "bad.json: /patcher/boxes/0/data/a/1: integer out of range"},
        {"the box's text after its data", R"({"id": 1, "data": {"a": [true]}, "text": 5})",
         "bad.json: /patcher/boxes/0/text: expected a string"},
        {"its scripting name after its data",
         R"({"id": 1, "data": {"a": [true]}, "text": "probe", "varname": 5})",
         "bad.json: /patcher/boxes/0/varname: expected a string"},
        {"no id", R"({"data": {"a": [true]}, "text": "probe"})",
         "bad.json: /patcher/boxes/0: missing \"id\""},
        {"nested too deeply", R"({"id": 1, "text": "probe", "data": {"a": [)" + deep + "]}}",
         "bad.json: "
         "/patcher/boxes/0/data/a/0/dictionary/k/0...y/k/0/dictionary/k/0/dictionary/k/0/dictionary/"
         "k/0/dictionary/k/0/dictionary/k/0: nested too deeply"},
        {"in a subpatcher",
         R"({"id": 1, "text": "p a", "patcher": {"boxes": [{"id": 1, "text": "probe", "data": {"a": [true]}}]}})",
         "bad.json: /patcher/boxes/0/patcher/boxes/0/data/a/0: expected an atom"},
        {"in a voice",
         R"({"id": 1, "text": "p a", "patcher": {"boxes": [{"id": 5, "text": "probe"}]}, "voices": [{"boxes": [{"id": 5, "data": {"a": [true]}}]}]})",
         "bad.json: /patcher/boxes/0/voices/0/boxes/0/data/a/0: expected an atom"},
        {"keys that a pointer escapes",
         R"({"id": 1, "text": "probe", "data": {"": [1], "a~/b": [1, false]}})",
         "bad.json: /patcher/boxes/0/data/a~0~1b/1: expected an atom"},
        {"a float beyond any double", R"({"id": 1, "text": "probe", "data": {"a": [1, {"float": 1e999}]}})",
         "bad.json:1:120: number overflow parsing '1e999'"},
        {"a symbol holding NUL", R"({"id": 1, "text": "probe", "data": {"a": [1, "x\u0000"]}})",
         "bad.json: /patcher/boxes/0/data/a/1: a text cannot hold the NUL character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world() = probe::World{};
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_text(patch(c.boxes), "bad.json"), nullptr);
        EXPECT_EQ(one_error_text(), c.error);
        // All these faults are found before anything is constructed, even where the first box is
        // good and the fault lies in the second or in a voice.
        EXPECT_TRUE(world().created.empty());
    }

    // What loads: a key given again keeps its first place and its last value.
    orn::console_clear();
    // The second "attributes" object replaces the first one whole, and within it the second "min"
    // wins, which leaves max 7 and min 3. In the data the faulty first "b" is dropped for the
    // later one, which still comes before "a".
    void *p = orn::patch_load_text(
        patch(
            R"({"id": 1, "text": "number", "attributes": {"max": [5.0], "min": [1.0], "max": [9.0]}, "attributes": {"min": [2.0], "max": [7.0], "min": [3.0]}},
                 {"id": 2, "text": "probe", "data": {"b": [true], "a": [1, "x", null, 2.5, {"float": "-inf"}], "b": [{"array": [1]}, {"string": "s"}, {"dictionary": {"k": []}}]}})"),
        "good.json");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(errors().empty());
    // States the expected outcome as a patch without repeated keys. Comparing the two saved texts
    // checks the values and the order of the data entries together, with no need to take the
    // dictionaries apart.
    void *same =
        orn::patch_load_text(patch(R"({"id": 1, "text": "number", "attributes": {"max": [7.0], "min": [3.0]}},
                 {"id": 2, "text": "probe", "data": {"b": [{"array": [1]}, {"string": "s"}, {"dictionary": {"k": []}}], "a": [1, "x", null, 2.5, {"float": "-inf"}]}})"),
                             "same.json");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(orn::patch_save_text(p), orn::patch_save_text(same));
}

// A regular file is read as it is parsed; the place of a fault in it is the
// one in the same text given whole, wherever the reading's chunks end.
TEST_F(PatchFiles, AFileReadAsItIsParsedTellsThePlacesOfTheText) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("orn-patchparse-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "bad.json").string();
    // 65,536 bytes, the length the last five cases are built around so that a line break falls
    // just before or just after the end of a chunk.
    const size_t chunk = 1 << 16;
    struct Case {
        std::string text;
        std::string place; // "LINE:COLUMN"
    };
    // A column of 0 means that the line break itself was the offending character: it already
    // counts as the start of the next line, with nothing read there yet. In the long cases, "["
    // and chunk - 2 spaces put the break in the last byte of the first chunk, and chunk - 1 spaces
    // put it in the first byte of the second. The last two do the same with a number that ends at
    // the boundary.
    const Case cases[] = {
        {"", "1:1"},
        {"\n\n", "3:1"},
        {"{\"a\": [1,", "1:10"},
        {"{\n\"a\": [1,\n", "3:1"},
        {"[1\n2]", "2:1"},
        {"[1\n\n x]", "3:2"},
        {"{\r\n\"a\": 1,\r\n}", "3:1"},
        {"{\"a\": 12\n\n", "3:1"},
        {"{\"a\": \"b\nc\"}", "2:0"},
        {"{\"a\": tru\ne}", "2:0"},
        {"{\"format\": \"orn-patch\", \"version\": 1, \"patcher\": {}}\n\nx", "3:1"},
        {"[" + std::string(chunk - 2, ' ') + "\ntrux]", "2:4"},
        {"[" + std::string(chunk - 1, ' ') + "\ntrux]", "2:4"},
        {"[" + std::string(chunk - 3, ' ') + "\n\n1 2]", "3:3"},
        {"[" + std::string(chunk - 2, ' ') + "1\n2]", "2:1"},
        {"[" + std::string(chunk - 3, ' ') + "1\n2]", "2:1"},
    };
    for (const Case &c : cases) {
        // Some texts are longer than 65,000 characters, so only their start goes into the trace.
        SCOPED_TRACE(c.text.substr(0, 40));
        orn::console_clear();
        // The text is loaded under the file's own path as its name, so that both loads start their
        // errors alike and the lists can be compared whole.
        EXPECT_EQ(orn::patch_load_text(c.text, path), nullptr);
        std::vector<std::string> whole = errors();
        ASSERT_EQ(whole.size(), 1u);
        // The 3 covers the colon before the place and the colon and space after it.
        EXPECT_EQ(whole[0].substr(0, path.size() + c.place.size() + 3), path + ":" + c.place + ": ");
        {
            // Opening with "w" empties the file left by the previous case. The first text has no
            // bytes, so an empty file is read as well.
            std::FILE *f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.text.data(), 1, c.text.size(), f);
            std::fclose(f);
        }
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_file(path), nullptr);
        EXPECT_EQ(errors(), whole);
    }
    fs::remove_all(dir);
}
