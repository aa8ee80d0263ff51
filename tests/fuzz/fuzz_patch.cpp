/*
 * Builds the small patch that fuzz inputs act on, flattens patcher trees into lists of boxes and
 * patchers, and makes texts for new boxes. The box names set while building, such as n, t, sub and
 * m, are the ones that the bindto paths here and in fuzz_box_text point to, so a rename has to be
 * made in both places.
 */
#include "fuzz_patch.h"

#include "support/patch_tools.h"

#include <orn/runtime.h>

namespace vexil_fuzz {
namespace {

// As deep as a patch file may nest: every patcher must be noted, so that
// what instances opened for it is released at the end of the input.
constexpr int walk_depth = 1024;

void *add(void *patcher, const char *text, const char *varname = nullptr) {
    return orn::patcher_newbox(patcher, text, varname);
}

// Skips the cord when either end is null, so callers can pass a box that was left out or could not
// be made.
void wire(void *src, long outlet, void *dst) {
    if (src && dst) orn::patcher_connect(src, outlet, dst, 0);
}

} // namespace

// Each bit of pieces adds one group of boxes; with none set, only "vexil a" and the number n are
// made. The caller gets the top patcher and has to free it.
void *build_fuzz_patch(unsigned pieces) {
    void *top = orn::patcher_new("top");
    void *a = add(top, "vexil a");
    // The & binds tighter than ?:, so this tests the bit. Without it out stays null and each later
    // wire to it does nothing.
    void *out = pieces & patch_print ? add(top, "print out") : nullptr;
    wire(a, 0, out);
    add(top, "number", "n");
    if (pieces & patch_bound) {
        void *b = add(top, "vexil b @bindto n @thru 2");
        wire(b, 0, out);
    }
    if (pieces & patch_storage) add(top, "vexilstorage", "store");
    if (pieces & patch_attribute) {
        add(top, "test.attrs", "t");
        void *h = add(top, "vexil h @bindto t@level");
        wire(h, 0, out);
    }
    if (pieces & patch_cord) {
        void *k = add(top, "vexil k");
        void *n2 = add(top, "number", "n2");
        wire(k, 1, n2);
        wire(k, 2, out);
    }
    if (pieces & patch_subpatcher) {
        void *holder = add(top, "patcher sub", "sub");
        if (void *sub = holder ? orn::box_subpatcher(holder) : nullptr) {
            add(sub, "inlet");
            add(sub, "number", "m");
            add(sub, "vexil d @bindto m @initial 1 2 3");
            if (pieces & patch_storage) add(sub, "vexilstorage");
            // Nested boxes exist only inside the subpatcher, so patch_nested has no effect without
            // patch_subpatcher.
            if (pieces & patch_nested) {
                void *inner_holder = add(sub, "patcher inner", "inner");
                if (void *inner = inner_holder ? orn::box_subpatcher(inner_holder) : nullptr) {
                    add(inner, "number", "d");
                    add(inner, "vexil f @bindto d @invisible 1");
                }
            }
        }
        void *g = add(top, "vexil g @bindto sub:m");
        wire(g, 0, out);
        if (pieces & patch_nested) add(top, "vexil e @bindto sub:inner:d @thru 0");
    }
    return top;
}

// Both lists are emptied once and then filled across all the tops, so results of an earlier walk
// are dropped.
void walk_trees(const std::vector<void *> &tops, std::vector<BoxAt> &boxes, std::vector<void *> &patchers) {
    boxes.clear();
    patchers.clear();
    for (void *top : tops)
        vexil_test::walk_patcher(
            top, [&](void *patcher) { patchers.push_back(patcher); },
            [&](void *box, void *patcher) {
                boxes.push_back({box, patcher});
            },
            walk_depth);
}

std::vector<void *> all_patchers(const std::vector<void *> &tops) {
    std::vector<BoxAt> boxes;
    std::vector<void *> patchers;
    walk_trees(tops, boxes, patchers);
    return patchers;
}

std::string fuzz_box_text(FuzzInput &in) {
    static const char *const texts[] = {
        "vexil",
        "vexil a",
        "vexil x @bindto n",
        "vexil y @bindto sub:m",
        "vexil z @bindto t@level",
        "vexil w @thru 2 @initial 1 2",
        "vexil q @type float32",
        "vexil r @parameter_enable 1",
        "vexil s @default_interp pow 2",
        "vexil bindto",
        "vexil thru",
        "vexil @name j",
        "number",
        "vexilstorage",
        "print out",
        "test.attrs",
        "test.getvalue 1 2",
        "test.setvalue",
        "test.inlets",
        "patcher sub2",
        "p inner",
        "voices 2",
        "inlet",
        "outlet",
    };
    // About two inputs in three take a ready text. An exhausted input reads zeros and goes on
    // below, where it picks the first class and no words, giving plain "vexil".
    if (in.byte() % 3 != 0) return in.pick(texts);
    // The repeats are weights: vexil fills three of the seven places.
    static const char *const classes[] = {"vexil", "vexil", "vexil", "number", "voices", "patcher", "print"};
    std::string text = in.pick(classes);
    for (size_t n = in.below(5); n > 0; --n)
        text += " " + vexil_test::box_word(interesting_symbol(in)->s_name);
    return text;
}

// A box without an object counts as not holding one, so the class comparison never sees null.
bool holds_vexil(void *box) {
    static orn_symbol *const vexil = gensym("vexil");
    void *object = jbox_get_object(box);
    return object && object_classname_compare(object, vexil);
}

} // namespace vexil_fuzz
