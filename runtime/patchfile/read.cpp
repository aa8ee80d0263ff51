// Reading a patch file: the text is parsed as JSON and its whole shape is
// checked into a plan before anything is made.
//
// The parser's events build the document, except for the boxes of the
// patchers: each box is read into the plan as soon as its JSON is complete
// (the boxes of its own patcher read before it) and its JSON dropped, and
// the atoms of its saved data and attributes are planned as they come, so
// that a large file is never held whole as a document beside its plan.
#include "patchfile/patchfile.hpp"

#include <algorithm>
#include <iterator>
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
struct StreamedEntries;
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
        if (it == content.ids.end())
            throw PatchError(pointer_join(at, "id"), "no box with id " + std::to_string(id));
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

// A box's "data" or "attributes" object, read into entries as the parser
// delivers it, so that a large saved value is never held as JSON: an atom
// written as a number, a string or null becomes its plan at once, one written
// as an object once its JSON is complete. A key given twice keeps its last
// value in its first place, as in a document. A fault is kept by entry
// until the box is read, which names the first in the entries' order.
struct StreamedEntries {
    StreamedEntries(std::string at, bool with_objects) : where(std::move(at)), objects(with_objects) {}
    std::string where;
    bool objects;
    EntriesPlan entries;
    std::vector<std::unique_ptr<PatchError>> faults; // by entry
    size_t current = 0;                              // the entry being read

    // A key: its entry, emptied, is the one being read.
    void begin(const std::string &key) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](auto &e) { return e.first == key; });
        current = size_t(it - entries.begin());
        if (it == entries.end()) {
            entries.emplace_back(key, std::vector<AtomPlan>{});
            faults.emplace_back();
        } else {
            it->second.clear();
            faults[current].reset();
        }
    }
    std::string entry_place() const { return pointer_join(where, entries[current].first); }
    void fail(const PatchError &e) {
        if (!faults[current]) faults[current] = std::make_unique<PatchError>(e);
    }
    // The atom at index of the entry being read.
    void atom(const Json &v, size_t index) {
        if (faults[current]) return;
        std::vector<AtomPlan> &atoms = entries[current].second;
        switch (v.type()) {
        case Json::value_t::null:
            atoms.emplace_back();
            return;
        case Json::value_t::number_integer:
            atoms.push_back(AtomPlan::of_long(v.get<orn_long>()));
            return;
        case Json::value_t::number_float:
            atoms.push_back(AtomPlan::of_float(v.get<double>()));
            return;
        default:
            break;
        }
        try {
            atoms.push_back(read_atom(v, pointer_join(entry_place(), index), objects, 0));
        } catch (const PatchError &e) {
            fail(e);
        }
    }
    // The entries read; throws the first fault.
    EntriesPlan take() {
        for (auto &f : faults)
            if (f) throw *f;
        entries.shrink_to_fit();
        return std::move(entries);
    }
};

// content: the boxes of its "patcher" as the parser delivered them, if it has
// one; data, attributes: its "data" and "attributes" likewise, if they are objects.
BoxPlan read_box(const Json &j, const std::string &where, int depth, StreamedBoxes *content,
                 StreamedEntries *data, StreamedEntries *attributes) {
    if (!j.is_object()) throw PatchError(where, "expected a box");
    BoxPlan box;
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
    if (const Json *saved = member(j, "data")) {
        box.has_data = true;
        box.data = data ? data->take() : read_entries(*saved, pointer_join(where, "data"), true);
    }
    if (const Json *attrs = member(j, "attributes"))
        box.attributes =
            attributes ? attributes->take() : read_entries(*attrs, pointer_join(where, "attributes"), false);
    if (const Json *patcher = member(j, "patcher")) {
        std::string at = pointer_join(where, "patcher");
        if (!is_host_class(c))
            throw PatchError(at,
                             "a \"" + std::string(atoms[0].a_w.w_sym->s_name) + "\" box holds no patcher");
        box.content = std::make_unique<PatcherPlan>(read_patcher(*patcher, at, depth + 1, content));
    }
    if (const Json *voices = member(j, "voices"))
        box.voices = std::make_unique<std::vector<StatePlan>>(
            read_voices(*voices, pointer_join(where, "voices"), box.content.get(), depth));
    return box;
}

