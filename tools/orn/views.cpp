#include "views.hpp"

#include "atom_text.hpp"
#include "patch_index.hpp"

#include <orn/runtime.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orn::cli {

namespace {

std::string sym_text(orn_symbol *s) { return s && s->s_name ? s->s_name : ""; }

bool is_vexil(void *obj) { return obj && object_classname_compare(obj, gensym("vexil")); }

} // namespace

// The name of a patcher on a vexil's path, as storage objects receive it: the
// holding box's scripting name (else the patcher's own name, else the host's
// name for an untitled patcher); for a hosted patcher (a voice) the hosting
// box's name, followed by ".index" for every voice but the first; "<<top>>"
// for the top. "?" stands for a hosting box that has no name yet.
std::string namespace_name(const PatchIndex &ix, int p) {
    const PatcherEntry &e = ix.patchers[p];
    if (e.holder < 0) return "<<top>>";
    const BoxEntry &h = ix.boxes[e.holder];
    void *holder = jpatcher_get_box(e.patcher);
    if (holder && jbox_get_patcher(holder)) {
        std::string n = sym_text(jbox_get_varname(holder));
        if (n.empty()) n = sym_text(jpatcher_get_name(e.patcher));
        if (n.empty()) n = sym_text(common_symbols_gettable()->s_untitled);
        return n;
    }
    long index = e.index;
    if (h.object && zgetfn(h.object, gensym("getindex"))) {
        void *arg = e.patcher;
        index = static_cast<long>(
            reinterpret_cast<intptr_t>(object_method_imp(h.object, gensym("getindex"), 1, &arg)));
    }
    std::string base = h.name.empty() ? "?" : h.name;
    return index ? base + "." + std::to_string(index) : base;
}

