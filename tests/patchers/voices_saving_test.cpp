// Voices in patch files: every voice of a voices box keeps its own saved
// data and attribute values (the content is shared), through nested
// patchers and voices, byte for byte; and broken voice entries load nothing.
#include "patchers/probe.h"
#include "support/core_helpers.h"

#include <functional>

namespace {

using namespace probe::short_names;

// The k-th subpatcher of a box's object.
void *voice(void *box, long k) {
    // The cursor of object_subpatcher, which moves it on at each call; the loop never sets it
    // itself. The k-th voice is therefore reached by asking k + 1 times: for k = 2 the first two
    // answers are dropped and the third is returned.
    long index = 0;
    void *p = nullptr;
    for (long i = 0; i <= k; ++i)
        p = object_subpatcher(jbox_get_object(box), &index, nullptr);
    return p;
}

// The first entry of a box's saved data under key, as an integer; -1 without one.
long saved_number(void *box, const char *key) {
    orn_dictionary *d = orn::box_saved_data(box);
    long n = 0;
    orn_atom *a = nullptr;
    // A missing dictionary, a missing key and an empty entry all give -1, which no test here saves
    // as a value, so it can't be mistaken for one.
    if (!d || dictionary_copyatoms(d, gensym(key), &n, &a) != ORN_ERR_NONE || n < 1) return -1;
    long v = long(atom_getlong(a));
    // The atoms are a copy that belongs to the caller, so the number is read out before they are
    // freed.
    sysmem_freeptr(a);
    return v;
}

class VoicesSaving : public probe::HostFixture {
  protected:
    // Gives a probe box saved data {key: [v]}.
    static void keep(void *box, const char *key, long v) {
        orn_dictionary *d = dictionary_new();
        orn_atom a = lng(v);
        dictionary_appendatoms(d, gensym(key), 1, &a);
        // The cast is unchecked: the box must hold a probe. The dictionary isn't freed here,
        // because the probe keeps the pointer.
        static_cast<probe::Probe *>(jbox_get_object(box))->kept = d;
    }
};

TEST_F(VoicesSaving, EachVoiceKeepsItsOwnDataAndAttributes) {
    // poly: 3 voices, each with a probe, a test.attrs and a subpatcher with a
    // probe; nest: 2 voices, each with 2 voices of a probe.
    void *poly = orn::patcher_newbox(top, "voices 3 voice.pat", "poly");
    // One call puts the box into every voice of poly, so the three voices have the same content
    // and can differ only in what is saved for them.
    orn::voices_newbox(poly, "probe v", "v");
    orn::voices_newbox(poly, "test.attrs", "a");
    orn::voices_newbox(poly, "p inner", "inner");
    for (long k = 0; k < 3; ++k)
        orn::patcher_newbox(
            orn::box_subpatcher(jpatcher_resolvebox(voice(poly, k), gensym("inner"), nullptr)), "probe w",
            "w");
    void *nest = orn::patcher_newbox(top, "voices 2", "nest");
    for (long k = 0; k < 2; ++k) {
        // Made separately in each voice of nest, while "d" goes into both voices of each "in": 2
        // times 2 gives four deep probes.
        void *in = orn::patcher_newbox(voice(nest, k), "voices 2", "in");
        orn::voices_newbox(in, "probe deep", "d");
    }

    struct Where {
        const char *name;
        // A way to find the box from a top patcher, not a pointer to it: the same entry is looked
        // up in the patch that is saved and again in the one that is loaded.
        std::function<void *(void *top)> box;
        long value;
    };
    auto in_poly = [](long k, const char *name) {
        // Captures by value, since the returned function is called after in_poly and its
        // parameters are gone.
        return [k, name](void *t) {
            return jpatcher_resolvebox(voice(jpatcher_resolvebox(t, gensym("poly"), nullptr), k),
                                       gensym(name), nullptr);
        };
    };
    auto in_inner = [](long k) {
        // Goes one patcher deeper than in_poly: first to the voice's "inner" box, then into the
        // subpatcher it holds.
        return [k](void *t) {
            void *inner = jpatcher_resolvebox(voice(jpatcher_resolvebox(t, gensym("poly"), nullptr), k),
                                              gensym("inner"), nullptr);
            return jpatcher_resolvebox(orn::box_subpatcher(inner), gensym("w"), nullptr);
        };
    };
    auto in_nest = [](long k, long j) {
        return [k, j](void *t) {
            void *in = jpatcher_resolvebox(voice(jpatcher_resolvebox(t, gensym("nest"), nullptr), k),
                                           gensym("in"), nullptr);
            return jpatcher_resolvebox(voice(in, j), gensym("d"), nullptr);
        };
    };
    const Where probes[] = {
        {"poly.0:v", in_poly(0, "v"), 10},    {"poly.1:v", in_poly(1, "v"), 11},
        {"poly.2:v", in_poly(2, "v"), 12},    {"poly.0:inner:w", in_inner(0), 20},
        {"poly.1:inner:w", in_inner(1), 21},  {"poly.2:inner:w", in_inner(2), 22},
        {"nest.0:in.0:d", in_nest(0, 0), 30}, {"nest.0:in.1:d", in_nest(0, 1), 31},
        {"nest.1:in.0:d", in_nest(1, 0), 32}, {"nest.1:in.1:d", in_nest(1, 1), 33},
    };
    // The ten numbers all differ, so data restored into the wrong voice or at the wrong depth
    // shows up as a wrong value.
    for (const Where &w : probes)
        keep(w.box(top), "restore", w.value);
    for (long k = 0; k < 3; ++k) {
        // 0.5, 1.5 and 2.5 are exact in binary, so they can be compared for equality after the
        // trip through text.
        orn_atom level = flt(0.5 + double(k));
        object_attr_setvalueof(jbox_get_object(in_poly(k, "a")(top)), gensym("level"), 1, &level);
    }

    // Taken before the restart; afterwards everything is checked through p, the patch built from
    // this text.
    std::string first = orn::patch_save_text(top);
    restart();
    void *p = orn::patch_load_text(first, "voices.json");
    ASSERT_NE(p, nullptr) << (errors().empty() ? "" : errors().front());
    for (const Where &w : probes) {
        void *box = w.box(p);
        ASSERT_NE(box, nullptr) << w.name;
        EXPECT_EQ(saved_number(box, "restore"), w.value) << w.name;
    }
    for (long k = 0; k < 3; ++k)
        EXPECT_EQ(object_attr_getfloat(jbox_get_object(in_poly(k, "a")(p)), gensym("level")), 0.5 + double(k))
            << "poly." << k << ":a level";
    // Also catches differences the lookups above don't ask about, such as a changed order or an
    // extra entry.
    EXPECT_EQ(orn::patch_save_text(p), first) << "saved, opened and saved again: the same text";
}

// A file without per-voice entries builds every voice from the content's
// data, and a list shorter than the voices leaves the rest like the first.
TEST_F(VoicesSaving, VoicesWithoutTheirOwnEntryAreBuiltLikeTheFirst) {
    const std::string text = R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [
        {"id": 1, "text": "voices 3", "varname": "poly",
         "patcher": {"boxes": [{"id": 1, "text": "probe", "varname": "v", "data": {"restore": [5]}}]},
         VOICES}]}})";
    struct Case {
        const char *name, *voices;
        long expect[3];
    };
    // Voice 0 takes its data from the content, so the list starts at voice 1: the single entry
    // with 7 gives 5, 7, 5. An entry that is there but doesn't mention the box leaves it without
    // data, hence 5, -1, -1, unlike a voice past the end of the list, which gets the content's 5.
    const Case cases[] = {
        {"no per-voice entries", R"("title": "")", {5, 5, 5}},
        {"an entry for voice 1 only",
         R"("voices": [{"boxes": [{"id": 1, "data": {"restore": [7]}}]}])",
         {5, 7, 5}},
        {"an entry without the box: nothing saved", R"("voices": [{"boxes": []}, {}])", {5, -1, -1}},
    };
    for (const Case &c : cases) {
        std::string t = text;
        // The search is case-sensitive, so it passes over "voices 3" and finds the six-letter
        // placeholder.
        t.replace(t.find("VOICES"), 6, c.voices);
        orn::console_clear();
        void *p = orn::patch_load_text(t, "voices.json");
        ASSERT_NE(p, nullptr) << c.name << ": " << (errors().empty() ? "" : errors().front());
        void *poly = jpatcher_resolvebox(p, gensym("poly"), nullptr);
        for (long k = 0; k < 3; ++k)
            EXPECT_EQ(saved_number(jpatcher_resolvebox(voice(poly, k), gensym("v"), nullptr), "restore"),
                      c.expect[k])
                << c.name << ", voice " << k;
        orn::patcher_free(p);
    }
}

