// Reading a patch file: the text is parsed as JSON and its whole shape is
// checked into a plan before anything is made.
//
// The parser's events build the document, except for the boxes of the
// patchers: each box is read into the plan as soon as its JSON is complete
// (the boxes of its own patcher read before it) and its JSON dropped, so that
// a large file is never held whole as a document beside its plan.
#include "patchfile/patchfile.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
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

struct StreamedBoxes;
PatcherPlan read_patcher(const Json &j, const std::string &where, int depth, StreamedBoxes *streamed);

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

// content: the boxes of its "patcher" as the parser delivered them, if it has one.
BoxPlan read_box(const Json &j, const std::string &where, int depth, StreamedBoxes *content) {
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
    if (!c) throw PatchError(pointer_join(where, "text"), "no such object \"" + excerpt(box.text) + "\"");
    box.varname = optional_string(j, "varname", where);
    if (const Json *data = member(j, "data")) {
        box.has_data = true;
        box.data = read_entries(*data, pointer_join(where, "data"), true);
    }
    if (const Json *attrs = member(j, "attributes"))
        box.attributes = read_entries(*attrs, pointer_join(where, "attributes"), false);
    if (const Json *patcher = member(j, "patcher")) {
        std::string at = pointer_join(where, "patcher");
        if (!is_host_class(c))
            throw PatchError(at,
                             "a \"" + std::string(atoms[0].a_w.w_sym->s_name) + "\" box holds no patcher");
        box.content = std::make_unique<PatcherPlan>(read_patcher(*patcher, at, depth + 1, content));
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

// The boxes of one patcher, read one after the other into its plan.
class BoxesReader {
  public:
    BoxesReader(PatcherPlan &plan, const std::string &where, int depth)
        : plan_(plan), boxes_at_(pointer_join(where, "boxes")), depth_(depth) {}

    void add(const Json &j, StreamedBoxes *content = nullptr) {
        size_t i = plan_.boxes.size();
        std::string at = pointer_join(boxes_at_, i);
        if (j.is_object() && !member(j, "id")) throw PatchError(at, "missing \"id\"");
        BoxPlan box = read_box(j, at, depth_, content);
        long long id = integer(j, "id", at, std::numeric_limits<long long>::min());
        if (!plan_.ids.emplace(id, i).second)
            throw PatchError(pointer_join(at, "id"), "box id " + std::to_string(id) + " is used twice");
        if (!box.varname.empty() && !varnames_.insert(box.varname).second)
            throw PatchError(pointer_join(at, "varname"),
                             "scripting name \"" + excerpt(box.varname) + "\" is used twice");
        plan_.boxes.push_back(std::move(box));
    }

  private:
    PatcherPlan &plan_;
    std::string boxes_at_;
    int depth_;
    std::unordered_set<std::string> varnames_;
};

// The boxes of a patcher as the parser delivered them: read while the file
// was parsed, up to the first fault, which is kept until the patcher is read.
struct StreamedBoxes {
    StreamedBoxes(std::string at, int level) : where(std::move(at)), depth(level) {}
    std::string where; // the patcher's JSON pointer
    int depth;
    bool active = false; // the patcher's "boxes" is an array, read here
    PatcherPlan plan;
    std::optional<PatchError> fault;
    std::optional<BoxesReader> reader;

    void restart(bool array) {
        reader.reset();
        plan = PatcherPlan{};
        fault.reset();
        active = array;
        if (array) reader.emplace(plan, where, depth);
    }
    void add(const Json &box, StreamedBoxes *content) {
        if (!active || fault) return;
        try {
            reader->add(box, content);
        } catch (const PatchError &e) {
            fault = e;
        }
    }
};

PatcherPlan read_patcher(const Json &j, const std::string &where, int depth, StreamedBoxes *streamed) {
    if (!j.is_object()) throw PatchError(where, "expected a patcher");
    if (depth > kMaxPatcherDepth) throw PatchError(where, "patchers nested too deeply");
    PatcherPlan plan;
    plan.name = optional_string(j, "name", where);
    plan.title = optional_string(j, "title", where);
    if (streamed && streamed->active) {
        if (streamed->fault) throw *streamed->fault;
        plan.boxes = std::move(streamed->plan.boxes);
        plan.ids = std::move(streamed->plan.ids);
    } else {
        BoxesReader boxes(plan, where, depth);
        for (const Json &box : array_member(j, "boxes", where)) boxes.add(box);
    }
    std::string cords_at = pointer_join(where, "cords");
    const Json &cords = array_member(j, "cords", where);
    for (size_t i = 0; i < cords.size(); ++i)
        plan.cords.push_back(read_cord(cords[i], pointer_join(cords_at, i), plan.ids));
    return plan;
}


// Builds the document from the parser's events as the library's own parse
// does (a key given twice keeps its last value), except that each box of a
// patcher is handed to that patcher's streamed boxes once complete and null
// kept in its place; refuses at its place a value that an atom could not keep
// exactly; keeps the parser's fault.
class DocumentBuilder {
  public:
    using exception = Json::exception;

    Json document;
    struct Fault {
        size_t byte = 0;
        std::string token, what;
    };
    std::optional<Fault> fault;
    // The streamed boxes of the top-level patcher, once the document is complete.
    std::unique_ptr<StreamedBoxes> top;

    bool null() { return value(Json()); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string &text) {
        if (const char *why = inexact_number(text)) throw PatchError(place_of_value(), why);
        return value(Json(v));
    }
    bool string(std::string &v) {
        if (const char *why = inexact_text(v)) throw PatchError(place_of_value(), why);
        return value(Json(std::move(v)));
    }
    bool binary(Json::binary_t &v) { return value(Json::binary(std::move(v))); }
    bool key(std::string &k) {
        if (const char *why = inexact_text(k)) throw PatchError(place_of(stack_.size()), why);
        key_ = std::move(k);
        return true;
    }
    bool start_object(size_t) { return open(Json::object()); }
    bool start_array(size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(size_t byte, const std::string &token, const exception &e) {
        fault = Fault{byte, token, e.what()};
        return false;
    }

  private:
    // Holder: the document or a box, whose "patcher" holds a patcher.
    // Patcher: such a patcher. Boxes: its "boxes".
    enum class Role { Other, Holder, Patcher, Boxes };
    struct Open {
        Json *value = nullptr;
        std::string key;   // where it stands in the container holding it: its key,
        size_t index = 0;  // or its index in an array
        Role role = Role::Other;
        std::string where;                       // Holder: its JSON pointer
        int depth = -1;                          // Holder: the depth of the patcher holding it
        StreamedBoxes *boxes = nullptr;          // Patcher, Boxes: the patcher's streamed boxes
        std::unique_ptr<StreamedBoxes> content;  // Holder: those of its "patcher"
    };

    // Puts a new value in place; frame tells what it is to the streaming.
    Json *place(Json v, Open *frame) {
        if (stack_.empty()) {
            document = std::move(v);
            if (document.is_object()) frame->role = Role::Holder;
            return &document;
        }
        Open &top = stack_.back();
        if (top.value->is_array()) {
            frame->index = top.value->size();
            top.value->push_back(std::move(v));
            if (top.role == Role::Boxes && top.value->back().is_object()) {
                frame->role = Role::Holder;
                frame->where = pointer_join(pointer_join(top.boxes->where, "boxes"), top.value->size() - 1);
                frame->depth = top.boxes->depth;
            }
            return &top.value->back();
        }
        if (top.role == Role::Holder && key_ == "patcher") {
            top.content.reset();
            // A patcher nested too deeply stays JSON: its reading refuses it first.
            if (v.is_object() && top.depth < kMaxPatcherDepth) {
                top.content = std::make_unique<StreamedBoxes>(pointer_join(top.where, "patcher"), top.depth + 1);
                frame->role = Role::Patcher;
                frame->boxes = top.content.get();
            }
        } else if (top.role == Role::Patcher && key_ == "boxes") {
            top.boxes->restart(v.is_array());
            if (v.is_array()) {
                frame->role = Role::Boxes;
                frame->boxes = top.boxes;
            }
        }
        frame->key = key_;
        Json &slot = (*top.value)[key_];
        slot = std::move(v);
        return &slot;
    }
    // The JSON pointer of the container open at stack level levels - 1, or of the document.
    std::string place_of(size_t levels) const {
        std::string out;
        for (size_t i = 1; i < levels && i < stack_.size(); ++i)
            out = stack_[i - 1].value->is_array() ? pointer_join(out, stack_[i].index)
                                                   : pointer_join(out, stack_[i].key);
        return out;
    }
    // The JSON pointer of the value the parser delivers now.
    std::string place_of_value() const {
        std::string out = place_of(stack_.size());
        if (stack_.empty()) return out;
        const Json &top = *stack_.back().value;
        return top.is_array() ? pointer_join(out, top.size()) : pointer_join(out, key_);
    }
    // A value is complete: a box is read into its patcher's plan and dropped.
    void completed(Json *v, StreamedBoxes *content) {
        if (stack_.empty() || stack_.back().role != Role::Boxes) return;
        stack_.back().boxes->add(*v, content);
        *v = Json();
    }
    bool value(Json v) {
        Open frame;
        completed(place(std::move(v), &frame), nullptr);
        return true;
    }
    bool open(Json v) {
        Open frame;
        frame.value = place(std::move(v), &frame);
        stack_.push_back(std::move(frame));
        return true;
    }
    bool close() {
        Open frame = std::move(stack_.back());
        stack_.pop_back();
        completed(frame.value, frame.content.get());
        if (stack_.empty()) top = std::move(frame.content);
        return true;
    }

    std::vector<Open> stack_;
    std::string key_;
};

// The parser's fault as "LINE:COLUMN" and its message without the library's
// prefix, quoting at most the end of the token it stopped in.
PatchError syntax_error(const std::string &text, const DocumentBuilder::Fault &f) {
    size_t end = std::min(f.byte, text.size());
    size_t line = 1 + size_t(std::count(text.begin(), text.begin() + long(end), '\n'));
    size_t newline = end ? text.rfind('\n', end - 1) : std::string::npos;
    size_t column = newline == std::string::npos ? f.byte : f.byte - newline - 1;
    std::string_view what = f.what;
    if (size_t id_end = what.find("] "); what.starts_with("[json.exception.") && id_end != what.npos)
        what.remove_prefix(id_end + 2);
    if (what.starts_with("parse error"))
        if (size_t colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
    std::string message(what);
    std::string quoted = "'" + f.token + "'";
    if (size_t at = message.find(quoted); at != std::string::npos && f.token.size() > kExcerptBytes)
        message.replace(at, quoted.size(), "'" + excerpt(f.token, kExcerptBytes, true) + "'");
    return PatchError(std::to_string(line) + ":" + std::to_string(column), message);
}

} // namespace

PatcherPlan read_patch(const std::string &text) {
    DocumentBuilder builder;
    Json::sax_parse(text, &builder);
    if (builder.fault) throw syntax_error(text, *builder.fault);
    const Json &j = builder.document;
    if (!j.is_object()) throw PatchError("", "expected a patch file object");
    const Json *format = member(j, "format");
    if (!format || *format != "orn-patch")
        throw PatchError("/format", "not an orn patch file (expected \"orn-patch\")");
    const Json *version = member(j, "version");
    if (!version || !version->is_number_integer() || *version != 1)
        throw PatchError("/version", "unsupported version (expected 1)");
    const Json *patcher = member(j, "patcher");
    if (!patcher) throw PatchError("", "missing \"patcher\"");
    return read_patcher(*patcher, "/patcher", 0, builder.top.get());
}

std::string excerpt(std::string_view text, size_t max, bool keep_end) {
    auto continuation = [&](size_t i) { return i < text.size() && (text[i] & 0xC0) == 0x80; };
    bool cut = text.size() > max;
    if (cut && keep_end) {
        size_t start = text.size() - max;
        while (continuation(start)) ++start;
        text.remove_prefix(start);
    } else if (cut) {
        size_t end = max;
        while (end > 0 && continuation(end)) --end;
        text = text.substr(0, end);
    }
    // The length of the UTF-8 character at i; 0 when the bytes there are none.
    auto character = [&](size_t i) -> size_t {
        auto c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : (c & 0xF0) == 0xE0 ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return 0;
        for (size_t k = 1; k < n; ++k)
            if (!continuation(i + k)) return 0;
        return n;
    };
    std::string out = cut && keep_end ? "..." : "";
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t n = character(i);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (n == 0 || c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out.append(text.substr(i, n));
        }
        i += n ? n : 1;
    }
    if (cut && !keep_end) out += "...";
    return out;
}

} // namespace orn::rt
