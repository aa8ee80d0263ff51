// number: a user-interface box that is its own object and holds one value, a
// list of atoms (at first the integer 0). A change by "setvalueof" or by a
// message stores the value, sends it out of the outlet and notifies the
// box's clients (s_modified, sender the box). "set" stores and notifies
// without output; "bang" sends the value out unchanged.
//
// A dictionary, atom array or string in a value is the box's own copy: the
// caller's object stays the caller's, and may be freed at any time after the
// store. The box frees its copies when the value is replaced and when it goes
// away; copies that an output under way may still hand on are freed once the
// outermost output has ended. Objects of other classes are kept as given.
#include "classes/classes.hpp"

#include "atoms/memory.hpp"
#include "dictionaries/dictionaries.hpp"
#include "patchers/patchers.hpp"
#include "symbols/symbols.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orn::rt {
namespace {

// A copy the box made, with its serial: the box frees only what is still its copy.
struct Copy {
    void *object;
    uint64_t serial;
};

struct NumberValue {
    std::vector<orn_atom> atoms;
    std::vector<Copy> owned;   // the copies in atoms, which the box frees
    std::vector<Copy> retired; // copies of earlier values, freed when no output is under way
    long sending = 0;          // outputs under way
};

struct Number {
    Box box;
    NumberValue *value;
    double min, max; // inspector hints, saved with the patch; they do not clip
    orn_symbol *label;
    orn_outlet *out;
};

orn_class *g_number_class = nullptr;

void *number_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<Number *>(object_alloc(g_number_class));
    if (!x) return nullptr;
    orn_atom zero{};
    atom_setlong(&zero, 0);
    x->value = new NumberValue;
    x->value->atoms.push_back(zero);
    x->min = 0;
    x->max = 127;
    x->label = common_symbols_gettable()->s_empty;
    x->out = outlet_new(x, nullptr);
    attr_args_process(x, short(argc), argv);
    return x;
}

void free_all(std::vector<Copy> &copies) {
    for (const Copy &c : copies)
        if (still_live(c.object, c.serial)) object_free(c.object);
    copies.clear();
}

// Sends out a value that holds copies of objects. What the outlet reaches
// may change the value again (or free the box): the copies stay alive until
// the outermost output has ended.
__attribute__((noinline)) void number_output_copies(Number *x) {
    NumberValue &v = *x->value;
    std::vector<orn_atom> out = v.atoms;
    uint64_t serial = st(x)->serial, frees = untracked_count();
    ++v.sending;
    outlet_value(x->out, long(out.size()), out.data());
    // While nothing has been freed, the box is still there.
    if (untracked_count() != frees && !still_live(x, serial)) return;
    if (--v.sending == 0) free_all(v.retired);
}

// Sends out a value of plain atoms (or objects the box does not copy), from
// a copy: what the outlet reaches may change the value again. A short value
// (most are one number) is copied on the stack, a longer one to the heap.
inline void number_output_plain(Number *x) {
    const std::vector<orn_atom> &atoms = x->value->atoms;
    // One integer, most often: sent as outlet_value sends it, by value.
    if (atoms.size() == 1 && atoms[0].a_type == ORN_ATOM_LONG) {
        outlet_int(x->out, atoms[0].a_w.w_long);
        return;
    }
    constexpr size_t kShort = 8;
    if (atoms.size() <= kShort) {
        orn_atom out[kShort];
        copy_atoms(out, atoms.data(), long(atoms.size()));
        outlet_value(x->out, long(atoms.size()), out);
        return;
    }
    std::vector<orn_atom> out = atoms;
    outlet_value(x->out, long(out.size()), out.data());
}

inline void number_output(Number *x) {
    if (x->value->owned.empty())
        number_output_plain(x);
    else
        number_output_copies(x);
}

void *number_free(Number *x) {
    box_teardown(&x->box);
    free_all(x->value->owned);
    free_all(x->value->retired);
    delete x->value;
    x->value = nullptr;
    return nullptr;
}

// Whether the box keeps its own copy of the atom's object.
bool copied_kind(const orn_atom &a) {
    if (a.a_type != ORN_ATOM_OBJ || !live(a.a_w.w_obj)) return false;
    void *o = a.a_w.w_obj;
    return is_dictionary(o) || is_atomarray(o) || is_string(o);
}

// Replaces the objects of the kinds the box copies by clones (an object given
// twice is cloned once), listed in owned. False when a clone could not be
// made: the clones made so far are freed.
bool copy_objects_in(std::vector<orn_atom> &atoms, std::vector<Copy> &owned) {
    std::vector<std::pair<void *, void *>> copied;
    for (orn_atom &a : atoms) {
        if (!copied_kind(a)) continue;
        void *o = a.a_w.w_obj;
        auto same = std::find_if(copied.begin(), copied.end(), [o](auto &c) { return c.first == o; });
        void *copy = same != copied.end() ? same->second : object_clone(o);
        if (!copy) {
            free_all(owned);
            return false;
        }
        if (same == copied.end()) {
            copied.emplace_back(o, copy);
            owned.push_back({copy, serial_of(copy)});
        }
        atom_setobj(&a, copy);
    }
    return true;
}

