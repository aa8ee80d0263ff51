// vexilstorage: the messages that manage the presets.
//
//   presets            one console line per preset: its number, its name, how many clients it holds
//   delete N           removes preset N
//   copy N M           preset M becomes a copy of preset N's values
//   name N [NAME]      names preset N (no NAME: takes its name away)
//   clear              removes every preset
//   diff N M           one console line per client whose values in N and M differ
//   write FILE         writes the presets to a JSON file
//   read FILE [merge]  replaces the presets by a file's (merge: adds them, a
//                      preset of the file replacing the one of its number)
//
// N names a preset by its number or its name. A file is read and checked
// whole before anything changes; a file that does not fit gives one error
// naming the file and the place in it. A change to the presets marks the
// patch changed. docs/host-patchers.md tells the file's form.
#include "classes/vexilstorage.hpp"

#include "core/core.hpp"
#include "patchers/patchers.hpp"
#include "patchfile/patchfile.hpp"

#include <orn/runtime.h>

#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orn::rt::storage {

namespace {

constexpr const char *kFormat = "orn-presets";
constexpr int kVersion = 1;

orn_symbol *g_merge = nullptr;

bool is_number(const orn_atom &a) { return a.a_type == ORN_ATOM_LONG || a.a_type == ORN_ATOM_FLOAT; }

std::string value_text(const std::vector<orn_atom> &v) { return atoms_text(long(v.size()), v.data()); }

// A preset's name as a word of a console line.
std::string name_word(orn_symbol *name) { return symbol_word(name->s_name); }

// The number of the preset of this name; none: Presets::end().
Presets::const_iterator named(const Presets &presets, orn_symbol *name) {
    for (auto it = presets.begin(); it != presets.end(); ++it)
        if (it->second->name() == name) return it;
    return presets.end();
}

// A preset holding copies of the values of another, without its name.
PresetPtr copy_of(const Preset &p) {
    auto out = std::make_shared<Preset>();
    for (const Entry &e : p.entries())
        out->add(e.client, copy_objects(long(e.value.size()), e.value.data()));
    return out;
}

// Whether the message has count atoms; a console error with its usage when not.
bool takes(const Shelf &shelf, orn_symbol *s, long argc, long min, long max, const char *usage) {
    if (argc >= min && argc <= max) return true;
    object_error(shelf.object, "%s: expects %s", s->s_name, usage);
    return false;
}

// The file name of a message's atom: a symbol, at a time when a message may name one.
bool file_name(const Shelf &shelf, orn_symbol *s, const orn_atom &a, std::string *file) {
    if (!message_files_allowed()) {
        object_error(shelf.object, "%s: refused: no file is written or read by a message now", s->s_name);
        return false;
    }
    if (a.a_type != ORN_ATOM_SYM || !a.a_w.w_sym->s_name[0]) {
        object_error(shelf.object, "%s: expects a file name", s->s_name);
        return false;
    }
    *file = a.a_w.w_sym->s_name;
    return true;
}

// ---- the file ---------------------------------------------------------------------

// The presets as a document: the format, the version, and the presets by number.
Json document_of(const Shelf &shelf) {
    Json presets = Json::array();
    for (const auto &[number, preset] : shelf.presets) {
        Json one = Json::object();
        one["number"] = number;
        if (orn_symbol *name = preset->name()) one["name"] = name->s_name;
        Json values = Json::object();
        for (const Entry &e : preset->entries())
            values[entry_path(shelf, e.client)->s_name] =
                write_atoms(long(e.value.size()), e.value.data(), true);
        one["values"] = std::move(values);
        presets.push_back(std::move(one));
    }
    Json doc = Json::object();
    doc["format"] = kFormat;
    doc["version"] = kVersion;
    doc["presets"] = std::move(presets);
    return doc;
}

// A preset as read from a file, before anything is made for it.
struct PresetPlan {
    long number = 0;
    std::string name;  // empty: none
    std::string where; // its JSON pointer
    std::vector<std::pair<std::string, std::vector<AtomPlan>>> values;
};

long preset_number_at(const Json &v, const std::string &at) {
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<long>::max()))
        throw PatchError(at, "integer out of range");
    if (!v.is_number_integer()) throw PatchError(at, "expected an integer");
    return v.get<long>();
}

