// Unsaved changes: the edits a patch has had since it was loaded, taken as
// clean or saved, kept by its top-level patcher for the whole tree.
#include "patchers/patchers.hpp"

#include <algorithm>
#include <functional>

namespace orn::rt {
namespace {

// Keeps the count of a patch's edits in the record of its top-level patcher and puts it into
// words. top_of climbs the parent links to that record, so a call on a subpatcher reaches the same
// counts as one on the top. note_change and patch_add_changes add to the record, while patch_clean
// empties it and keeps a hash of the text taken as clean. patch_changes uses that hash to find
// differences that no counted edit tells of.
Patcher *top_of(Patcher *p) {
    while (p && p->d && p->d->parent)
        p = p->d->parent;
    // None for a null p, and also when the climb ends at a patcher that has lost its data.
    return p && p->d ? p : nullptr;
}

// Reads p->d without a test: patch_clean passes what top_of found, and the recursion tests each
// subpatcher first.
void clear_flags(Patcher *p) {
    p->d->dirty = 0;
    for (Box *b : patcher_boxes(p))
        for (Patcher *sub : box_subpatchers(b))
            if (live(sub) && sub->d) clear_flags(sub);
}

// "1 box made", "2 boxes made".
std::string counted(long n, const char *one, const char *many, const char *what) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many) + ' ' + what;
}

// A preset number joins the list once, where it was first stored.
void add_preset(PatchChanges &c, long number) {
    // Keeps the order of first storing: 3, 1, 3 gives the list 3, 1.
    if (std::find(c.presets_stored.begin(), c.presets_stored.end(), number) == c.presets_stored.end())
        c.presets_stored.push_back(number);
}

} // namespace

void note_change(Patcher *p, Change what, long number) {
    if (!p || !p->d) return;
    // Only p and the top-level patcher are flagged; patchers between the two keep the flag they
    // had.
    p->d->dirty = 1;
    Patcher *top = top_of(p);
    if (!top) return;
    // The top-level patcher's flag tells of a change anywhere in its patch.
    top->d->dirty = 1;
    PatchChanges &c = top->d->changes;
    switch (what) {
    case Change::BoxMade:
        ++c.boxes_made;
        break;
    case Change::BoxFreed:
        ++c.boxes_freed;
        break;
    case Change::CordDrawn:
        ++c.cords_drawn;
        break;
    case Change::CordRemoved:
        ++c.cords_removed;
        break;
    case Change::BoxRenamed:
        ++c.boxes_renamed;
        break;
    case Change::PresetStored:
        // The one kind of change that reads number; the others ignore it.
        add_preset(c, number);
        break;
    case Change::PresetsEdited:
        ++c.preset_edits;
        break;
    case Change::Marked:
        ++c.marks;
        break;
    }
}

// With no text, or an empty one, clean_known ends false and patch_changes then compares nothing
// until a later call brings a text.
void patch_clean(Patcher *p, const std::string *text) {
    Patcher *top = top_of(p);
    if (!top) return;
    // Starts at the top even when p is a subpatcher, since the counts dropped below are those of
    // the whole tree.
    clear_flags(top);
    PatcherData *d = top->d;
    d->changes = PatchChanges{};
    d->clean_known = text && !text->empty();
    d->clean_hash = d->clean_known ? std::hash<std::string>{}(*text) : 0;
}

} // namespace orn::rt

namespace orn {

PatchChanges patch_changes(void *patcher) {
    rt::Patcher *top = rt::top_of(rt::as_patcher(patcher));
    if (!rt::api_check(top != nullptr, "patch_changes", "not a patcher")) return {};
    // A copy: the result of the comparison below goes to the caller and is not written into the
    // record.
    PatchChanges c = top->d->changes;
    // Saving to a text tells only what no counted edit tells already.
    if (top->d->clean_known && !c.any()) {
        std::string text = patch_save_text(top);
        // An empty text leaves nothing to compare with the clean hash, so it is told as a change.
        c.content = text.empty() || std::hash<std::string>{}(text) != top->d->clean_hash;
    }
    return c;
}

void patch_mark_clean(void *patcher) {
    rt::Patcher *p = rt::as_patcher(patcher);
    if (!rt::api_check(p != nullptr, "patch_mark_clean", "not a patcher")) return;
    std::string text = patch_save_text(p);
    rt::patch_clean(p, &text);
}

// Adds another record's counts to those already here instead of replacing them. Preset numbers go
// through add_preset, so one found in both records is listed once.
void patch_add_changes(void *patcher, const PatchChanges &add) {
    rt::Patcher *top = rt::top_of(rt::as_patcher(patcher));
    if (!rt::api_check(top != nullptr, "patch_add_changes", "not a patcher")) return;
    PatchChanges &c = top->d->changes;
    c.boxes_made += add.boxes_made;
    c.boxes_freed += add.boxes_freed;
    c.cords_drawn += add.cords_drawn;
    c.cords_removed += add.cords_removed;
    c.boxes_renamed += add.boxes_renamed;
    c.marks += add.marks;
    c.preset_edits += add.preset_edits;
    for (long n : add.presets_stored)
        rt::add_preset(c, n);
    c.content = c.content || add.content;
    // An empty record leaves the flag as it was, and nothing here clears it.
    if (add.any()) top->d->dirty = 1;
}

// Builds one phrase for each kind of change with a count above zero, presets first, and joins them
// with commas. Preset 3 stored and two boxes made give "preset 3 stored, 2 boxes made". A record
// with nothing in it gives an empty text.
std::string patch_changes_text(const PatchChanges &c) {
    std::vector<std::string> parts;
    if (!c.presets_stored.empty()) {
        std::string numbers;
        for (size_t i = 0; i < c.presets_stored.size(); ++i) {
            // The last number is joined by "and", the ones between by a comma: 1, 2, 5 reads "1, 2
            // and 5".
            if (i) numbers += i + 1 == c.presets_stored.size() ? " and " : ", ";
            numbers += std::to_string(c.presets_stored[i]);
        }
        parts.push_back((c.presets_stored.size() == 1 ? "preset " : "presets ") + numbers + " stored");
    }
    if (c.boxes_made) parts.push_back(rt::counted(c.boxes_made, "box", "boxes", "made"));
    if (c.boxes_freed) parts.push_back(rt::counted(c.boxes_freed, "box", "boxes", "deleted"));
    if (c.cords_drawn) parts.push_back(rt::counted(c.cords_drawn, "cord", "cords", "drawn"));
    if (c.cords_removed) parts.push_back(rt::counted(c.cords_removed, "cord", "cords", "removed"));
    if (c.boxes_renamed) parts.push_back(rt::counted(c.boxes_renamed, "box", "boxes", "renamed"));
    if (c.preset_edits)
        parts.push_back(c.preset_edits == 1 ? "1 edit of the presets"
                                            : std::to_string(c.preset_edits) + " edits of the presets");
    if (c.marks)
        parts.push_back(c.marks == 1 ? "1 change marked by an object"
                                     : std::to_string(c.marks) + " changes marked by objects");
    // The text tells of values and attributes only when no edit explains it.
    if (parts.empty() && c.content) parts.push_back("saved values or attributes changed");
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? ", " : "") + parts[i];
    return out;
}

} // namespace orn