// Replaces a value that holds copies, or one that is to hold them. False
// (the value unchanged) when the new value's objects could not be copied.
// Kept out of line: most values are plain atoms and take the short way.
__attribute__((noinline)) bool replace_value(NumberValue &v, long argc, orn_atom *argv, bool objects) {
    // Copied before the earlier value's objects go: the new value may hold them.
    std::vector<orn_atom> atoms(argv, argv + argc);
    std::vector<Copy> owned;
    if (objects && !copy_objects_in(atoms, owned)) return false;
    v.atoms.swap(atoms);
    v.owned.swap(owned); // owned: the earlier value's copies
    if (v.sending > 0)
        v.retired.insert(v.retired.end(), owned.begin(), owned.end());
    else
        free_all(owned);
    return true;
}

// Stores a value; false (the value unchanged) when its objects could not be
// copied. The box's value and the value stored, one atom each and neither
// holding an object, are the common case: stored inline; anything else by
// number_store_any.
__attribute__((noinline)) bool number_store_any(Number *x, long argc, orn_atom *argv, bool output) {
    if (argc <= 0 || !argv) return false;
    NumberValue &v = *x->value;
    bool objects = false;
    for (long i = 0; i < argc && !objects; ++i)
        objects = argv[i].a_type == ORN_ATOM_OBJ && copied_kind(argv[i]);
    if (!objects && v.owned.empty()) {
        // A value most often replaces one of the same length of a few atoms.
        if (v.atoms.size() == size_t(argc) && argc <= 4 && argv != v.atoms.data())
            copy_atoms(v.atoms.data(), argv, argc);
        else
            v.atoms.assign(argv, argv + argc);
        if (output) number_output_plain(x);
    } else {
        if (!replace_value(v, argc, argv, objects)) return false;
        if (output) number_output(x);
    }
    object_notify(x, cs().s_modified, nullptr);
    return true;
}

inline bool number_store(Number *x, long argc, orn_atom *argv, bool output) {
    NumberValue &v = *x->value;
    if (argc != 1 || !argv || argv->a_type == ORN_ATOM_OBJ || v.atoms.size() != 1 || !v.owned.empty())
        return number_store_any(x, argc, argv, output);
    v.atoms[0] = *argv;
    if (output) number_output_plain(x);
    object_notify(x, cs().s_modified, nullptr);
    return true;
}

orn_err number_getvalueof(Number *x, long *argc, orn_atom **argv) {
    return value_copy_out(x->value->atoms, argc, argv);
}

orn_err number_setvalueof(Number *x, long argc, orn_atom *argv) {
    if (argc <= 0 || !argv) return ORN_ERR_GENERIC;
    return number_store(x, argc, argv, true) ? ORN_ERR_NONE : ORN_ERR_GENERIC;
}

void number_int(Number *x, orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    number_store(x, 1, &a, true);
}
void number_float(Number *x, double v) {
    orn_atom a{};
    atom_setfloat(&a, v);
    number_store(x, 1, &a, true);
}
void number_list(Number *x, orn_symbol *, long argc, orn_atom *argv) { number_store(x, argc, argv, true); }
void number_set(Number *x, orn_symbol *, long argc, orn_atom *argv) { number_store(x, argc, argv, false); }
void number_bang(Number *x) { number_output(x); }

} // namespace

void number_class_init() {
    auto *cs = common_symbols_gettable();
    g_number_class = class_new("number", orn_method_cast(number_new), orn_method_cast(number_free),
                               sizeof(Number), nullptr, ORN_ARG_GIMME, 0);
    g_number_class->user = const_cast<ClassRole *>(&kUiBoxRole);
    class_obexoffset_set(g_number_class, offsetof(Box, obex));
    varname_add_attribute(g_number_class);
    class_addmethod(g_number_class, orn_method_cast(number_getvalueof), "getvalueof", ORN_ARG_CODE, 0);
    class_addmethod(g_number_class, orn_method_cast(number_setvalueof), "setvalueof", ORN_ARG_CODE, 0);
    class_addmethod(g_number_class, orn_method_cast(number_int), "int", ORN_ARG_LONG, 0);
    class_addmethod(g_number_class, orn_method_cast(number_float), "float", ORN_ARG_FLOAT, 0);
    class_addmethod(g_number_class, orn_method_cast(number_list), "list", ORN_ARG_GIMME, 0);
    class_addmethod(g_number_class, orn_method_cast(number_set), "set", ORN_ARG_GIMME, 0);
    class_addmethod(g_number_class, orn_method_cast(number_bang), "bang", 0);
    add_offset_attr(g_number_class, "min", cs->s_float64, offsetof(Number, min));
    add_offset_attr(g_number_class, "max", cs->s_float64, offsetof(Number, max));
    add_offset_attr(g_number_class, "label", cs->s_symbol, offsetof(Number, label));
    for (const char *name : {"min", "max", "label"})
        class_attr_addattr_parse(g_number_class, name, "save", cs->s_long, 0, "1");
    class_register(cs->s_box, g_number_class);
}

} // namespace orn::rt