PresetPlan read_preset_entry(const Json &j, const std::string &where) {
    if (!j.is_object()) throw PatchError(where, "expected a preset (an object)");
    PresetPlan plan;
    plan.where = where;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "number" && it.key() != "name" && it.key() != "values")
            throw PatchError(pointer_join(where, it.key()),
                             "unknown key (a preset has \"number\", \"name\" and \"values\")");
    auto number = j.find("number");
    if (number == j.end()) throw PatchError(where, "missing \"number\"");
    plan.number = preset_number_at(*number, pointer_join(where, "number"));
    if (auto name = j.find("name"); name != j.end()) {
        if (!name->is_string()) throw PatchError(pointer_join(where, "name"), "expected a string");
        plan.name = name->get<std::string>();
    }
    auto values = j.find("values");
    if (values == j.end()) throw PatchError(where, "missing \"values\"");
    std::string values_at = pointer_join(where, "values");
    if (!values->is_object()) throw PatchError(values_at, "expected an object");
    for (auto it = values->begin(); it != values->end(); ++it) {
        std::string at = pointer_join(values_at, it.key());
        if (it.key().empty()) throw PatchError(at, "a client path is not empty");
        std::vector<AtomPlan> atoms = read_atoms(it.value(), at, true);
        if (atoms.empty()) throw PatchError(at, "expected at least one atom");
        plan.values.emplace_back(it.key(), std::move(atoms));
    }
    return plan;
}

// The presets of a document, checked whole; throws PatchError at the first
// fault. merging: a name may not be one that a preset kept beside them has.
std::vector<PresetPlan> read_document(const Json &j, const Presets &kept, bool merging) {
    if (!j.is_object()) throw PatchError("", "expected a presets file object");
    auto format = j.find("format");
    if (format == j.end() || *format != kFormat)
        throw PatchError("/format", std::string("not an orn presets file (expected \"") + kFormat + "\")");
    auto version = j.find("version");
    if (version == j.end() || !version->is_number_integer() || *version != kVersion)
        throw PatchError("/version", "unsupported version (expected " + std::to_string(kVersion) + ")");
    auto presets = j.find("presets");
    if (presets == j.end()) throw PatchError("", "missing \"presets\"");
    if (!presets->is_array()) throw PatchError("/presets", "expected an array");
    std::vector<PresetPlan> out;
    std::unordered_map<long, size_t> numbers;
    std::unordered_map<std::string, long> names;
    for (size_t i = 0; i < presets->size(); ++i) {
        PresetPlan p = read_preset_entry((*presets)[i], pointer_join("/presets", i));
        if (auto [at, fresh] = numbers.emplace(p.number, i); !fresh)
            throw PatchError(pointer_join(p.where, "number"), "preset " + std::to_string(p.number) +
                                                                  " is also /presets/" +
                                                                  std::to_string(at->second));
        if (!p.name.empty()) {
            if (const char *why = inexact_text(p.name)) throw PatchError(pointer_join(p.where, "name"), why);
            if (auto [at, fresh] = names.emplace(p.name, p.number); !fresh)
                throw PatchError(pointer_join(p.where, "name"), "the name \"" + excerpt(p.name) +
                                                                    "\" is also preset " +
                                                                    std::to_string(at->second) + "'s");
        }
        out.push_back(std::move(p));
    }
    if (merging)
        for (const PresetPlan &p : out) {
            if (p.name.empty()) continue;
            auto other = named(kept, gensym(p.name.c_str()));
            if (other != kept.end() && !numbers.count(other->first))
                throw PatchError(pointer_join(p.where, "name"), "the name \"" + excerpt(p.name) +
                                                                    "\" is preset " +
                                                                    std::to_string(other->first) + "'s");
        }
    return out;
}

