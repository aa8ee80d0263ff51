// Unsaved changes: every edit through the host's interface marks the patcher
// where it happened modified and is counted in its patch's record; loading
// starts clean, saving clears the whole tree, and a saved value that no edit
// tells of shows as a changed text.
#include "patchers/probe.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

using namespace probe::short_names;

// A patch with a number, a storage object, a subpatcher and voices, taken
// as clean.
struct Patch {
    // inner sits inside sub, the subpatcher that fx holds; the other boxes sit in top. voice0 is
    // the subpatcher the voices box gives first, so it stands for the voices when a case checks
    // what was marked.
    void *top, *number, *out, *storage, *fx, *sub, *inner, *poly, *voice0;
    void *none = nullptr;
    explicit Patch(void *t) : top(t) {
        number = orn::patcher_newbox(top, "number", "level");
        out = orn::patcher_newbox(top, "print out", "out");
        storage = orn::patcher_newbox(top, "vexilstorage", "store");
        fx = orn::patcher_newbox(top, "p fx", "fx");
        sub = orn::box_subpatcher(fx);
        inner = orn::patcher_newbox(sub, "number", "inner");
        poly = orn::patcher_newbox(top, "voices 2 voice.pat", "poly");
        voice0 = orn::box_subpatcher(poly);
        orn::service_queues();
        orn::patch_mark_clean(top);
    }
};

// Sets an attribute without going through a counted edit: the patch learns of it by comparing its
// text with the saved one, so no patcher gets marked.
void set_min(void *box, double v) {
    orn_atom a[] = {flt(v)};
    object_attr_setvalueof(box, gensym("min"), 1, a);
}

std::string said(void *top) { return orn::patch_changes_text(orn::patch_changes(top)); }

using Changes = probe::HostFixture;

