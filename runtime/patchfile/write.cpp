// Writing a patcher tree as a patch file. The text depends only on the tree:
// keys in a fixed order, two-space indentation, and on one line every object
// of plain values, every array of plain values and every short array of
// such objects, so that saving, loading and saving again gives the same bytes.
#include "patchfile/patchfile.hpp"

#include <orn/runtime.h>

#include <unordered_map>

namespace orn::rt {
namespace {

bool scalar(const Json &j) { return !j.is_object() && !j.is_array(); }

// A plain value, or an object of plain values: written on one line.
bool flat(const Json &j) {
    if (scalar(j)) return true;
    if (!j.is_object()) return false;
    for (auto &v : j)
        if (!scalar(v)) return false;
    return true;
}

// Writes into one text: the keys and plain values go through one serializer
// (nlohmann's own, so that every value and escape is written as dump() writes
// it), with no string made per key or value.
class Emitter {
  public:
    explicit Emitter(std::string &out)
        : out_(out), values_(nlohmann::detail::output_adapter<char, std::string>(out), ' ') {}

    void emit(const Json &j, int indent) {
        if (j.is_object()) {
            if (flat(j)) {
                out_ += '{';
                size_t i = 0;
                for (auto it = j.begin(); it != j.end(); ++it, ++i) {
                    if (i) out_ += ", ";
                    key(it.key());
                    value(it.value());
                }
                out_ += '}';
                return;
            }
            out_ += "{\n";
            size_t i = 0;
            for (auto it = j.begin(); it != j.end(); ++it, ++i) {
                out_.append(size_t(indent + 2), ' ');
                key(it.key());
                emit(it.value(), indent + 2);
                out_ += i + 1 < j.size() ? ",\n" : "\n";
            }
            out_.append(size_t(indent), ' ');
            out_ += '}';
        } else if (j.is_array()) {
            bool scalars = true, flats = true;
            for (auto &v : j) {
                scalars = scalars && scalar(v);
                flats = flats && flat(v);
            }
            if (flats) {
                size_t start = out_.size();
                out_ += '[';
                for (size_t i = 0; i < j.size(); ++i) {
                    if (i) out_ += ", ";
                    emit(j[i], indent + 2);
                }
                out_ += ']';
                // Atoms stay on one line; a list of small objects only while it is short.
                if (scalars || out_.size() - start <= 80) return;
                out_.resize(start);
            }
            out_ += "[\n";
            for (size_t i = 0; i < j.size(); ++i) {
                out_.append(size_t(indent + 2), ' ');
                emit(j[i], indent + 2);
                out_ += i + 1 < j.size() ? ",\n" : "\n";
            }
            out_.append(size_t(indent), ' ');
            out_ += ']';
        } else {
            value(j);
        }
    }

  private:
    void value(const Json &j) { values_.dump(j, false, false, 0); }
    // A key and its colon. A key of printable ASCII without quotes or
    // backslashes is written as it is, as the serializer would write it.
    void key(const std::string &k) {
        bool plain = true;
        for (unsigned char c : k)
            plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        if (plain) {
            out_ += '"';
            out_ += k;
            out_ += '"';
        } else {
            value(Json(k));
        }
        out_ += ": ";
    }