// The client entry for each path of a file: the client the patch names so
// now, else the entry that kept only that path, else a new such entry,
// which the client that announces itself under the path takes over.
class ClientsByPath {
  public:
    explicit ClientsByPath(const Shelf &shelf) : shelf_(shelf) {
        shelf.clients.forget_gone();
        for (const Client &c : shelf.clients.entries())
            if (!c.lost()) by_path_.emplace(current_path(shelf.patcher, c), c.id);
    }
    uint64_t operator()(const std::string &path) {
        orn_symbol *s = gensym(path.c_str());
        auto it = by_path_.find(s);
        if (it != by_path_.end()) return it->second;
        return by_path_.emplace(s, shelf_.clients.for_path(s)).first->second;
    }

  private:
    const Shelf &shelf_;
    std::unordered_map<orn_symbol *, uint64_t> by_path_;
};

// ---- the messages -------------------------------------------------------------------

void list_presets(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *) {
    if (!takes(shelf, s, argc, 0, 0, "no arguments")) return;
    if (shelf.presets.empty()) object_post(shelf.object, "no presets");
    for (const auto &[number, preset] : shelf.presets) {
        size_t n = preset->entries().size();
        std::string name = preset->name() ? " " + name_word(preset->name()) : "";
        object_post(shelf.object, "%ld%s: %zu %s", number, name.c_str(), n, n == 1 ? "client" : "clients");
    }
}

void delete_preset(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    long n = 0;
    if (!takes(shelf, s, argc, 1, 1, "a preset") || !preset_ref(shelf, s, &argv[0], true, &n)) return;
    shelf.presets.erase(n);
    mark_changed(shelf.patcher);
}

void copy_preset(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    long from = 0, to = 0;
    if (!takes(shelf, s, argc, 2, 2, "a preset and the number of the preset to copy it to") ||
        !preset_ref(shelf, s, &argv[0], true, &from))
        return;
    if (!is_number(argv[1])) {
        object_error(shelf.object, "%s: expects the number of the preset to copy to", s->s_name);
        return;
    }
    to = long(atom_getlong(&argv[1]));
    if (from == to) return;
    PresetPtr copy = copy_of(*shelf.presets.at(from));
    // The preset copied onto keeps its name; names are not shared.
    if (auto old = shelf.presets.find(to); old != shelf.presets.end()) copy->set_name(old->second->name());
    shelf.presets[to] = std::move(copy);
    mark_changed(shelf.patcher);
}

void name_preset(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    long n = 0;
    if (!takes(shelf, s, argc, 1, 2, "a preset and a name") || !preset_ref(shelf, s, &argv[0], true, &n))
        return;
    orn_symbol *name = nullptr;
    if (argc == 2) {
        if (argv[1].a_type != ORN_ATOM_SYM) {
            object_error(shelf.object, "%s: a name is a symbol (quote a number to make it one)", s->s_name);
            return;
        }
        name = argv[1].a_w.w_sym->s_name[0] ? argv[1].a_w.w_sym : nullptr;
    }
    Preset &preset = *shelf.presets.at(n);
    if (name) {
        auto other = named(shelf.presets, name);
        if (other != shelf.presets.end() && other->first != n) {
            object_error(shelf.object, "%s: preset %ld is named %s already", s->s_name, other->first,
                         name_word(name).c_str());
            return;
        }
    }
    if (preset.name() == name) return;
    preset.set_name(name);
    mark_changed(shelf.patcher);
}

void clear_presets(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *) {
    if (!takes(shelf, s, argc, 0, 0, "no arguments") || shelf.presets.empty()) return;
    shelf.presets.clear();
    mark_changed(shelf.patcher);
}