CordPlan read_cord(const Json &j, const std::string &where,
                   const std::unordered_map<long long, size_t> &ids) {
    if (!j.is_object()) throw PatchError(where, "expected a cord");
    CordPlan cord;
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

    void add(const Json &j, StreamedBoxes *content = nullptr, StreamedEntries *data = nullptr,
             StreamedEntries *attributes = nullptr) {
        size_t i = plan_.boxes.size();
        std::string at = pointer_join(boxes_at_, i);
        if (j.is_object() && !member(j, "id")) throw PatchError(at, "missing \"id\"");
        BoxPlan box = read_box(j, at, depth_, content, data, attributes);
        long long id = integer(j, "id", at, std::numeric_limits<long long>::min());
        if (!plan_.ids.emplace(id, i).second)
            throw PatchError(pointer_join(at, "id"), "box id " + std::to_string(id) + " is used twice");
        if (!box.varname.empty() && varnames_.count(box.varname))
            throw PatchError(pointer_join(at, "varname"),
                             "scripting name \"" + excerpt(box.varname) + "\" is used twice");
        plan_.boxes.push_back(std::move(box));
        // A box stays where it is in the plan: the set keeps views of the names.
        if (const std::string &name = plan_.boxes.back().varname; !name.empty()) varnames_.insert(name);
    }

  private:
    PatcherPlan &plan_;
    std::string boxes_at_;
    int depth_;
    std::unordered_set<std::string_view> varnames_;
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
    void add(const Json &box, StreamedBoxes *content, StreamedEntries *data, StreamedEntries *attributes) {
        if (!active || fault) return;
        try {
            reader->add(box, content, data, attributes);
        } catch (const PatchError &e) {
            fault = e;
        }
    }
};

PatcherPlan read_patcher(const Json &j, const std::string &where, int depth, StreamedBoxes *streamed) {
    if (!j.is_object()) throw PatchError(where, "expected a patcher");
    if (depth > kMaxPatcherDepth) throw PatchError(where, "patchers nested too deeply");
    PatcherPlan plan;
    plan.where = where;
    plan.name = optional_string(j, "name", where);
    plan.title = optional_string(j, "title", where);
    if (streamed && streamed->active) {
        if (streamed->fault) throw *streamed->fault;
        plan.boxes = std::move(streamed->plan.boxes);
        plan.ids = std::move(streamed->plan.ids);
    } else {
        BoxesReader boxes(plan, where, depth);
        for (const Json &box : array_member(j, "boxes", where))
            boxes.add(box);
    }
    std::string cords_at = pointer_join(where, "cords");
    const Json &cords = array_member(j, "cords", where);
    for (size_t i = 0; i < cords.size(); ++i)
        plan.cords.push_back(read_cord(cords[i], pointer_join(cords_at, i), plan.ids));
    return plan;
}

// Builds the document from the parser's events as the library's own parse
// does (a key given twice keeps its last value), except that each box of a
// patcher is handed to that patcher's streamed boxes once complete and
// never kept in the document, and the atoms of a box's "data" and
// "attributes" objects go to their streamed entries as they come; refuses at its place a value that an atom
// could not keep exactly; keeps the parser's fault.
class DocumentBuilder {
  public:
    using exception = Json::exception;

    // streaming false: the whole document is built, as for any JSON document.
    explicit DocumentBuilder(bool streaming = true) : streaming_(streaming) {}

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
    // Patcher: such a patcher. Boxes: its "boxes". Entries: a box's "data"
    // or "attributes" object. Atoms: the array of one of its entries.
    // AtomJson: an atom of that array written as an object.
    enum class Role { Other, Holder, Patcher, Boxes, Entries, Atoms, AtomJson };
    struct Open {
        Json *value = nullptr;
        std::unique_ptr<Json> own; // a value held by its frame, not by the document
        std::string key;           // where it stands in the container holding it: its key,
        size_t index = 0;          // or its index in an array
        size_t count = 0;          // an array: the values it was given
        Role role = Role::Other;
        bool box = false;                                  // Holder: a box, not the document
        std::string where;                                 // Holder: its JSON pointer
        int depth = -1;                                    // Holder: the depth of the patcher holding it
        StreamedBoxes *boxes = nullptr;                    // Patcher, Boxes: the patcher's streamed boxes
        std::unique_ptr<StreamedBoxes> content;            // Holder: those of its "patcher"
        std::unique_ptr<StreamedEntries> data, attributes; // box Holder: its "data" and "attributes"
        StreamedEntries *entries = nullptr;                // Entries, Atoms: the entries being read
    };