TEST_F(Changes, EachEditIsCountedAndMarksItsPatcher) {
    struct Case {
        const char *name;
        std::function<void(Patch &)> edit;
        // A pointer to member, because the table is built before a Patch exists; it is applied to
        // the case's own Patch later.
        void *Patch::*where; // the patcher marked modified (none: the top; &Patch::none: no patcher)
        const char *said;
    };
    const Case cases[] = {
        {"a box made", [](Patch &t) { orn::patcher_newbox(t.top, "number"); }, nullptr, "1 box made"},
        {"a box made in a subpatcher", [](Patch &t) { orn::patcher_newbox(t.sub, "number"); }, &Patch::sub,
         "1 box made"},
        {"a box in each voice", [](Patch &t) { orn::voices_newbox(t.poly, "number"); }, &Patch::voice0,
         "2 boxes made"},
        {"a box deleted", [](Patch &t) { orn::box_free(t.inner); }, &Patch::sub, "1 box deleted"},
        {"a cord drawn", [](Patch &t) { orn::patcher_connect(t.number, 0, t.out, 0); }, nullptr,
         "1 cord drawn"},
        {"a cord drawn and removed",
         [](Patch &t) {
             // The second edit does not cancel the first. The patch has the cords it began with,
             // yet both edits stay in the record.
             orn::patcher_connect(t.number, 0, t.out, 0);
             orn::patcher_disconnect(t.number, 0, t.out, 0);
         },
         nullptr, "1 cord drawn, 1 cord removed"},
        {"a cord by the patcher's message",
         [](Patch &t) {
             orn_atom a[] = {obj(t.number), lng(0), obj(t.out), lng(0)};
             object_method_typed(t.top, gensym("connect"), 4, a, nullptr);
         },
         nullptr, "1 cord drawn"},
        {"a box renamed", [](Patch &t) { orn::box_rename(t.inner, gensym("deep")); }, &Patch::sub,
         "1 box renamed"},
        {"presets stored, one twice",
         [](Patch &t) {
             // Storing 9, 2 and 9 gives "9 and 2": a preset is listed once, at the place of its
             // first store.
             for (long n : {9L, 2L, 9L}) {
                 orn_atom a[] = {lng(n)};
                 orn::box_send(t.storage, gensym("store"), 1, a);
             }
         },
         nullptr, "presets 9 and 2 stored"},
        {"a patcher marked by an object", [](Patch &t) { jpatcher_set_dirty(t.sub, 1); }, &Patch::sub,
         "1 change marked by an object"},
        {"a saved attribute", [](Patch &t) { set_min(t.number, 5.0); }, &Patch::none,
         "saved values or attributes changed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        top = orn::patcher_new("top");
        Patch t(top);
        EXPECT_FALSE(orn::patch_changes(top).any());
        EXPECT_EQ(jpatcher_get_dirty(top), 0);
        c.edit(t);
        orn::service_queues();
        EXPECT_EQ(said(top), c.said);
        // Null stands for top; a member pointer picks the patcher from t. With &Patch::none the
        // result is null itself and the flag is not looked at.
        void *where = c.where ? t.*c.where : top;
        if (where) {
            EXPECT_EQ(jpatcher_get_dirty(where), 1);
        }
        // A failed edit counts nothing more.
        orn::PatchChanges before = orn::patch_changes(top);
        // Neither edit can succeed: the number box has no outlet 5, and number and inner are in
        // different patchers. In the case that deletes a box, inner is already freed and the call
        // must cope with that too.
        orn::patcher_connect(t.number, 5, t.out, 0);
        orn::patcher_disconnect(t.number, 0, t.inner, 0);
        EXPECT_EQ(said(top), orn::patch_changes_text(before));
    }
}

TEST_F(Changes, LoadingStartsCleanAndSavingClearsTheTree) {
    Patch built(top);
    std::string text = orn::patch_save_text(top);
    // This frees the boxes that built points at, so from here the boxes are found by name in the
    // loaded patch.
    orn::patcher_free(top);
    top = orn::patch_load_text(text, "changes.json");
    ASSERT_NE(top, nullptr);
    orn::service_queues();
    EXPECT_FALSE(orn::patch_changes(top).any());

    void *sub_again = orn::box_subpatcher(orn::box_find(top, "fx"));
    orn::patcher_newbox(sub_again, "number");
    orn_atom nine[] = {lng(9)};
    orn::box_send(orn::box_find(top, "store"), gensym("store"), 1, nine);
    // The box was made first and the preset stored second, so the order of the text is fixed and
    // not that of the edits. An edit in the subpatcher is counted in the record of top.
    EXPECT_EQ(said(top), "preset 9 stored, 1 box made");
    EXPECT_EQ(jpatcher_get_dirty(sub_again), 1);

    // The process id keeps runs side by side apart. The file does not exist yet, so a path below
    // it, as in the failing save, has no directory to be written to.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vexil_changes_" + std::to_string(::getpid()) + ".json");
    // A save that fails keeps the record.
    EXPECT_FALSE(orn::patch_save_file(top, (file / "below").string()));
    EXPECT_EQ(said(top), "preset 9 stored, 1 box made");
    ASSERT_TRUE(orn::patch_save_file(top, file.string()));
    EXPECT_FALSE(orn::patch_changes(top).any());
    EXPECT_EQ(jpatcher_get_dirty(top), 0);
    EXPECT_EQ(jpatcher_get_dirty(sub_again), 0);
    // Saved, then a saved attribute changes: the text tells it, until it is as saved again.
    void *level = orn::box_find(top, "level");
    double min = object_attr_getfloat(level, gensym("min"));
    // Adding 3 to the value read makes a difference whatever the attribute began with; writing min
    // back makes the text equal to the saved one again.
    set_min(level, min + 3);
    EXPECT_TRUE(orn::patch_changes(top).content);
    set_min(level, min);
    EXPECT_FALSE(orn::patch_changes(top).any());
    std::filesystem::remove(file);
}

TEST_F(Changes, AddedChangesJoinThePatchs) {
    Patch t(top);
    orn::PatchChanges carried;
    carried.boxes_made = 2;
    carried.presets_stored = {4, 9};
    orn_atom nine[] = {lng(9)};
    orn::box_send(t.storage, gensym("store"), 1, nine);
    orn::patch_add_changes(top, carried);
    // The patch's own preset 9 comes first, then 4 is added, and the carried 9 is not listed a
    // second time.
    EXPECT_EQ(said(top), "presets 9 and 4 stored, 2 boxes made");
    EXPECT_EQ(jpatcher_get_dirty(top), 1);
    orn::PatchChanges content_only;
    // The content flag is carried over as it stands: no value differs from the clean state here,
    // yet the text reports one.
    content_only.content = true;
    orn::patch_mark_clean(top);
    orn::patch_add_changes(top, content_only);
    EXPECT_EQ(said(top), "saved values or attributes changed");
}

} // namespace