void diff_presets(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    long first = 0, second = 0;
    if (!takes(shelf, s, argc, 2, 2, "two presets") || !preset_ref(shelf, s, &argv[0], true, &first) ||
        !preset_ref(shelf, s, &argv[1], true, &second))
        return;
    const Preset &a = *shelf.presets.at(first);
    const Preset &b = *shelf.presets.at(second);
    // Values are the same when they write the same: objects by their content.
    auto same = [](const std::vector<orn_atom> &l, const std::vector<orn_atom> &r) {
        return write_atoms(long(l.size()), l.data(), true).dump() ==
               write_atoms(long(r.size()), r.data(), true).dump();
    };
    std::vector<std::string> lines;
    std::unordered_set<uint64_t> seen;
    for (const Entry &e : a.entries()) {
        if (!seen.insert(e.client).second) continue;
        const std::vector<orn_atom> *other = b.find(e.client);
        if (other && same(e.value, *other)) continue;
        lines.push_back(std::string(entry_path(shelf, e.client)->s_name) + ": " + value_text(e.value) +
                        " -> " + (other ? value_text(*other) : "(none)"));
    }
    for (const Entry &e : b.entries())
        if (seen.insert(e.client).second)
            lines.push_back(std::string(entry_path(shelf, e.client)->s_name) + ": (none) -> " +
                            value_text(e.value));
    if (lines.empty()) object_post(shelf.object, "presets %ld and %ld hold the same values", first, second);
    for (const std::string &l : lines)
        object_post(shelf.object, "%s", l.c_str());
}

void write_presets(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    std::string file;
    if (!takes(shelf, s, argc, 1, 1, "a file name") || !file_name(shelf, s, argv[0], &file)) return;
    std::string text, why;
    try {
        text = json_text(document_of(shelf));
    } catch (const PatchError &e) {
        object_error(shelf.object, "%s: %s", s->s_name, error_line(file, e).c_str());
        return;
    }
    if (!write_file_whole(file, text, &why))
        object_error(shelf.object, "%s: %s: cannot save: %s", s->s_name, file.c_str(), why.c_str());
}

void read_presets(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    std::string file;
    if (!takes(shelf, s, argc, 1, 2, "a file name, and merge to keep the presets the file does not hold") ||
        !file_name(shelf, s, argv[0], &file))
        return;
    bool merging = argc == 2;
    if (merging && (argv[1].a_type != ORN_ATOM_SYM || argv[1].a_w.w_sym != g_merge)) {
        object_error(shelf.object,
                     "%s: expects a file name, and merge to keep the presets the file does not hold",
                     s->s_name);
        return;
    }
    std::vector<PresetPlan> plans;
    try {
        plans = read_document(read_json_file(file), shelf.presets, merging);
    } catch (const PatchError &e) {
        object_error(shelf.object, "%s: %s", s->s_name, error_line(file, e).c_str());
        return;
    } catch (const std::bad_alloc &) {
        object_error(shelf.object, "%s: %s: out of memory while reading the file", s->s_name, file.c_str());
        return;
    }
    ClientsByPath client_of(shelf);
    Presets read;
    for (const PresetPlan &p : plans) {
        auto preset = std::make_shared<Preset>();
        for (const auto &[path, atoms] : p.values)
            preset->add(client_of(path), make_atoms(atoms));
        if (!p.name.empty()) preset->set_name(gensym(p.name.c_str()));
        read[p.number] = std::move(preset);
    }
    if (merging) {
        for (auto &[number, preset] : read)
            shelf.presets[number] = std::move(preset);
    } else {
        shelf.presets.swap(read);
    }
    mark_changed(shelf.patcher);
}

// The messages, by selector.
struct Message {
    const char *name;
    void (*handle)(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv);
    orn_symbol *selector;
};
Message g_messages[] = {
    {"presets", list_presets, nullptr}, {"delete", delete_preset, nullptr}, {"copy", copy_preset, nullptr},
    {"name", name_preset, nullptr},     {"clear", clear_presets, nullptr},  {"diff", diff_presets, nullptr},
    {"write", write_presets, nullptr},  {"read", read_presets, nullptr},
};

} // namespace

void presets_init() {
    for (Message &m : g_messages)
        m.selector = gensym(m.name);
    g_merge = gensym("merge");
}

