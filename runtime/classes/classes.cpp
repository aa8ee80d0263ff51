// Registering the built-in box classes, and what several of them share.
#include "classes/classes.hpp"
#include "atoms/memory.hpp"

#include <charconv>

namespace orn::rt {

// Sets up and shuts down the class families, and gives them shared helpers for sending messages
// and writing atoms as text. The two outlet helpers choose an outlet call from a selector or from
// the atoms themselves, and return quietly without an outlet. The text helpers build on each
// other: atoms_text writes integers and symbols itself and leaves other kinds to atom_text.
void builtin_classes_init() {
    print_class_init();
    number_class_init();
    subpatcher_classes_init();
    voices_class_init();
    vexilstorage_class_init();
    test_classes_init();
}

void builtin_classes_shutdown() {
    print_class_shutdown();
    vexilstorage_class_shutdown();
}

void outlet_message(orn_outlet *o, orn_symbol *sel, long argc, orn_atom *argv) {
    auto *cs = common_symbols_gettable();
    if (!o || !sel) return;
    // The counts matter: "bang" with an argument, or "int" with two, falls through to the last
    // branch and keeps its selector and atoms.
    if (sel == cs->s_bang && argc == 0)
        outlet_bang(o);
    else if (sel == cs->s_int && argc == 1)
        outlet_int(o, atom_getlong(argv));
    else if (sel == cs->s_float && argc == 1)
        outlet_float(o, atom_getfloat(argv));
    else if (sel == cs->s_list)
        outlet_list_long(o, sel, argc, argv);
    else
        outlet_anything_long(o, sel, argc, argv);
}

void outlet_value(orn_outlet *o, long argc, orn_atom *argv) {
    auto *cs = common_symbols_gettable();
    if (!o || argc <= 0 || !argv) return;
    // The atoms foo 1 2 leave as selector foo with two arguments; a lone symbol leaves with none.
    if (argv[0].a_type == ORN_ATOM_SYM)
        outlet_anything_long(o, argv[0].a_w.w_sym, argc - 1, argv + 1);
    else if (argc == 1 && argv[0].a_type == ORN_ATOM_LONG)
        outlet_int(o, argv[0].a_w.w_long);
    else if (argc == 1 && argv[0].a_type == ORN_ATOM_FLOAT)
        outlet_float(o, argv[0].a_w.w_float);
    else
        outlet_list_long(o, cs->s_list, argc, argv);
}

// Checks no room itself: value_copy_out comes here only once the caller's array is known to hold
// the value.
orn_err copy_many_out(const std::vector<orn_atom> &value, long *argc, orn_atom *argv) {
    copy_atoms(argv, value.data(), long(value.size()));
    *argc = long(value.size());
    return ORN_ERR_NONE;
}

std::string atom_text(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT:
        return orn::float_text(a.a_w.w_float);
    case ORN_ATOM_SYM:
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    case ORN_ATOM_OBJ:
        return "<object>";
    default:
        return "<none>";
    }
}

std::string atoms_text(long argc, const orn_atom *argv) {
    // As joined_atoms(argc, argv, atom_text) gives it, with the integers and
    // symbols of a long message written in place, not as strings of their own.
    std::string out;
    for (long i = 0; argv && i < argc; ++i) {
        if (i) out += ' ';
        const orn_atom &a = argv[i];
        if (a.a_type == ORN_ATOM_LONG) {
            // Even a 64-bit integer needs at most 20 characters, so to_chars cannot run out of
            // room here.
            char digits[24];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, a.a_w.w_long).ptr);
        } else if (a.a_type == ORN_ATOM_SYM) {
            // A null symbol adds no text, but its separating space stays.
            if (a.a_w.w_sym) out += a.a_w.w_sym->s_name;
        } else {
            out += atom_text(a);
        }
    }
    return out;
}

} // namespace orn::rt
