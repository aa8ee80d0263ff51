/*
 * Walks a patch tree once into two flat vectors, patchers and boxes, whose entries refer to each
 * other by index, then answers path lookups from them. Both lookups split a path at its colons and
 * go down through descend, which may reach several patchers at once because names can repeat and a
 * box can hold several patchers. The entries keep the host's raw pointers from the time of the
 * walk, so later changes to the patch do not show.
 */
#include "patch_index.hpp"

#include <orn/runtime.h>

#include <cstdlib>

namespace orn::cli {

namespace {

std::string varname(void *box) {
    orn_symbol *s = jbox_get_varname(box);
    return s && s->s_name ? s->s_name : "";
}

// Empty parts are kept for the callers to reject: "a::b" gives "a", "" and "b". There is at least
// one part, even for an empty path.
std::vector<std::string> split_path(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t colon = path.find(':', start);
        parts.push_back(path.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return parts;
}

// "name.k" -> name and k; false when the text has no such suffix.
bool split_index(const std::string &part, std::string *name, long *k) {
    // The last dot counts: "a.b.2" gives "a.b" and 2. A number too large for strtol becomes the
    // largest long, which the range test in descend turns down.
    size_t dot = part.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == part.size()) return false;
    for (size_t i = dot + 1; i < part.size(); ++i)
        if (part[i] < '0' || part[i] > '9') return false;
    *name = part.substr(0, dot);
    *k = std::strtol(part.c_str() + dot + 1, nullptr, 10);
    return true;
}

} // namespace

PatchIndex::PatchIndex(void *top) {
    if (top) add_patcher(top, -1, 0, ".", true);
}

void PatchIndex::add_patcher(void *patcher, int holder, long index, const std::string &path, bool named) {
    int self = static_cast<int>(patchers.size());
    // Added before its boxes and subpatchers, so the top patcher is index 0 and self stays valid
    // while recursion grows the vectors.
    patchers.push_back({patcher, holder, index, path, named, {}});
    for (void *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        BoxEntry e;
        e.box = b;
        e.object = jbox_get_object(b);
        e.patcher = self;
        e.name = varname(b);
        if (named && !e.name.empty()) e.path = (path == "." ? "" : path + ":") + e.name;
        int id = static_cast<int>(boxes.size());
        boxes.push_back(e);
        patchers[self].boxes.push_back(id);
    }
    // Subpatchers after the patcher's own boxes, so that box indices stay in
    // the patcher's order; each box's patchers follow in its enumeration order.
    for (int id : std::vector<int>(patchers[self].boxes)) {
        // Looked up by index, over a copy of the list, because the recursive call can move the
        // storage of both vectors.
        void *obj = boxes[id].object;
        if (!obj) continue;
        std::vector<void *> subs;
        long pos = 0;
        while (void *sub = object_subpatcher(obj, &pos, nullptr))
            subs.push_back(sub);
        for (size_t k = 0; k < subs.size(); ++k) {
            const BoxEntry &b = boxes[id];
            std::string sub_path = b.path;
            // A box with three patchers at "v" gives "v.0", "v.1" and "v.2"; a single one keeps
            // plain "v".
            if (subs.size() > 1) sub_path += "." + std::to_string(k);
            // This is the index the next call takes for its patcher, so it must be recorded before
            // that call.
            boxes[id].subpatchers.push_back(static_cast<int>(patchers.size()));
            add_patcher(subs[k], id, static_cast<long>(k), sub_path, !b.path.empty());
        }
    }
}

const BoxEntry *PatchIndex::box_of(void *x) const {
    if (!x) return nullptr;
    for (const BoxEntry &b : boxes)
        if (b.box == x) return &b;
    for (const BoxEntry &b : boxes)
        if (b.object == x) return &b;
    return nullptr;
}

// The patchers reached through the first count parts of a path.
std::vector<int> PatchIndex::descend(const std::vector<std::string> &parts, size_t count,
                                     std::string *why) const {
    // A count of 0 leaves just the top patcher, which must exist.
    std::vector<int> current{0};
    for (size_t i = 0; i < count; ++i) {
        const std::string &part = parts[i];
        std::vector<int> next;
        for (int p : current) {
            bool found = false;
            for (int id : patchers[p].boxes) {
                // A plain name leads into each patcher of the box, and of every other box with
                // that name.
                if (boxes[id].name == part && !boxes[id].subpatchers.empty()) {
                    next.insert(next.end(), boxes[id].subpatchers.begin(), boxes[id].subpatchers.end());
                    found = true;
                }
            }
            std::string base;
            long k = 0;
            // The suffix is tried only when no box with subpatchers has the full name, so a box
            // really named "v.1" wins over patcher 1 of "v".
            if (!found && split_index(part, &base, &k)) {
                for (int id : patchers[p].boxes)
                    if (boxes[id].name == base && k < static_cast<long>(boxes[id].subpatchers.size()))
                        next.push_back(boxes[id].subpatchers[k]);
            }
        }
        if (next.empty()) {
            std::string so_far;
            for (size_t j = 0; j <= i; ++j)
                so_far += (j ? ":" : "") + parts[j];
            *why = "no subpatcher '" + so_far + "'";
            return {};
        }
        current = std::move(next);
    }
    return current;
}

std::vector<int> PatchIndex::find_patchers(const std::string &path, std::string *why) const {
    if (patchers.empty()) {
        *why = "no patch";
        return {};
    }
    if (path == ".") return {0};
    std::vector<std::string> parts = split_path(path);
    for (const std::string &p : parts) {
        if (p.empty()) {
            *why = "malformed path '" + path + "'";
            return {};
        }
    }
    std::vector<int> found = descend(parts, parts.size(), why);
    // Replaces the partial path reported by descend with the whole one.
    if (found.empty()) *why = "no patcher '" + path + "'";
    return found;
}

std::vector<int> PatchIndex::find_boxes(const std::string &path, std::string *why) const {
    std::vector<std::string> parts = split_path(path);
    for (const std::string &p : parts) {
        if (p.empty() || patchers.empty()) {
            *why = "malformed path '" + path + "'";
            return {};
        }
    }
    std::vector<int> found;
    for (int p : descend(parts, parts.size() - 1, why))
        for (int id : patchers[p].boxes)
            if (boxes[id].name == parts.back()) found.push_back(id);
    // A reason from descend is kept, so *why has to be empty on entry for this one to be written.
    if (found.empty() && why->empty()) *why = "no box '" + path + "'";
    return found;
}

std::string PatchIndex::describe(int id) const {
    const BoxEntry &b = boxes[id];
    if (!b.path.empty()) return b.path;
    return "(" + orn::box_text(b.box) + ")";
}

} // namespace orn::cli
