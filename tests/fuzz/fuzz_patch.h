// The small patch the decoders work on, and walking its boxes.
#pragma once

#include "fuzz_input.h"

#include <string>
#include <vector>

namespace vexil_fuzz {

// A top-level patcher with an unbound instance and a number box, and the
// pieces asked for: an instance bound to the number, storage objects, an
// attribute box with an instance bound to its attribute, an instance bound by
// cord, a subpatcher with an instance bound into it, a patcher nested in the
// subpatcher, and a print box that the instances' outputs reach.
enum : unsigned {
    patch_bound = 1,
    patch_storage = 2,
    patch_attribute = 4,
    patch_cord = 8,
    patch_subpatcher = 16,
    patch_nested = 32,
    patch_print = 64,
};
void *build_fuzz_patch(unsigned pieces);

struct BoxAt {
    void *box;
    void *patcher;
};
// Every patcher of the trees, parents first.
std::vector<void *> all_patchers(const std::vector<void *> &tops);
// Every box of the patchers (depth first, each patcher's boxes in order and
// the content of a box after it) and every patcher, in one walk, into
// vectors that keep their room from walk to walk.
void walk_trees(const std::vector<void *> &tops, std::vector<BoxAt> &boxes, std::vector<void *> &patchers);

// A box text: one of the texts of the fuzz patch's classes, or a class with
// words drawn from the input.
std::string fuzz_box_text(FuzzInput &in);

// True when the box holds a vexil.
bool holds_vexil(void *box);

} // namespace vexil_fuzz