namespace {

// What a vexil is bound to, as the host sees it: the boxes it is attached to
// besides its own, and the attribute that its path names there.
struct Binding {
    std::string bindto;
    std::vector<int> targets; // box indices
    std::string attribute;
};

Binding binding_of(const PatchIndex &ix, int id) {
    Binding b;
    const BoxEntry &own = ix.boxes[id];
    b.bindto = sym_text(object_attr_getsym(own.object, gensym("bindto")));
    for (void *server : orn::object_servers(own.object)) {
        if (server == own.box) continue;
        for (size_t k = 0; k < ix.boxes.size(); ++k)
            if (ix.boxes[k].box == server) b.targets.push_back(static_cast<int>(k));
    }
    if (!b.bindto.empty() && !b.targets.empty()) {
        orn_symbol *attr = nullptr;
        void *found = jpatcher_resolvebox(ix.patchers[own.patcher].patcher, gensym(b.bindto.c_str()), &attr);
        if (found == ix.boxes[b.targets[0]].box && attr) b.attribute = sym_text(attr);
        // A vexil's attribute named like it is its value, and binds as such.
        void *target = found ? jbox_get_object(found) : nullptr;
        if (attr && target && object_classname_compare(target, gensym("vexil")) &&
            object_attr_getsym(target, gensym("name")) == attr)
            b.attribute.clear();
    }
    return b;
}

std::string value_of(void *obj) {
    long argc = 0;
    orn_atom *argv = nullptr;
    orn_err err = object_getvalueof(obj, &argc, &argv);
    std::string v = err == ORN_ERR_NONE ? format_atoms(argc, argv) : "(no value)";
    sysmem_freeptr(argv);
    return v;
}

// A name as the tree shows it: as it is, or quoted with escapes when it holds
// a character that a line cannot show, so that each entry stays on its line.
std::string shown(const std::string &name) { return orn::has_controls(name) ? orn::symbol_word(name) : name; }

bool has_vexil(const PatchIndex &ix, int p) {
    for (int id : ix.patchers[p].boxes) {
        if (is_vexil(ix.boxes[id].object)) return true;
        for (int sub : ix.boxes[id].subpatchers)
            if (has_vexil(ix, sub)) return true;
    }
    return false;
}

void tree_patcher(const PatchIndex &ix, int p, const std::vector<std::string> &path, int depth,
                  std::ostream &out) {
    std::string pad(2 * depth, ' ');
    out << pad << shown(namespace_name(ix, p)) << '\n';
    for (int id : ix.patchers[p].boxes) {
        const BoxEntry &b = ix.boxes[id];
        if (is_vexil(b.object)) {
            std::string name = shown(sym_text(object_attr_getsym(b.object, gensym("name"))));
            out << pad << "  vexil " << name << " = " << value_of(b.object);
            if (object_attr_getlong(b.object, gensym("invisible"))) out << " (invisible)";
            out << '\n';
            out << pad << "    path   " << name;
            for (const std::string &n : path)
                out << ' ' << shown(n);
            out << '\n';
            Binding bind = binding_of(ix, id);
            if (bind.bindto.empty() && bind.targets.empty()) continue;
            out << pad << "    bindto " << (bind.bindto.empty() ? "(none)" : shown(bind.bindto)) << " -> ";
            if (bind.targets.empty()) out << "(not bound)";
            for (size_t k = 0; k < bind.targets.size(); ++k)
                out << (k ? ", " : "") << shown(ix.describe(bind.targets[k]));
            if (!bind.targets.empty())
                out << (bind.attribute.empty() ? " (value)" : " (attribute " + shown(bind.attribute) + ")");
            out << '\n';
        }
        for (int sub : b.subpatchers) {
            if (!has_vexil(ix, sub)) continue;
            std::vector<std::string> inner{namespace_name(ix, sub)};
            inner.insert(inner.end(), path.begin(), path.end());
            tree_patcher(ix, sub, inner, depth + 1, out);
        }
    }
}

// A text as a DOT string.
std::string dot_string(const std::string &t) {
    std::string s = "\"";
    for (char c : t) {
        if (c == '"' || c == '\\') s += '\\';
        if (c == '\n')
            s += "\\n";
        else
            s += c;
    }
    return s + "\"";
}

// The boxes of a cluster stand in rows of this many at most, so that a
// patcher of many boxes without cords reads down a page, not along one row.
size_t row_width(size_t boxes) {
    size_t w = 3;
    while (w * w < boxes)
        ++w;
    return w;
}

// The node that stands for patcher p when an edge ties its cluster to the
// box that holds or hosts it: its first box, or a note of its own when it
// has none.
std::string anchor(const PatchIndex &ix, int p) {
    const std::vector<int> &boxes = ix.patchers[p].boxes;
    return boxes.empty() ? "p" + std::to_string(p) : "b" + std::to_string(boxes.front());
}

void dot_patcher(const PatchIndex &ix, int p, int depth, std::ostream &out) {
    std::string pad(2 * depth, ' ');
    const std::vector<int> &boxes = ix.patchers[p].boxes;
    out << pad << "subgraph cluster_p" << p << " {\n";
    out << pad << "  label=" << dot_string(namespace_name(ix, p)) << ";\n";
    if (boxes.empty()) out << pad << "  p" << p << " [label=\"(empty)\", shape=plaintext];\n";
    for (int id : boxes) {
        const BoxEntry &b = ix.boxes[id];
        std::string label = orn::box_text(b.box);
        if (!b.name.empty()) label = b.name + "\n" + label;
        out << pad << "  b" << id << " [label=" << dot_string(label);
        if (is_vexil(b.object))
            out << ", style=rounded";
        else if (b.object && object_classname_compare(b.object, gensym("vexilstorage")))
            out << ", shape=box3d";
        out << "];\n";
    }
    // Rows: each box stands above the one a row width further on.
    size_t width = row_width(boxes.size());
    for (size_t k = 0; k + width < boxes.size(); ++k)
        out << pad << "  b" << boxes[k] << " -> b" << boxes[k + width] << " [style=invis];\n";
    for (int id : boxes)
        for (int sub : ix.boxes[id].subpatchers)
            dot_patcher(ix, sub, depth + 1, out);
    out << pad << "}\n";
}

int box_id(const PatchIndex &ix, void *box) {
    for (size_t k = 0; k < ix.boxes.size(); ++k)
        if (ix.boxes[k].box == box) return static_cast<int>(k);
    return -1;
}

std::string binding_label(const Binding &bind) {
    return bind.attribute.empty() ? "bindto" : "bindto @" + bind.attribute;
}

} // namespace