const char *preset_message_name(size_t i) { return i < std::size(g_messages) ? g_messages[i].name : nullptr; }

void preset_message(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv) {
    for (const Message &m : g_messages)
        if (m.selector == s) m.handle(shelf, s, argc, argv);
}

bool preset_ref(const Shelf &shelf, orn_symbol *s, const orn_atom *a, bool existing, long *n) {
    if (a->a_type == ORN_ATOM_SYM) {
        auto it = named(shelf.presets, a->a_w.w_sym);
        if (it == shelf.presets.end()) {
            object_error(shelf.object, "no preset named %s", name_word(a->a_w.w_sym).c_str());
            return false;
        }
        *n = it->first;
        return true;
    }
    if (!is_number(*a)) {
        object_error(shelf.object, "%s: expects a preset number or name", s->s_name);
        return false;
    }
    *n = long(atom_getlong(a));
    if (existing && !shelf.presets.count(*n)) {
        object_error(shelf.object, "no preset %ld", *n);
        return false;
    }
    return true;
}

orn_symbol *entry_path(const Shelf &shelf, uint64_t client) {
    const Client *c = shelf.clients.find(client);
    return c ? current_path(shelf.patcher, *c) : gensym("?");
}

void mark_changed(void *patcher) {
    if (!patcher) return;
    note_change(as_patcher(patcher), Change::PresetsEdited);
}

void hand_over(Presets &presets, uint64_t from, uint64_t to) {
    for (auto &[number, preset] : presets)
        if (preset->find(to))
            preset->forget(from);
        else
            preset->give(from, to);
}

bool take_back(const Shelf &shelf) {
    std::unordered_map<orn_symbol *, uint64_t> lost; // by path: the earliest entry
    std::unordered_set<uint64_t> holding;            // the entries the presets hold values of
    for (const auto &[number, preset] : shelf.presets)
        for (const Entry &e : preset->entries())
            holding.insert(e.client);
    for (const Client &c : shelf.clients.entries())
        if (c.lost() && holding.count(c.id)) lost.emplace(c.path, c.id);
    if (lost.empty()) return false;
    std::vector<std::pair<uint64_t, uint64_t>> handed;
    for (const Client &c : shelf.clients.entries()) {
        if (c.lost()) continue;
        auto it = lost.find(current_path(shelf.patcher, c));
        if (it == lost.end()) continue;
        handed.emplace_back(it->second, c.id);
        lost.erase(it);
    }
    for (const auto &[from, to] : handed)
        hand_over(shelf.presets, from, to);
    return !handed.empty();
}

void report_missing(const Shelf &shelf, const Preset &a, const Preset *b) {
    std::string paths;
    size_t count = 0;
    std::unordered_set<uint64_t> seen;
    auto look = [&](const Preset &p) {
        for (const Entry &e : p.entries()) {
            const Client *c = shelf.clients.find(e.client);
            if ((c && !c->lost()) || !seen.insert(e.client).second) continue;
            paths += (count++ ? ", " : "") + std::string(c ? c->path->s_name : "?");
        }
    };
    look(a);
    if (b) look(*b);
    if (count == 1)
        object_warn(shelf.object, "recall: missing client %s (its value is kept)", paths.c_str());
    else if (count > 1)
        object_warn(shelf.object, "recall: missing clients %s (their values are kept)", paths.c_str());
}

PresetsView presets_view(const Shelf &shelf) {
    PresetsView view;
    for (const auto &[number, preset] : shelf.presets) {
        PresetsView::One one{number, preset->name() ? preset->name()->s_name : "", {}};
        for (const Entry &e : preset->entries())
            one.values.emplace_back(entry_path(shelf, e.client)->s_name, value_text(e.value));
        view.presets.push_back(std::move(one));
    }
    try {
        view.document = json_text(document_of(shelf));
    } catch (const PatchError &) {
        // A text that is not valid UTF-8: there is no document to give.
    }
    return view;
}

} // namespace orn::rt::storage
