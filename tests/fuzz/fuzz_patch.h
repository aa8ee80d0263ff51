// The small patch the decoders work on, and walking its boxes.
#pragma once

#include "fuzz_input.h"

#include <string>
#include <vector>

namespace vexil_fuzz {

// A top-level patcher with unbound and bound instances (by value, by
// attribute, into a subpatcher), number boxes, storage objects, an attribute
// box, a subpatcher with a patcher inside and print boxes on the outlets.
void *build_fuzz_patch();

struct BoxAt {
    void *box;
    void *patcher;
};
// Every box of the patchers, depth first, each patcher's boxes in order and
// the content of a box after it.
std::vector<BoxAt> all_boxes(const std::vector<void *> &tops);
// Every patcher of the trees, parents first.
std::vector<void *> all_patchers(const std::vector<void *> &tops);

// A box text: one of the texts of the fuzz patch's classes, or a class with
// words drawn from the input.
std::string fuzz_box_text(FuzzInput &in);

// True when the box holds a vexil.
bool holds_vexil(void *box);

} // namespace vexil_fuzz