    static Json *own(Open *frame, Json v) {
        frame->own = std::make_unique<Json>(std::move(v));
        return frame->own.get();
    }

    // Puts a new value in place; frame tells what it is to the streaming.
    // None: the value was taken in at once.
    Json *place(Json v, Open *frame) {
        if (stack_.empty()) {
            document = std::move(v);
            if (streaming_ && document.is_object()) frame->role = Role::Holder;
            return &document;
        }
        Open &top = stack_.back();
        if (top.value->is_array()) {
            frame->index = top.count++;
            if (top.role == Role::Boxes) {
                // A box is held by its frame until it is read.
                if (v.is_object()) {
                    frame->role = Role::Holder;
                    frame->box = true;
                    frame->where = pointer_join(pointer_join(top.boxes->where, "boxes"), frame->index);
                    frame->depth = top.boxes->depth;
                }
                return own(frame, std::move(v));
            }
            if (top.role == Role::Atoms) {
                if (v.is_object() || v.is_array()) {
                    frame->role = Role::AtomJson;
                    return own(frame, std::move(v));
                }
                top.entries->atom(v, frame->index);
                return nullptr;
            }
            top.value->push_back(std::move(v));
            return &top.value->back();
        }
        frame->key = key_;
        if (top.role == Role::Entries) {
            StreamedEntries &entries = *top.entries;
            entries.begin(key_);
            if (v.is_array()) {
                frame->role = Role::Atoms;
                frame->entries = &entries;
            } else {
                entries.fail(PatchError(entries.entry_place(), "expected an array of atoms"));
            }
            return v.is_structured() ? own(frame, std::move(v)) : nullptr;
        }
        if (top.role == Role::Holder && key_ == "patcher") {
            top.content.reset();
            // A patcher nested too deeply stays JSON: its reading refuses it first.
            if (v.is_object() && top.depth < kMaxPatcherDepth) {
                top.content =
                    std::make_unique<StreamedBoxes>(pointer_join(top.where, "patcher"), top.depth + 1);
                frame->role = Role::Patcher;
                frame->boxes = top.content.get();
            }
        } else if (top.role == Role::Holder && top.box && (key_ == "data" || key_ == "attributes")) {
            bool data = key_ == "data";
            std::unique_ptr<StreamedEntries> &streamed = data ? top.data : top.attributes;
            streamed.reset();
            // The document keeps an empty object in its place.
            if (v.is_object()) {
                streamed = std::make_unique<StreamedEntries>(pointer_join(top.where, key_), data);
                frame->role = Role::Entries;
                frame->entries = streamed.get();
            }
        } else if (top.role == Role::Patcher && key_ == "boxes") {
            top.boxes->restart(v.is_array());
            if (v.is_array()) {
                frame->role = Role::Boxes;
                frame->boxes = top.boxes;
            }
        }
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
        const Open &top = stack_.back();
        return top.value->is_array() ? pointer_join(out, top.count) : pointer_join(out, key_);
    }
    // A value is complete: a box is read into its patcher's plan, an atom
    // written as an object into its entry; their JSON goes with their frame.
    void completed(Json *v, Open &frame) {
        if (!v || stack_.empty()) return;
        Open &top = stack_.back();
        if (top.role == Role::Boxes)
            top.boxes->add(*v, frame.content.get(), frame.data.get(), frame.attributes.get());
        else if (top.role == Role::Atoms && frame.role == Role::AtomJson)
            top.entries->atom(*v, frame.index);
    }
    bool value(Json v) {
        Open frame;
        completed(place(std::move(v), &frame), frame);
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
        completed(frame.value, frame);
        if (stack_.empty()) top = std::move(frame.content);
        return true;
    }

