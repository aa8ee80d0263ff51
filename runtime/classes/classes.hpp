// The built-in box classes, registered in the "box" namespace at runtime_init:
// print, number, patcher (alias p), inlet, outlet, voices, vexilstorage and a
// few classes for tests (docs/host-patchers.md lists them).
#pragma once

#include "atoms/memory.hpp"
#include "patchers/patchers.hpp"

#include <host/host.h>

#include <string>
#include <vector>

namespace orn::rt {

// A box class whose every message goes through one routine: bang, int and
// float reach it as those messages (the number as one atom), and so do list
// and, where the class takes it, anything.
template <typename T, void (*Message)(T *, orn_symbol *, long, orn_atom *)> struct OneRoutine {
    static void bang(T *x) { Message(x, common_symbols_gettable()->s_bang, 0, nullptr); }
    static void int_value(T *x, orn_long v) {
        orn_atom a{};
        atom_setlong(&a, v);
        Message(x, common_symbols_gettable()->s_int, 1, &a);
    }
    static void float_value(T *x, double v) {
        orn_atom a{};
        atom_setfloat(&a, v);
        Message(x, common_symbols_gettable()->s_float, 1, &a);
    }
    static void add_methods(orn_class *c) {
        class_addmethod(c, orn_method_cast(bang), "bang", 0);
        class_addmethod(c, orn_method_cast(int_value), "int", ORN_ARG_LONG, 0);
        class_addmethod(c, orn_method_cast(float_value), "float", ORN_ARG_FLOAT, 0);
        class_addmethod(c, orn_method_cast(Message), "list", ORN_ARG_GIMME, 0);
        class_addmethod(c, orn_method_cast(Message), "anything", ORN_ARG_GIMME, 0);
    }
};

void builtin_classes_init();
void builtin_classes_shutdown();

// Sends a message out of an outlet in its own form: bang, int and float by
// their own calls, list as a list, anything else by selector.
void outlet_message(orn_outlet *o, orn_symbol *sel, long argc, orn_atom *argv);
// Sends a value (a list of atoms) out of an outlet: one number as that
// number, a symbol first as a message with that selector, else a list.
void outlet_value(orn_outlet *o, long argc, orn_atom *argv);

// Hands out a copy of a value by the getter protocol: into the caller's array
// when it has room, else into a new one (sysmem_newptr) that the caller frees.
// Inline, so that a value class's getter makes no further call for a value
// of a few atoms (a new array of one is a kept block, hand_out_copy).
__attribute__((noinline)) orn_err copy_many_out(const std::vector<orn_atom> &value, long *argc,
                                                orn_atom *argv);
inline orn_err value_copy_out(const std::vector<orn_atom> &value, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_INVALID_PTR;
    long n = long(value.size());
    if (n > 0 && (*argc < n || !*argv)) return hand_out_copy(value.data(), n, argc, argv);
    // A few atoms are copied without a call, and so without a frame.
    if (static_cast<unsigned long>(n) > 4) return copy_many_out(value, argc, *argv);
    copy_atoms(*argv, value.data(), n);
    *argc = n;
    return ORN_ERR_NONE;
}

// An atom as text: integers plain, floats by orn::float_text ("2.0", "50.0",
// "1e+300"), symbols as their text.
std::string atom_text(const orn_atom &a);
// Atoms as text separated by spaces.
std::string atoms_text(long argc, const orn_atom *argv);

// Each class family registers its classes; called by builtin_classes_init.
void print_class_init();
void number_class_init();
void subpatcher_classes_init();
void voices_class_init();
void vexilstorage_class_init();
void test_classes_init();

void print_class_shutdown();
void vexilstorage_class_shutdown();

} // namespace orn::rt
