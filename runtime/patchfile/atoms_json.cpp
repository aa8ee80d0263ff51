// Atoms in patch files. An integer is a JSON integer, a float a JSON number
// with a point or an exponent (2.0, never 2), a symbol a JSON string, an
// empty atom null. Floats that JSON cannot carry are {"float": "nan"},
// {"float": "inf"} or {"float": "-inf"}. A dictionary is {"dictionary": {key:
// [atoms], ...}}, an atom array {"array": [atoms]} (of plain atoms), a string
// {"string": "text"}. What an atom could not keep exactly is refused at its
// place while the JSON text is parsed (inexact_number, inexact_text).
#include "patchfile/patchfile.hpp"

#include "dictionaries/dictionaries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orn::rt {
namespace {

// Carries atoms between JSON, the AtomPlan values that stand for them while a file is checked, and
// live atoms. Reading goes through read_atoms or read_entries to read_atom, which throws a
// PatchError with the JSON pointer of the bad value; make_atoms and make_dictionary create the
// runtime objects from the finished plan. Writing goes straight from live atoms to JSON. Both
// directions count nesting against this limit, but reading throws when it is reached and writing
// puts null.
constexpr int kMaxDepth = 64;

AtomPlan read_float_object(const Json &v, const std::string &where) {
    // A value that is not a string leaves s null and ends at the throw, so {"float": 2.0} is
    // refused as well.
    const std::string *s = v.is_string() ? v.get_ptr<const std::string *>() : nullptr;
    if (s && *s == "nan") return AtomPlan::of_float(std::numeric_limits<double>::quiet_NaN());
    if (s && *s == "inf") return AtomPlan::of_float(std::numeric_limits<double>::infinity());
    if (s && *s == "-inf") return AtomPlan::of_float(-std::numeric_limits<double>::infinity());
    throw PatchError(pointer_join(where, "float"), "expected \"nan\", \"inf\" or \"-inf\"");
}

} // namespace

// The where argument is the JSON pointer of j and serves error messages. With objects false,
// dictionaries, arrays and strings are refused.
AtomPlan read_atom(const Json &j, const std::string &where, bool objects, int depth) {
    switch (j.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::number_integer:
        return AtomPlan::of_long(j.get<orn_long>());
    case Json::value_t::number_unsigned:
        // The JSON parser gives non-negative integers as unsigned, so an ordinary 5 comes this
        // way. The range is tested before the cast, which would otherwise change a value above the
        // maximum.
        if (j.get<uint64_t>() > uint64_t(std::numeric_limits<orn_long>::max()))
            throw PatchError(where, "integer out of range");
        return AtomPlan::of_long(orn_long(j.get<uint64_t>()));
    case Json::value_t::number_float:
        return AtomPlan::of_float(j.get<double>());
    case Json::value_t::string:
        return AtomPlan::of_text(AtomPlan::Kind::Symbol, j.get<std::string>());
    case Json::value_t::object:
        break;
    default:
        throw PatchError(where, "expected an atom");
    }
    // An atom written as an object has exactly one member, whose key names its kind. The test also
    // keeps begin() from being dereferenced on an empty object.
    if (j.size() != 1) throw PatchError(where, "expected an atom");
    auto it = j.begin();
    const std::string &tag = it.key();
    const Json &v = it.value();
    std::string inner = pointer_join(where, tag);
    // Handled ahead of the objects test, since a non-finite float is still a plain atom and may
    // stand inside an array.
    if (tag == "float") return read_float_object(v, where);
    if (!objects && (tag == "dictionary" || tag == "array" || tag == "string"))
        throw PatchError(where, "expected a plain atom (integer, float, symbol or null)");
    // Stops the recursion before it goes deeper: an object atom at depth 63 is still read, one at
    // depth 64 is refused.
    if (depth >= kMaxDepth) throw PatchError(where, "nested too deeply");
    if (tag == "dictionary") return AtomPlan::of_entries(read_entries(v, inner, true, depth + 1));
    // Passing false for objects makes an array's members plain atoms, so nesting can deepen
    // through dictionaries but not through arrays.
    if (tag == "array") return AtomPlan::of_atoms(read_atoms(v, inner, false, depth + 1));
    if (tag == "string") {
        if (!v.is_string()) throw PatchError(inner, "expected a string");
        return AtomPlan::of_text(AtomPlan::Kind::String, v.get<std::string>());
    }
    throw PatchError(where, "expected an atom");
}