TEST_F(VoicesSaving, BrokenVoiceEntriesLoadNothing) {
    auto patch = [](const std::string &box) {
        return R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)" + box + "]}}";
    };
    // Box 1 is a probe and holds no patcher, box 2 holds one, and there is no box 9; the cases
    // below lean on these ids.
    const std::string content =
        R"("patcher": {"boxes": [{"id": 1, "text": "probe"}, {"id": 2, "text": "p sub", "patcher": {}}]})";
    struct Case {
        const char *name;
        std::string text, error;
    };
    const Case cases[] = {
        {"voices without content", patch(R"({"id": 1, "text": "probe", "voices": []})"),
         "bad.json: /patcher/boxes/0/voices: \"voices\" without a \"patcher\""},
        {"voices not an array", patch(R"({"id": 1, "text": "voices 2", )" + content + R"(, "voices": {}})"),
         "bad.json: /patcher/boxes/0/voices: expected an array"},
        {"a voice not an object",
         patch(R"({"id": 1, "text": "voices 2", )" + content + R"(, "voices": [3]})"),
         "bad.json: /patcher/boxes/0/voices/0: expected a voice"},
        {"an unknown box",
         patch(R"({"id": 1, "text": "voices 2", )" + content + R"(, "voices": [{"boxes": [{"id": 9}]}]})"),
         "bad.json: /patcher/boxes/0/voices/0/boxes/0/id: no box with id 9"},
        {"a box twice",
         patch(R"({"id": 1, "text": "voices 2", )" + content +
               R"(, "voices": [{"boxes": [{"id": 1}, {"id": 1}]}]})"),
         "bad.json: /patcher/boxes/0/voices/0/boxes/1/id: box id 1 is used twice"},
        {"a patcher for a box without one",
         patch(R"({"id": 1, "text": "voices 2", )" + content +
               R"(, "voices": [{"boxes": [{"id": 1, "patcher": {}}]}]})"),
         "bad.json: /patcher/boxes/0/voices/0/boxes/0/patcher: this box holds no patcher"},
        {"an object in attributes",
         patch(R"({"id": 1, "text": "voices 2", )" + content +
               R"(, "voices": [{"boxes": [{"id": 1, "attributes": {"a": [{"string": "x"}]}}]}]})"),
         "bad.json: /patcher/boxes/0/voices/0/boxes/0/attributes/a/0: expected a plain atom"},
    };
    for (const Case &c : cases) {
        // Forgets the objects made in earlier cases, so that the check of created below speaks for
        // this load alone.
        world() = probe::World{};
        orn::console_clear();
        EXPECT_EQ(orn::patch_load_text(c.text, "bad.json"), nullptr) << c.name;
        auto e = errors();
        // Must stop the test on failure, since e[0] is read next.
        ASSERT_EQ(e.size(), 1u) << c.name;
        // Compares only the start, so a message may go on after the expected text.
        EXPECT_EQ(e[0].substr(0, c.error.size()), c.error) << c.name;
        // The error lies deep inside an entry, yet no object may have been made by the time it is
        // found: the file has to be checked before anything is built.
        EXPECT_TRUE(world().created.empty()) << c.name;
    }
}