void print_tree(void *top, std::ostream &out) {
    PatchIndex ix(top);
    if (ix.patchers.empty()) return;
    tree_patcher(ix, 0, {"<<top>>"}, 0, out);
}

void print_dot(void *top, std::ostream &out, const DotOptions &options) {
    PatchIndex ix(top);
    out << "digraph patch {\n";
    out << "  graph [fontname=\"Helvetica\", fontsize=10, compound=true, newrank=true];\n";
    out << "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n";
    out << "  edge [fontname=\"Helvetica\", fontsize=8];\n";
    if (!ix.patchers.empty()) dot_patcher(ix, 0, 1, out);

    // The bindings, by instance; one whose target is also the end of a cord
    // from the instance is drawn as that cord, so the two are one edge.
    std::vector<Binding> bindings(ix.boxes.size());
    for (size_t id = 0; id < ix.boxes.size(); ++id)
        if (is_vexil(ix.boxes[id].object)) bindings[id] = binding_of(ix, static_cast<int>(id));
    auto bound = [&](int from, int to) {
        const std::vector<int> &t = bindings[from].targets;
        return std::find(t.begin(), t.end(), to) != t.end();
    };
    std::vector<std::pair<int, int>> by_cord;
    for (const PatcherEntry &p : ix.patchers) {
        for (const orn::Cord &c : orn::patcher_cords(p.patcher)) {
            int from = box_id(ix, c.src_box), to = box_id(ix, c.dst_box);
            if (from < 0 || to < 0) continue;
            out << "  b" << from << " -> b" << to << " [taillabel=\"" << c.outlet << "\", headlabel=\""
                << c.inlet << "\"";
            if (bound(from, to)) {
                bool first = std::find(by_cord.begin(), by_cord.end(), std::pair(from, to)) == by_cord.end();
                if (first) {
                    out << ", color=\"#3060c0\", penwidth=1.5, label="
                        << dot_string(binding_label(bindings[from]) + " (cord)");
                    by_cord.emplace_back(from, to);
                }
            }
            out << "];\n";
        }
    }
    for (size_t id = 0; id < ix.boxes.size(); ++id) {
        for (int t : bindings[id].targets) {
            if (std::find(by_cord.begin(), by_cord.end(), std::pair(int(id), t)) != by_cord.end()) continue;
            out << "  b" << id << " -> b" << t
                << " [style=dashed, color=\"#3060c0\", label=" << dot_string(binding_label(bindings[id]))
                << "];\n";
        }
    }
    // Each subpatcher's cluster hangs below the box that holds or hosts it.
    for (size_t p = 1; p < ix.patchers.size(); ++p) {
        int holder = ix.patchers[p].holder;
        if (holder < 0) continue;
        out << "  b" << holder << " -> " << anchor(ix, static_cast<int>(p)) << " [lhead=cluster_p" << p
            << ", arrowhead=none, color=\"#a0a0a0\"];\n";
    }
    if (options.storage) {
        for (size_t id = 0; id < ix.boxes.size(); ++id) {
            for (void *client : orn::storage_clients(ix.boxes[id].object)) {
                const BoxEntry *b = ix.box_of(client);
                if (!b) continue;
                int to = box_id(ix, b->box);
                out << "  b" << id << " -> b" << to
                    << " [style=dotted, color=\"#a0a060\", arrowhead=empty, constraint=false];\n";
            }
        }
    }
    out << "}\n";
}

} // namespace orn::cli
