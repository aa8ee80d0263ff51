/*
 * Builds a patch snapshot and asks each box's object for its presets, keeping the boxes whose
 * object answers as storage. The results are gathered first and then printed in snapshot order,
 * either as one JSON array or as a text table per box. The JSON comes from the document text each
 * storage gives, while the table is built from the parsed preset values. Both forms name a box
 * through the snapshot's describe.
 */
#include "presets.hpp"

#include "patch_index.hpp"

#include <nlohmann/json.hpp>
#include <orn/runtime.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orn::cli {

namespace {

struct Storage {
    std::string box;
    orn::StoragePresets presets;
};

// A text as a cell shows it: as it is, or quoted with escapes when it holds
// a character that a line cannot show.
std::string shown(const std::string &text) { return orn::has_controls(text) ? orn::symbol_word(text) : text; }

// How many columns a text takes: its characters (UTF-8 continuation bytes take none).
size_t width(const std::string &text) {
    // A continuation byte has 10 as its top two bits, so the mask leaves 0x80 for it; "é" is two
    // bytes and counts as one.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void print_table(const Storage &s, std::ostream &out) {
    out << s.box << '\n';
    if (s.presets.presets.empty()) {
        out << "  no presets\n";
        return;
    }
    // Rows: the client paths in the order the presets first hold them.
    std::vector<std::string> paths;
    // Client path to its place in paths; emplace fails for a path already seen, so a path gets one
    // row.
    std::unordered_map<std::string, size_t> row_of;
    for (const auto &p : s.presets.presets)
        for (const auto &[path, value] : p.values)
            if (row_of.emplace(path, paths.size()).second) paths.push_back(path);
    // Row 0 is the header, so the client at place r sits in row r + 1.
    std::vector<std::vector<std::string>> table(paths.size() + 1);
    table[0].push_back("client");
    for (size_t r = 0; r < paths.size(); ++r)
        table[r + 1].push_back(shown(paths[r]));
    for (const auto &p : s.presets.presets) {
        table[0].push_back(std::to_string(p.number) + (p.name.empty() ? "" : " " + orn::symbol_word(p.name)));
        // Each preset first adds "-" to all client rows, then overwrites the cells it has values
        // for. This keeps the rows equally long: with 1 {a} and 2 {a, b}, row b reads "-", then
        // its value.
        for (size_t r = 1; r < table.size(); ++r)
            table[r].push_back("-");
        for (const auto &[path, value] : p.values)
            table[row_of.at(path) + 1].back() = value;
    }
    std::vector<size_t> widths(table[0].size(), 0);
    for (const auto &row : table)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], width(row[c]));
    for (const auto &row : table) {
        out << "  ";
        // Padding goes by character width plus two blanks, and the last column gets none, so no
        // line ends in padding.
        for (size_t c = 0; c < row.size(); ++c) {
            out << row[c];
            if (c + 1 < row.size()) out << std::string(widths[c] - width(row[c]) + 2, ' ');
        }
        out << '\n';
    }
}

} // namespace

void print_presets(void *top, std::ostream &out, bool json) {
    PatchIndex ix(top);
    std::vector<Storage> found;
    for (size_t id = 0; id < ix.boxes.size(); ++id) {
        Storage s;
        if (!ix.boxes[id].object || !orn::storage_presets(ix.boxes[id].object, &s.presets)) continue;
        s.box = ix.describe(static_cast<int>(id));
        found.push_back(std::move(s));
    }
    if (json) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const Storage &s : found) {
            nlohmann::ordered_json one = nlohmann::ordered_json::object();
            one["box"] = s.box;
            // A storage without a document still gets an empty array, as parsing empty text would
            // throw.
            one["presets"] = s.presets.document.empty()
                                 ? nlohmann::ordered_json::array()
                                 : nlohmann::ordered_json::parse(s.presets.document)["presets"];
            all.push_back(std::move(one));
        }
        out << orn::json_layout(all.dump());
        return;
    }
    if (found.empty()) out << "no storage objects\n";
    for (const Storage &s : found)
        print_table(s, out);
}

} // namespace orn::cli
