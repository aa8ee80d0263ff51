// Reading a patch file: the text is parsed as JSON and its whole shape is
// checked into a plan before anything is made.
#include "patchfile/patchfile.hpp"

#include <limits>
#include <regex>
#include <unordered_map>
#include <unordered_set>

namespace orn::rt {
namespace {

const Json *member(const Json &obj, const char *key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string optional_string(const Json &obj, const char *key, const std::string &where) {
    const Json *v = member(obj, key);
    if (!v) return {};
    if (!v->is_string()) throw PatchError(pointer_join(where, key), "expected a string");
    return v->get<std::string>();
}

long long integer(const Json &obj, const char *key, const std::string &where, long long min) {
    const Json *v = member(obj, key);
    std::string at = pointer_join(where, key);
    if (!v) throw PatchError(where, std::string("missing \"") + key + "\"");
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<long>::max()))
        throw PatchError(at, "integer out of range");
    if (!v->is_number_integer()) throw PatchError(at, "expected an integer");
    long long n = v->get<long long>();
    if (n < min || n > std::numeric_limits<long>::max()) throw PatchError(at, "integer out of range");
    return n;
}

const Json &array_member(const Json &obj, const char *key, const std::string &where) {
    static const Json empty = Json::array();
    const Json *v = member(obj, key);
    if (!v) return empty;
    if (!v->is_array()) throw PatchError(pointer_join(where, key), "expected an array");
    return *v;
}

PatcherPlan read_patcher(const Json &j, const std::string &where, int depth);

StatePlan read_state(const Json &j, const std::string &where, const PatcherPlan &content, int depth);

// The states of a box's further voices ("voices"), each read against the content.
std::vector<StatePlan> read_voices(const Json &j, const std::string &where, const PatcherPlan *content,
                                   int depth) {
    if (!content) throw PatchError(where, "\"voices\" without a \"patcher\"");
    if (!j.is_array()) throw PatchError(where, "expected an array");
    std::vector<StatePlan> out;
    for (size_t i = 0; i < j.size(); ++i)
        out.push_back(read_state(j[i], pointer_join(where, i), *content, depth + 1));
    return out;
}

// The saved state of one voice: its boxes by the ids of the content's boxes.
StatePlan read_state(const Json &j, const std::string &where, const PatcherPlan &content, int depth) {
    if (!j.is_object()) throw PatchError(where, "expected a voice");
    if (depth > kMaxPatcherDepth) throw PatchError(where, "patchers nested too deeply");
    StatePlan state;
    state.boxes.resize(content.boxes.size());
    std::string boxes_at = pointer_join(where, "boxes");
    const Json &boxes = array_member(j, "boxes", where);
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::string at = pointer_join(boxes_at, i);
        if (!boxes[i].is_object()) throw PatchError(at, "expected a box");
        long long id = integer(boxes[i], "id", at, std::numeric_limits<long long>::min());
        auto it = content.ids.find(id);
        if (it == content.ids.end()) throw PatchError(pointer_join(at, "id"), "no box with id " + std::to_string(id));
        auto &slot = state.boxes[it->second];
        if (slot) throw PatchError(pointer_join(at, "id"), "box id " + std::to_string(id) + " is used twice");
        slot = std::make_unique<BoxStatePlan>();
        if (const Json *data = member(boxes[i], "data")) {
            slot->has_data = true;
            slot->data = read_entries(*data, pointer_join(at, "data"), true);
        }
        if (const Json *attrs = member(boxes[i], "attributes"))
            slot->attributes = read_entries(*attrs, pointer_join(at, "attributes"), false);
        const PatcherPlan *inner = content.boxes[it->second].content.get();
        if (const Json *first = member(boxes[i], "patcher")) {
            std::string first_at = pointer_join(at, "patcher");
            if (!inner) throw PatchError(first_at, "this box holds no patcher");
            slot->first = std::make_unique<StatePlan>(read_state(*first, first_at, *inner, depth + 1));
        }
        if (const Json *others = member(boxes[i], "voices"))
            slot->others = read_voices(*others, pointer_join(at, "voices"), inner, depth);
    }
    return state;
}