    std::string &out_;
    nlohmann::detail::serializer<Json> values_;
};

// The attributes of the object whose "save" attribute-attribute is 1, in the object's order.
Json saved_attributes(void *obj) {
    Json out = Json::object();
    long n = 0;
    orn_symbol **names = nullptr;
    if (object_attr_getnames(obj, &n, &names) != ORN_ERR_NONE) return out;
    orn_class *c = static_cast<orn_object *>(obj)->o_class;
    orn_symbol *save = gensym("save");
    for (long i = 0; i < n; ++i) {
        // The flag read as one integer, without an array made for it.
        void *attr = class_attr_get(c, names[i]);
        if (!attr || object_attr_getlong(attr, save) != 1) continue;
        long ac = 0;
        orn_atom *av = nullptr;
        if (object_attr_getvalueof(obj, names[i], &ac, &av) == ORN_ERR_NONE)
            out[names[i]->s_name] = write_atoms(ac, av, false);
        sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
    return out;
}

// What the box's object writes into a fresh dictionary through "appendtodictionary".
Json saved_data(void *obj) {
    orn_symbol *append = gensym("appendtodictionary");
    if (!zgetfn(obj, append)) return Json();
    orn_dictionary *d = dictionary_new();
    if (!d) return Json();
    void *args[1] = {d};
    object_method_imp(obj, append, 1, args);
    Json out = dictionary_getentrycount(d) > 0 ? write_dictionary(d) : Json();
    object_free(d);
    return out;
}

Json patcher_json(Patcher *p);
Json state_json(Patcher *voice, Patcher *content);

// What a box saves of its own: its attributes and its saved data.
void own_json(Box *b, Json &j) {
    void *obj = b->d->object;
    if (!obj) return;
    Json attrs = saved_attributes(obj);
    if (!attrs.empty()) j["attributes"] = std::move(attrs);
    Json data = saved_data(obj);
    if (!data.is_null()) j["data"] = std::move(data);
}

// The further voices of a box whose object hosts several patchers, each
// saved apart from the content they share.
void voices_json(const std::vector<Patcher *> &subs, Patcher *content, Json &j) {
    if (subs.size() < 2) return;
    Json voices = Json::array();
    for (size_t k = 1; k < subs.size(); ++k)
        voices.push_back(state_json(subs[k], content));
    j["voices"] = std::move(voices);
}

Json box_json(Box *b, long id) {
    Json j = Json::object();
    j["id"] = id;
    j["text"] = b->d->text;
    if (b->varname && b->varname != common_symbols_gettable()->s_empty) j["varname"] = b->varname->s_name;
    own_json(b, j);
    // The first subpatcher is the content; a voices box also saves what each further voice keeps.
    auto subs = box_subpatchers(b);
    if (!subs.empty()) j["patcher"] = patcher_json(subs.front());
    voices_json(subs, subs.empty() ? nullptr : subs.front(), j);
    return j;
}

// What one voice keeps of its own, box by box with the ids of the content's
// boxes: a box is saved when it stands where the content has a box of the
// same text, and has attributes, data or patchers with something saved.
Json state_json(Patcher *voice, Patcher *content) {
    Json boxes = Json::array();
    std::vector<Box *> own = patcher_boxes(voice), shared = patcher_boxes(content);
    for (size_t i = 0; i < own.size() && i < shared.size(); ++i) {
        if (own[i]->d->text != shared[i]->d->text) continue;
        Json j = Json::object();
        j["id"] = long(i + 1);
        own_json(own[i], j);
        auto subs = box_subpatchers(own[i]), shared_subs = box_subpatchers(shared[i]);
        if (!subs.empty() && !shared_subs.empty()) {
            Json first = state_json(subs.front(), shared_subs.front());
            if (!first["boxes"].empty()) j["patcher"] = std::move(first);
            voices_json(subs, shared_subs.front(), j);
        }
        if (j.size() > 1) boxes.push_back(std::move(j));
    }
    Json j = Json::object();
    j["boxes"] = boxes;
    return j;
}

Json patcher_json(Patcher *p) {
    Json j = Json::object();
    if (p->d->name) j["name"] = p->d->name->s_name;
    if (p->title && p->title != common_symbols_gettable()->s_empty) j["title"] = p->title->s_name;
    Json boxes = Json::array();
    std::unordered_map<void *, long> ids;
    long id = 0;
    for (Box *b : patcher_boxes(p)) {
        ids[b] = ++id;
        boxes.push_back(box_json(b, id));
    }
    j["boxes"] = boxes;
    Json cords = Json::array();
    for (const Cord &c : patcher_cords(p))
        cords.push_back(Json{{"source", ids[c.src_box]},
                             {"outlet", c.outlet},
                             {"destination", ids[c.dst_box]},
                             {"inlet", c.inlet}});
    j["cords"] = cords;
    return j;
}

// Whether the tree below p nests deeper than a file may hold.
bool nests_too_deeply(Patcher *p, int depth) {
    if (depth > kMaxPatcherDepth) return true;
    for (Box *b : patcher_boxes(p))
        for (Patcher *sub : box_subpatchers(b))
            if (nests_too_deeply(sub, depth + 1)) return true;
    return false;
}

} // namespace

std::string write_patch(Patcher *p) {
    if (nests_too_deeply(p, 0))
        throw PatchError("", "patchers nested more than " + std::to_string(kMaxPatcherDepth) +
                                 " deep cannot be saved");
    Json top = Json::object();
    top["format"] = "orn-patch";
    top["version"] = 1;
    top["patcher"] = patcher_json(p);
    return json_text(top);
}

std::string json_text(const Json &document) {
    std::string out;
    try {
        Emitter(out).emit(document, 0);
    } catch (const nlohmann::json::type_error &e) {
        throw PatchError("", std::string("cannot be written: ") + e.what());
    }
    out += '\n';
    return out;
}

} // namespace orn::rt