AtomPlan AtomPlan::of_long(orn_long v) noexcept {
    AtomPlan a;
    a.kind_ = Kind::Long;
    a.l_ = v;
    return a;
}

AtomPlan AtomPlan::of_float(double v) noexcept {
    AtomPlan a;
    a.kind_ = Kind::Float;
    a.f_ = v;
    return a;
}

// The kind is set last, here and in the two functions for entries and atoms, so that if an
// allocation throws, the destructor does not see a kind whose memory was not obtained.
AtomPlan AtomPlan::of_text(Kind symbol_or_string, std::string text) {
    AtomPlan a;
    a.text_ = new char[text.size() + 1];
    std::copy_n(text.c_str(), text.size() + 1, a.text_);
    a.kind_ = symbol_or_string;
    return a;
}

AtomPlan AtomPlan::of_entries(EntriesPlan entries) {
    AtomPlan a;
    a.entries_ = new EntriesPlan(std::move(entries));
    a.kind_ = Kind::Dictionary;
    return a;
}

AtomPlan AtomPlan::of_atoms(std::vector<AtomPlan> atoms) {
    AtomPlan a;
    a.atoms_ = new std::vector<AtomPlan>(std::move(atoms));
    a.kind_ = Kind::Array;
    return a;
}

// Marking the source as None hands over ownership: its destructor then frees nothing, and the
// payload keeps a single owner.
AtomPlan::AtomPlan(AtomPlan &&o) noexcept : kind_(o.kind_), l_(o.l_) { o.kind_ = Kind::None; }

// Destroys the old value and constructs the new one in the same place. Without the self-test,
// assigning an atom to itself would free the payload it is about to take. The move constructor
// cannot throw, so no destroyed object is left behind.
AtomPlan &AtomPlan::operator=(AtomPlan &&o) noexcept {
    if (this != &o) {
        this->~AtomPlan();
        new (this) AtomPlan(std::move(o));
    }
    return *this;
}

// The kind alone decides what is freed, so it must match the payload at all times.
AtomPlan::~AtomPlan() {
    switch (kind_) {
    case Kind::Symbol:
    case Kind::String:
        delete[] text_;
        break;
    case Kind::Dictionary:
        delete entries_;
        break;
    case Kind::Array:
        delete atoms_;
        break;
    default:
        break;
    }
}

namespace {

Json write_dictionary_at(orn_dictionary *d, int depth);
Json write_atoms_at(long argc, const orn_atom *argv, bool objects, int depth);

// A dictionary that (through its entries) holds itself is cut off at kMaxDepth.
Json write_atom(const orn_atom &a, bool objects, int depth) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return Json(a.a_w.w_long);
    case ORN_ATOM_FLOAT: {
        double v = a.a_w.w_float;
        // NaN and the infinities are written as tagged objects because the JSON library would
        // print them as null, which reads back as an empty atom.
        if (std::isnan(v)) return Json{{"float", "nan"}};
        if (std::isinf(v)) return Json{{"float", v < 0 ? "-inf" : "inf"}};
        return Json(v);
    }
    case ORN_ATOM_SYM:
        return Json(a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    case ORN_ATOM_OBJ: {
        void *o = a.a_w.w_obj;
        // An object that is not allowed here, no longer live or too deep becomes null instead of
        // an error, so the rest is still saved.
        if (!objects || !live(o) || depth >= kMaxDepth) return Json();
        if (is_dictionary(o))
            return Json{{"dictionary", write_dictionary_at(static_cast<orn_dictionary *>(o), depth + 1)}};
        // Members are written with objects false, matching what read_atom accepts; an object
        // inside an array comes out as null.
        if (is_atomarray(o)) {
            auto *arr = static_cast<orn_atomarray *>(o);
            return Json{
                {"array", write_atoms_at(long(arr->atoms->size()), arr->atoms->data(), false, depth + 1)}};
        }
        if (is_string(o)) return Json{{"string", *static_cast<orn_string *>(o)->text}};
        return Json();
    }
    default:
        return Json();
    }
}

} // namespace

// Returns the reason a number's text cannot be kept, or null when it can; the atom is scratch
// space.
const char *inexact_number(const std::string &text) {
    orn_atom a{};
    switch (read_number(text, &a)) {
    case NumberRead::IntegerOutOfRange:
        return "integer out of range";
    case NumberRead::FloatOutOfRange:
        return "float out of range";
    default:
        return nullptr;
    }
}