// The instances in the voices: each voice restores its own value.
class VoiceValues : public vexil_test::CoreTest {};

TEST_F(VoiceValues, EachVoiceRestoresItsOwnValue) {
    void *poly = orn::patcher_newbox(top, "voices 4", "poly");
    auto boxes = orn::voices_newbox(poly, "vexil level");
    // An instance's `load` waits in the queue, so it has to run before values are sent.
    vexil_test::run_queues();
    const char *values[] = {"0", "7", "0", "0.5"};
    // boxes[k] and voice(loaded, k) must number the voices alike; the differing neighbours 0, 7,
    // 0, 0.5 would show a shift by one.
    for (size_t k = 0; k < 4; ++k)
        vexil_test::send(boxes[k], values[k]);
    std::string text = orn::patch_save_text(top);

    orn::runtime_shutdown();
    orn::runtime_init();
    orn::console_set_echo(false);
    // The fresh runtime needs the module again before the text is opened, or "vexil level" would
    // name no known class.
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
    void *p = orn::patch_load_text(text, "voices.json");
    ASSERT_NE(p, nullptr);
    // The saved values are in place only once the queued `load` has run, so this comes before they
    // are read.
    vexil_test::run_queues();
    void *loaded = jpatcher_resolvebox(p, gensym("poly"), nullptr);
    for (long k = 0; k < 4; ++k)
        EXPECT_EQ(vexil_test::value_text(
                      jbox_get_object(jpatcher_resolvebox(voice(loaded, k), gensym("level"), nullptr))),
                  values[k])
            << "voice " << k;
    EXPECT_EQ(orn::patch_save_text(p), text);
}

} // namespace
