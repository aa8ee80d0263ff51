// Small tools for patches built in code: walking a patcher tree, and words
// of box texts.
#pragma once

#include <host/host.h>

#include <cstdlib>
#include <string>

namespace vexil_test {

// Walks a patcher tree: every patcher, parents first, and every box, depth
// first (a patcher's boxes in order, the content of a box after it, each
// voice of a voices box in turn). Calls on_patcher(patcher) for each patcher and on_box(box, patcher) for
// each box. Trees deeper than max_depth are not followed further.
template <typename OnPatcher, typename OnBox>
void walk_patcher(void *patcher, OnPatcher &&on_patcher, OnBox &&on_box, int max_depth = 1024, int depth = 0) {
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

// A word of a box text as it reads back as one symbol: quoted when it holds
// blanks, quotes or backslashes, or reads as a number.
inline std::string box_word(const std::string &s) {
    bool plain = !s.empty(), digit = false;
    for (char c : s) {
        if (c == ' ' || c == '"' || c == '\\' || c == '\t' || c == '\n') plain = false;
        if (c >= '0' && c <= '9') digit = true;
    }
    char *end = nullptr;
    if (digit && (std::strtod(s.c_str(), &end), *end == '\0')) plain = false;
    if (plain) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace vexil_test