// Symbols and strings are made from C strings, so a text with a NUL inside would be cut short
// there.
const char *inexact_text(const std::string &s) {
    return s.find('\0') != std::string::npos ? "a text cannot hold the NUL character" : nullptr;
}

// Escapes a key as JSON Pointer requires: "a/b~c" under "/x" gives "/x/a~1b~0c". Going character
// by character keeps the tilde of an added "~1" from being escaped again.
std::string pointer_join(const std::string &where, const std::string &key) {
    std::string out = where + "/";
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string pointer_join(const std::string &where, size_t index) {
    return where + "/" + std::to_string(index);
}

std::vector<AtomPlan> read_atoms(const Json &j, const std::string &where, bool objects, int depth) {
    if (!j.is_array()) throw PatchError(where, "expected an array of atoms");
    std::vector<AtomPlan> out;
    out.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i)
        out.push_back(read_atom(j[i], pointer_join(where, i), objects, depth));
    return out;
}

// Each value must be an array, even for a single atom: {"size": [3]} is read, while {"size": 3} is
// refused in read_atoms.
EntriesPlan read_entries(const Json &j, const std::string &where, bool objects, int depth) {
    if (!j.is_object()) throw PatchError(where, "expected an object");
    EntriesPlan out;
    for (auto it = j.begin(); it != j.end(); ++it)
        out.emplace_back(it.key(), read_atoms(it.value(), pointer_join(where, it.key()), objects, depth));
    return out;
}

// Leaves the plan unchanged and makes new objects on each call, so one plan can be built several
// times, as build_patcher does for the voices of a box.
std::vector<orn_atom> make_atoms(const std::vector<AtomPlan> &plan) {
    std::vector<orn_atom> out(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        const AtomPlan &p = plan[i];
        orn_atom &a = out[i];
        switch (p.kind()) {
        case AtomPlan::Kind::None:
            break;
        case AtomPlan::Kind::Long:
            atom_setlong(&a, p.l());
            break;
        case AtomPlan::Kind::Float:
            atom_setfloat(&a, p.f());
            break;
        case AtomPlan::Kind::Symbol:
            atom_setsym(&a, gensym(p.text()));
            break;
        case AtomPlan::Kind::Dictionary:
            atom_setobj(&a, make_dictionary(p.entries()));
            break;
        case AtomPlan::Kind::Array: {
            std::vector<orn_atom> inner = make_atoms(p.atoms());
            atom_setobj(&a, atomarray_new(long(inner.size()), inner.data()));
            break;
        }
        case AtomPlan::Kind::String:
            atom_setobj(&a, string_new(p.text()));
            break;
        }
        // A constructor that returned null leaves an object atom without an object; it is turned
        // into an empty atom so that users of the list do not meet a null object.
        if (a.a_type == ORN_ATOM_OBJ && !a.a_w.w_obj) a = orn_atom{};
    }
    return out;
}

orn_dictionary *make_dictionary(const EntriesPlan &plan) {
    orn_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    for (auto &[key, atoms] : plan) {
        std::vector<orn_atom> made = make_atoms(atoms);
        dictionary_appendatoms_flags(d, gensym(key.c_str()), long(made.size()), made.data(), 0);
    }
    return d;
}

Json write_atoms(long argc, const orn_atom *argv, bool objects) {
    return write_atoms_at(argc, argv, objects, 0);
}

Json write_dictionary(orn_dictionary *d) { return write_dictionary_at(d, 0); }

namespace {

// A null argv or a count of zero or less gives an empty array, not null.
Json write_atoms_at(long argc, const orn_atom *argv, bool objects, int depth) {
    Json out = Json::array();
    if (argv && argc > 0) out.get_ref<Json::array_t &>().reserve(size_t(argc));
    for (long i = 0; argv && i < argc; ++i)
        out.push_back(write_atom(argv[i], objects, depth));
    return out;
}

Json write_dictionary_at(orn_dictionary *d, int depth) {
    Json out = Json::object();
    // A dictionary without an entry list is written as an empty object. The depth passes on
    // unchanged, since write_atom has already added the level.
    if (auto *entries = dictionary_entries(d))
        for (auto &e : *entries)
            out[e.key->s_name] = write_atoms_at(long(e.atoms.size()), e.atoms.data(), true, depth);
    return out;
}

} // namespace

} // namespace orn::rt
