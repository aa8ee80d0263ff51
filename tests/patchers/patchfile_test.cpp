// Patch files: saving and loading round trips, the load context, and broken files.
#include "patchers/probe.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

using probe::flt;
using probe::lng;
using probe::obj;
using probe::sym;
using probe::world;

class PatchFiles : public probe::HostFixture {
  protected:
    // A patch with a bit of everything: saved data with nested objects and
    // awkward atoms, saved attributes, a subpatcher, voices and cords.
    void build_sample() {
        object_attr_setsym(top, gensym("title"), gensym("sample \"one\""));
        void *src = orn::patcher_newbox(top, "probe source \"with space\" 2.0", "src");
        orn_dictionary *data = dictionary_new();
        orn_dictionary *inner = dictionary_new();
        orn_atom deep[] = {sym("caf\xc3\xa9 \"q\" \\ /"), flt(-0.0)};
        dictionary_appendatoms(inner, gensym("deep"), 2, deep);
        orn_atom arr[] = {lng(1), flt(2.5), sym("x")};
        orn_atom restore[] = {obj(inner), obj(atomarray_new(3, arr)), obj(string_new("a \"string\"\n"))};
        dictionary_appendatoms_flags(data, gensym("restore"), 3, restore, 0);
        orn_atom numbers[] = {flt(2.0),
                              flt(0.1),
                              flt(1e300),
                              flt(std::numeric_limits<double>::quiet_NaN()),
                              flt(-std::numeric_limits<double>::infinity()),
                              lng(std::numeric_limits<orn_long>::min()),
                              lng(std::numeric_limits<orn_long>::max()),
                              {}};
        dictionary_appendatoms(data, gensym("numbers"), 8, numbers);
        dictionary_appendatoms(data, gensym(""), 0, nullptr);
        static_cast<probe::Probe *>(jbox_get_object(src))->kept = data;

        void *gain = orn::patcher_newbox(top, "number @min -1 @label vol", "gain");
        void *attrs = orn::patcher_newbox(top, "test.attrs @count 3");
        object_attr_setfloat_(attrs, "level", 0.25);
        void *fx = orn::patcher_newbox(top, "p fx", "fx");
        void *sub = orn::box_subpatcher(fx);
        void *in = orn::patcher_newbox(sub, "inlet");
        void *level = orn::patcher_newbox(sub, "number", "level");
        void *out = orn::patcher_newbox(sub, "outlet");
        orn::patcher_connect(in, 0, level, 0);
        orn::patcher_connect(level, 0, out, 0);
        void *poly = orn::patcher_newbox(top, "voices 2 voice.pat", "poly");
        orn::voices_newbox(poly, "probe voice", "v");
        void *printer = orn::patcher_newbox(top, "print \"the end\"");
        orn::patcher_connect(src, 0, fx, 0);
        orn::patcher_connect(fx, 0, printer, 0);
        orn::patcher_connect(gain, 0, src, 1);
    }

    static void object_attr_setfloat_(void *box, const char *name, double v) {
        orn_atom a = flt(v);
        object_attr_setvalueof(jbox_get_object(box), gensym(name), 1, &a);
    }

    std::string one_error_text() {
        auto e = errors();
        EXPECT_EQ(e.size(), 1u);
        return e.empty() ? std::string() : e.front();
    }
};

