// Read-only views of a patch: the namespace as storage objects see it, and
// the patch as a Graphviz graph.
#pragma once

#include <iosfwd>
#include <string>

namespace orn::cli {

class PatchIndex;

// The name of patcher p of the index as storage objects receive it ("<<top>>"
// for the top, "poly.1" for a voice); see views.cpp.
std::string namespace_name(const PatchIndex &ix, int p);

// Every vexil under top, nested in the patchers on its path: its name, its
// value, its path of names up to the top and its binding.
void print_tree(void *top, std::ostream &out);

struct DotOptions {
    bool storage = false; // tie each storage object to its clients
};

// The patch as a DOT graph: patchers as clusters, each tied to the box that
// holds or hosts it, boxes with their names in rows, cords as arrows, and
// each binding as a dashed arrow to its target (or, for an instance bound
// by a cord, as that cord, drawn as the binding).
void print_dot(void *top, std::ostream &out, const DotOptions &options = {});

} // namespace orn::cli