BoxPlan read_box(const Json &j, const std::string &where, int depth) {
    if (!j.is_object()) throw PatchError(where, "expected a box");
    BoxPlan box;
    box.where = where;
    const Json *text = member(j, "text");
    if (!text) throw PatchError(where, "missing \"text\"");
    if (!text->is_string()) throw PatchError(pointer_join(where, "text"), "expected a string");
    box.text = text->get<std::string>();
    std::vector<orn_atom> atoms;
    orn::TextFault fault;
    if (!orn::text_atoms(box.text, orn::TextForm::Box, &atoms, &fault))
        throw PatchError(pointer_join(where, "text"), fault.why);
    orn_class *c = nullptr;
    if (!atoms.empty() && atoms[0].a_type == ORN_ATOM_SYM)
        c = class_getifloaded(common_symbols_gettable()->s_box, atoms[0].a_w.w_sym);
    if (!c) throw PatchError(pointer_join(where, "text"), "no such object \"" + box.text + "\"");
    box.varname = optional_string(j, "varname", where);
    if (const Json *data = member(j, "data")) {
        box.has_data = true;
        box.data = read_entries(*data, pointer_join(where, "data"), true);
    }
    if (const Json *attrs = member(j, "attributes"))
        box.attributes = read_entries(*attrs, pointer_join(where, "attributes"), false);
    if (const Json *content = member(j, "patcher")) {
        std::string at = pointer_join(where, "patcher");
        if (!is_host_class(c))
            throw PatchError(at,
                             "a \"" + std::string(atoms[0].a_w.w_sym->s_name) + "\" box holds no patcher");
        box.content = std::make_unique<PatcherPlan>(read_patcher(*content, at, depth + 1));
    }
    if (const Json *voices = member(j, "voices"))
        box.voices = read_voices(*voices, pointer_join(where, "voices"), box.content.get(), depth);
    return box;
}

CordPlan read_cord(const Json &j, const std::string &where,
                   const std::unordered_map<long long, size_t> &ids) {
    if (!j.is_object()) throw PatchError(where, "expected a cord");
    CordPlan cord;
    cord.where = where;
    for (const char *end : {"source", "destination"}) {
        long long id = integer(j, end, where, std::numeric_limits<long long>::min());
        auto it = ids.find(id);
        if (it == ids.end())
            throw PatchError(pointer_join(where, end), "no box with id " + std::to_string(id));
        (end[0] == 's' ? cord.src : cord.dst) = it->second;
    }
    cord.outlet = long(integer(j, "outlet", where, 0));
    cord.inlet = long(integer(j, "inlet", where, 0));
    return cord;
}

PatcherPlan read_patcher(const Json &j, const std::string &where, int depth) {
    if (!j.is_object()) throw PatchError(where, "expected a patcher");
    if (depth > kMaxPatcherDepth) throw PatchError(where, "patchers nested too deeply");
    PatcherPlan plan;
    plan.name = optional_string(j, "name", where);
    plan.title = optional_string(j, "title", where);
    std::unordered_map<long long, size_t> &ids = plan.ids;
    std::unordered_set<std::string> varnames;
    std::string boxes_at = pointer_join(where, "boxes");
    const Json &boxes = array_member(j, "boxes", where);
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::string at = pointer_join(boxes_at, i);
        if (boxes[i].is_object() && !member(boxes[i], "id")) throw PatchError(at, "missing \"id\"");
        BoxPlan box = read_box(boxes[i], at, depth);
        long long id = integer(boxes[i], "id", at, std::numeric_limits<long long>::min());
        if (!ids.emplace(id, i).second)
            throw PatchError(pointer_join(at, "id"), "box id " + std::to_string(id) + " is used twice");
        if (!box.varname.empty() && !varnames.insert(box.varname).second)
            throw PatchError(pointer_join(at, "varname"),
                             "scripting name \"" + box.varname + "\" is used twice");
        plan.boxes.push_back(std::move(box));
    }
    std::string cords_at = pointer_join(where, "cords");
    const Json &cords = array_member(j, "cords", where);
    for (size_t i = 0; i < cords.size(); ++i)
        plan.cords.push_back(read_cord(cords[i], pointer_join(cords_at, i), ids));
    return plan;
}

// "line L, column C: reason" out of the parser's message.
PatchError parse_failure(const nlohmann::json::parse_error &e) {
    static const std::regex at_line(R"(parse error at line (\d+), column (\d+): (.*)$)");
    std::cmatch m;
    std::string what = e.what();
    if (std::regex_search(what.c_str(), m, at_line))
        return PatchError(m[1].str() + ":" + m[2].str(), m[3].str());
    return PatchError("byte " + std::to_string(e.byte), what);
}

} // namespace

PatcherPlan read_patch(const std::string &text) {
    Json j;
    try {
        j = parse_json(text);
    } catch (const nlohmann::json::parse_error &e) {
        throw parse_failure(e);
    }
    if (!j.is_object()) throw PatchError("", "expected a patch file object");
    const Json *format = member(j, "format");
    if (!format || *format != "orn-patch")
        throw PatchError("/format", "not an orn patch file (expected \"orn-patch\")");
    const Json *version = member(j, "version");
    if (!version || !version->is_number_integer() || *version != 1)
        throw PatchError("/version", "unsupported version (expected 1)");
    const Json *patcher = member(j, "patcher");
    if (!patcher) throw PatchError("", "missing \"patcher\"");
    return read_patcher(*patcher, "/patcher", 0);
}

} // namespace orn::rt