TEST_F(PatchFiles, SaveLoadSaveGivesTheSameBytes) {
    build_sample();
    std::string first = orn::patch_save_text(top);
    ASSERT_FALSE(first.empty());
    if (std::getenv("SHOW_PATCH")) std::fprintf(stderr, "%s", first.c_str());
    EXPECT_NE(first.find("\"format\": \"orn-patch\""), std::string::npos);
    EXPECT_NE(first.find("2.0"), std::string::npos) << "an integral float stays a float";
    EXPECT_NE(first.find("{\"float\": \"nan\"}"), std::string::npos);

    restart();
    void *loaded = orn::patch_load_text(first, "sample.json");
    ASSERT_NE(loaded, nullptr) << (errors().empty() ? "" : errors().front());
    EXPECT_TRUE(errors().empty());
    std::string second = orn::patch_save_text(loaded);
    EXPECT_EQ(first, second);

    restart();
    void *again = orn::patch_load_text(second, "sample.json");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(orn::patch_save_text(again), first);
}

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
    ASSERT_EQ(dictionary_copyatoms(saved, gensym("numbers"), &n, &a), ORN_ERR_NONE);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(a[0].a_type, ORN_ATOM_FLOAT);
    EXPECT_EQ(a[0].a_w.w_float, 2.0);
    EXPECT_EQ(a[1].a_w.w_float, 0.1);
    EXPECT_TRUE(std::isnan(a[3].a_w.w_float));
    EXPECT_EQ(a[5].a_w.w_long, std::numeric_limits<orn_long>::min());
    EXPECT_EQ(a[7].a_type, ORN_ATOM_NONE);
    sysmem_freeptr(a);
    ASSERT_EQ(dictionary_copyatoms(saved, gensym("restore"), &n, &a), ORN_ERR_NONE);
    ASSERT_EQ(n, 3);
    ASSERT_TRUE(atomisdictionary(&a[0]));
    EXPECT_TRUE(atomisatomarray(&a[1]));
    ASSERT_TRUE(atomisstring(&a[2]));
    EXPECT_STREQ(string_getptr(static_cast<orn_string *>(atom_getobj(&a[2]))), "a \"string\"\n");
    long dn = 0;
    orn_atom *da = nullptr;
    dictionary_copyatoms(static_cast<orn_dictionary *>(atom_getobj(&a[0])), gensym("deep"), &dn, &da);
    ASSERT_EQ(dn, 2);
    EXPECT_EQ(da[0].a_w.w_sym, gensym("caf\xc3\xa9 \"q\" \\ /"));
    EXPECT_TRUE(std::signbit(da[1].a_w.w_float));
    sysmem_freeptr(da);
    sysmem_freeptr(a);

    void *gain = orn::box_find(p, "gain");
    EXPECT_EQ(object_attr_getfloat(gain, gensym("min")), -1.0);
    EXPECT_EQ(object_attr_getsym(gain, gensym("label")), gensym("vol"));
    void *attrs = orn::box_find(p, "gain") ? jbox_get_nextobject(gain) : nullptr;
    EXPECT_EQ(object_attr_getfloat(jbox_get_object(attrs), gensym("level")), 0.25) << "saved attribute";
    EXPECT_EQ(object_attr_getlong(jbox_get_object(attrs), gensym("count")), 3) << "from the box text";

    void *poly = jbox_get_object(orn::box_find(p, "poly"));
    long index = 0, voices = 0;
    while (void *v = object_subpatcher(poly, &index, nullptr)) {
        ++voices;
        EXPECT_NE(jpatcher_resolvebox(v, gensym("v"), nullptr), nullptr);
        EXPECT_EQ(object_attr_getsym(v, gensym("title")), gensym("voice.pat"));
    }
    EXPECT_EQ(voices, 2);
    auto cords = orn::patcher_cords(p);
    ASSERT_EQ(cords.size(), 3u);
    EXPECT_EQ(cords[1].src_box, gain) << "cords come in the order of their source boxes";
    EXPECT_EQ(cords[1].inlet, 1);
    EXPECT_EQ(orn::patcher_cords(orn::box_subpatcher(orn::box_find(p, "fx"))).size(), 2u);
}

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
    ASSERT_EQ(world().created.size(), 4u);
    for (auto &c : world().created) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(c.frame_kind, 8);
        EXPECT_EQ(c.bound_p, c.obex_p) << "\"#P\" is the patcher being loaded";
        EXPECT_EQ(c.bound_d,
                  c.args == "inner" ? static_cast<void *>(orn::box_saved_data(c.obex_b)) : nullptr);
    }
    EXPECT_EQ(world().created[0].obex_p, loaded_sub);
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    EXPECT_EQ(gensym("#D")->s_thing, nullptr);
    EXPECT_EQ(eventcontext_get(), nullptr);
    EXPECT_TRUE(probe::received(cs->s_retry).empty()) << "no retry while loading";

    // After the load, each patcher, parent first, sends loadbang_vexil to its clients.
    std::vector<void *> senders;
    for (auto &n : probe::received(gensym("loadbang_vexil")))
        senders.push_back(n.sender);
    void *poly_obj = jbox_get_object(jbox_get_nextobject(jbox_get_nextobject(jpatcher_get_firstobject(p))));
    long i = 0;
    void *v0 = object_subpatcher(poly_obj, &i, nullptr);
    void *v1 = object_subpatcher(poly_obj, &i, nullptr);
    EXPECT_EQ(senders, (std::vector<void *>{p, loaded_sub, v0, v1}));
}

TEST_F(PatchFiles, BrokenFilesLoadNothing) {
    const std::string good =
        R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "probe"}], "cords": [{"source": 1, "outlet": 0, "destination": 2, "inlet": 0}]}})";
    auto patch = [](const std::string &patcher) {
        return R"({"format": "orn-patch", "version": 1, "patcher": )" + patcher + "}";
    };
    struct Case {
        const char *name;
        std::string text;
        std::string error; // the whole console error
        bool builds_first; // objects are made before the fault shows
    };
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
        world() = probe::World{};
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_text(c.text, "bad.json"), nullptr) << c.name;
        std::string e = one_error_text();
        EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.name;
        EXPECT_EQ(!world().created.empty(), c.builds_first) << c.name;
        for (auto &made : world().created)
            EXPECT_FALSE(orn::object_is_live(made.object)) << c.name;
    }
    orn::console_clear();
    EXPECT_NE(orn::patch_load_text(good, "good.json"), nullptr);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PatchFiles, Files) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("orn-patchfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    build_sample();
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
    EXPECT_EQ(errors(), std::vector<std::string>{missing + ": cannot open the file"});
    orn::console_clear();
    EXPECT_FALSE(orn::patch_save_file(p, (dir / "no-such-dir" / "x.json").string()));
    EXPECT_EQ(errors().size(), 1u);
    fs::remove_all(dir);
}

TEST_F(PatchFiles, TextThatCannotBeWritten) {
    orn::patcher_newbox(top, "probe \xff");
    EXPECT_EQ(orn::patch_save_text(top), "");
    EXPECT_EQ(errors().size(), 1u);
}

} // namespace
