// print LABEL: every message reaching the inlet goes to the console as
// "LABEL: message" and into the print log.
#include "classes/classes.hpp"
#include "console/console.hpp"

#include <orn/runtime.h>

#include <cstddef>
#include <vector>

namespace orn::rt {
namespace {

// Turns each message a print object receives into text, then sends it to the console and appends
// it to one log shared by all print objects. The handlers differ only in how they build the text;
// print_line does both writes. print_class_init has to run first, since print_new allocates from
// the class it creates. The log is emptied at init, at shutdown and on request.
struct Print {
    orn_object ob;
    void *obex;
    orn_symbol *label;
};

orn_class *g_print_class = nullptr;
std::vector<PrintLine> g_print_log;

void print_line(Print *x, const std::string &text) {
    // As post("%s: %s") gives it; the text can be as long as a message.
    std::string line = x->label->s_name;
    line += ": ";
    line += text;
    console_add_text(orn::ConsoleKind::Post, nullptr, std::move(line));
    // The log keeps label and message apart, without the ": " that joins them on the console.
    g_print_log.push_back(PrintLine{x, x->label->s_name, text});
}

void *print_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<Print *>(object_alloc(g_print_class));
    if (!x) return nullptr;
    x->label = gensym("print");
    // Going through atom_text lets a number serve as label: an argument of 5 gives "5".
    if (argc > 0 && argv) x->label = gensym(atom_text(argv[0]).c_str());
    return x;
}

void print_bang(Print *x) { print_line(x, "bang"); }
void print_int(Print *x, orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    print_line(x, atom_text(a));
}
void print_float(Print *x, double v) {
    orn_atom a{};
    atom_setfloat(&a, v);
    // A float stays distinguishable from an integer in the log: 2 arrives here as "2.0", in
    // print_int as "2".
    print_line(x, atom_text(a));
}
// The selector is dropped, so list 1 2 prints as "1 2".
void print_list(Print *x, orn_symbol *, long argc, orn_atom *argv) { print_line(x, atoms_text(argc, argv)); }
void print_anything(Print *x, orn_symbol *s, long argc, orn_atom *argv) {
    std::string text = s->s_name;
    if (argc > 0) {
        text += ' ';
        text += atoms_text(argc, argv);
    }
    print_line(x, text);
}

} // namespace

void print_class_init() {
    g_print_log.clear();
    g_print_class =
        class_new("print", orn_method_cast(print_new), nullptr, sizeof(Print), nullptr, ORN_ARG_GIMME, 0);
    class_obexoffset_set(g_print_class, offsetof(Print, obex));
    class_addmethod(g_print_class, orn_method_cast(print_bang), "bang", 0);
    class_addmethod(g_print_class, orn_method_cast(print_int), "int", ORN_ARG_LONG, 0);
    class_addmethod(g_print_class, orn_method_cast(print_float), "float", ORN_ARG_FLOAT, 0);
    class_addmethod(g_print_class, orn_method_cast(print_list), "list", ORN_ARG_GIMME, 0);
    class_addmethod(g_print_class, orn_method_cast(print_anything), "anything", ORN_ARG_GIMME, 0);
    class_register(gensym("box"), g_print_class);
}

void print_class_shutdown() {
    g_print_log.clear();
    g_print_class = nullptr;
}

} // namespace orn::rt

namespace orn {

// Hands out the live log, not a copy: a later print or clear can invalidate references to its
// elements.
const std::vector<PrintLine> &print_log() { return rt::g_print_log; }
void print_log_clear() { rt::g_print_log.clear(); }

} // namespace orn
