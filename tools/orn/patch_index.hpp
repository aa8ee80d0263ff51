// A snapshot of a patch: every patcher and box from the top down, with the
// paths by which the command language names them.
//
// A box is named by the scripting names of the boxes that lead to it from the
// top, joined by ":" (fx:gain). A box hosting several patchers (voices) leads
// to all of them under its bare name and to voice k under name.k (poly.2).
// The top patcher is ".". Take a new snapshot after anything that may change
// the patch: the snapshot holds plain pointers.
#pragma once

#include <string>
#include <vector>

namespace orn::cli {

struct PatcherEntry {
    void *patcher = nullptr;
    int holder = -1;        // index of the holding box in boxes; -1 for the top
    long index = 0;         // position among the holder's patchers
    std::string path;       // "." for the top
    bool named = true;      // every holding box on the way has a scripting name
    std::vector<int> boxes; // indices in boxes, in the patcher's order
};

struct BoxEntry {
    void *box = nullptr;
    void *object = nullptr;       // the box's object (the box itself for a box that is its own object)
    int patcher = 0;              // index in patchers
    std::string name;             // scripting name, empty when none
    std::string path;             // empty when the box or a holding box has no scripting name
    std::vector<int> subpatchers; // indices in patchers
};

class PatchIndex {
  public:
    explicit PatchIndex(void *top);

    std::vector<PatcherEntry> patchers; // depth-first, parent before children
    std::vector<BoxEntry> boxes;

    // The entry of a box, or of the box holding an object; none when unknown.
    const BoxEntry *box_of(void *box_or_object) const;
    // Indices of the boxes or patchers a path names; empty when none (with a reason).
    std::vector<int> find_boxes(const std::string &path, std::string *why) const;
    std::vector<int> find_patchers(const std::string &path, std::string *why) const;
    // The path of a box for messages: its path, or its text when it has none.
    std::string describe(int box) const;

  private:
    void add_patcher(void *patcher, int holder, long index, const std::string &path, bool named);
    std::vector<int> descend(const std::vector<std::string> &parts, size_t count, std::string *why) const;
};

} // namespace orn::cli