    bool streaming_;
    std::vector<Open> stack_;
    std::string key_;
};

// A text as the parser reads it, a chunk at a time from its source, with
// what tells the place of a fault as in the text held whole: its newlines.
class ChunkedText {
  public:
    explicit ChunkedText(const TextSource &more) : more_(more), chunk_(size_t(1) << 16) {}

    bool at_end() {
        if (pos_ < len_) return false;
        pos_ = 0;
        len_ = more_(chunk_.data(), chunk_.size());
        return len_ == 0;
    }
    char peek() const { return chunk_[pos_]; }
    void advance() {
        if (chunk_[pos_] == '\n') {
            before_last_ = last_;
            last_ = read_;
            ++newlines_;
        }
        ++pos_;
        ++read_;
    }
    // The newlines before byte, and the place of the last of them (npos: none).
    // The parser tells a fault at most one byte before what it has read.
    std::pair<size_t, size_t> newlines_before(size_t byte) const {
        size_t n = newlines_, last = last_;
        if (last != npos && last >= byte) {
            --n;
            last = before_last_;
        }
        return {n, last};
    }

    // The text as an input iterator.
    class Iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char *;
        using reference = char;
        Iterator() = default;
        explicit Iterator(ChunkedText *text) : text_(text) {}
        char operator*() const { return text_->peek(); }
        Iterator &operator++() {
            text_->advance();
            return *this;
        }
        bool operator==(const Iterator &o) const { return ended() == o.ended(); }

      private:
        bool ended() const { return !text_ || text_->at_end(); }
        ChunkedText *text_ = nullptr;
    };

  private:
    static constexpr size_t npos = std::string::npos;
    const TextSource &more_;
    std::vector<char> chunk_;
    size_t pos_ = 0, len_ = 0;
    size_t read_ = 0, newlines_ = 0;
    size_t last_ = npos, before_last_ = npos; // the places of the last two newlines read
};

// The parser's fault as "LINE:COLUMN" and its message without the library's
// prefix, quoting at most the end of the token it stopped in.
PatchError syntax_error(const ChunkedText &text, const DocumentBuilder::Fault &f) {
    auto [newlines, newline] = text.newlines_before(f.byte);
    size_t line = 1 + newlines;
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

// Parses the text into the builder; throws the parser's fault.
void parse(const TextSource &more, DocumentBuilder &builder) {
    ChunkedText text(more);
    Json::sax_parse(ChunkedText::Iterator(&text), ChunkedText::Iterator(), &builder);
    if (builder.fault) throw syntax_error(text, *builder.fault);
}

} // namespace

Json read_json(const TextSource &more) {
    DocumentBuilder builder(false);
    parse(more, builder);
    return std::move(builder.document);
}

PatcherPlan read_patch(const TextSource &more) {
    DocumentBuilder builder;
    parse(more, builder);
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

PatcherPlan read_patch(const std::string &text) {
    size_t at = 0;
    return read_patch([&](char *out, size_t size) {
        size_t n = std::min(size, text.size() - at);
        std::copy_n(text.data() + at, n, out);
        at += n;
        return n;
    });
}

std::string excerpt(std::string_view text, size_t max, bool keep_end) {
    auto continuation = [&](size_t i) { return i < text.size() && (text[i] & 0xC0) == 0x80; };
    bool cut = text.size() > max;
    if (cut && keep_end) {
        size_t start = text.size() - max;
        while (continuation(start))
            ++start;
        text.remove_prefix(start);
    } else if (cut) {
        size_t end = max;
        while (end > 0 && continuation(end))
            --end;
        text = text.substr(0, end);
    }
    // The length of the UTF-8 character at i; 0 when the bytes there are none.
    auto character = [&](size_t i) -> size_t {
        auto c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80                 ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : (c & 0xF0) == 0xE0     ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
        if (n == 0 || i + n > text.size()) return 0;
        for (size_t k = 1; k < n; ++k)
            if (!continuation(i + k)) return 0;
        return n;
    };
    std::string out = cut && keep_end ? "..." : "";
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t n = character(i);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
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
