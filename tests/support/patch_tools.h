// Small tools for patches built in code: walking a patcher tree, and words
// of box texts.
#pragma once

#include <host/host.h>
#include <orn/runtime.h>

#include <string>

namespace vexil_test {

// Walks a patcher tree: every patcher, parents first, and every box, depth
// first (a patcher's boxes in order, the content of a box after it, each
// voice of a voices box in turn). Calls on_patcher(patcher) for each patcher and on_box(box, patcher) for
// each box. Trees deeper than max_depth are not followed further.
template <typename OnPatcher, typename OnBox>
void walk_patcher(void *patcher, OnPatcher &&on_patcher, OnBox &&on_box, int max_depth = 1024,
                  int depth = 0) {
    on_patcher(patcher);
    if (depth >= max_depth) return;
    for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        on_box(box, patcher);
        void *object = jbox_get_object(box);
        if (!object) continue;
        long index = 0;
        while (void *sub = object_subpatcher(object, &index, nullptr))
            walk_patcher(sub, on_patcher, on_box, max_depth, depth + 1);
    }
}

// A word of a box text as it reads back as one symbol.
inline std::string box_word(const std::string &s) { return orn::symbol_word(s, orn::TextForm::Box); }

} // namespace vexil_test
