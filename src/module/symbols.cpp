// The module globals: the host's common-symbol table, the two classes and the
// module symbols, interned at start-up in the order ext_main needs them (and
// by vexil_obex_kit_init in a module of client classes).
#include "vexil.h"

orn_common_symbols *vexil_common;
vexil_symbols vexil_sym;
orn_class *vexil_class;
orn_class *vexil_obex_class;

namespace {

struct symbol_entry {
    orn_symbol *vexil_symbols::*slot;
    const char *text;
};

// The companion step after "vexil_obex", which ext_main interns on its own
// before it asks the host for the companion class.
constexpr symbol_entry companion_symbols[] = {
    {&vexil_symbols::hash_x, "#X"},
    {&vexil_symbols::top, "<<top>>"},
    {&vexil_symbols::vexil, "vexil"},
    {&vexil_symbols::isvexil, "isvexil"},
    {&vexil_symbols::vexilstorage, "vexilstorage"},
    {&vexil_symbols::isvexilstorage, "isvexilstorage"},
    {&vexil_symbols::autovexil, "autovexil"},
    {&vexil_symbols::isautovexil, "isautovexil"},
    {&vexil_symbols::vexil_new, "vexil_new"},
    {&vexil_symbols::bpatcher, "bpatcher"},
    {&vexil_symbols::poly, "poly~"},
    {&vexil_symbols::pname, "pname"},
    {&vexil_symbols::getp, "getp"},
    {&vexil_symbols::getn, "getn"},
    {&vexil_symbols::autovexil_new, "autovexil_new"},
    {&vexil_symbols::autovexil_notify_free, "autovexil_notify_free"},
    {&vexil_symbols::autovexil_notify_new, "autovexil_notify_new"},
    {&vexil_symbols::resolvename, "resolvename"},
    {&vexil_symbols::invisible, "invisible"},
    {&vexil_symbols::loadbang_vexil, "loadbang_vexil"},
    {&vexil_symbols::off, "off"},
    {&vexil_symbols::linear, "linear"},
    {&vexil_symbols::thresh, "thresh"},
    {&vexil_symbols::ithresh, "ithresh"},
    {&vexil_symbols::pow, "pow"},
    {&vexil_symbols::exp, "exp"},
    {&vexil_symbols::table, "table"},
    {&vexil_symbols::empty, ""},
};

// The symbols that must be in place before the class is registered, so that
// no instance sees an empty slot.
constexpr symbol_entry registration_symbols[] = {
    {&vexil_symbols::prestore, "prestore"},
    {&vexil_symbols::outlet, "outlet"},
    {&vexil_symbols::bindto, "bindto"},
    {&vexil_symbols::restore, "restore"},
    {&vexil_symbols::attribute, "attribute"},
    {&vexil_symbols::valueof, "valueof"},
    {&vexil_symbols::parameter_enable, "parameter_enable"},
    {&vexil_symbols::parameter_initial, "parameter_initial"},
    {&vexil_symbols::parameter_initial_enable, "parameter_initial_enable"},
    {&vexil_symbols::vexilpullvalue, "vexilpullvalue"},
    {&vexil_symbols::set_default, "set_default"},
    {&vexil_symbols::array, "array"},
};

template <size_t N> void intern(const symbol_entry (&table)[N]) {
    for (const symbol_entry &e : table)
        vexil_sym.*e.slot = gensym(e.text);
}

} // namespace

void vexil_intern_companion_symbols() { intern(companion_symbols); }

void vexil_intern_registration_symbols() { intern(registration_symbols); }

void vexil_obex_kit_init() {
    vexil_common = common_symbols_gettable();
    vexil_sym.vexil_obex = gensym("vexil_obex");
    vexil_intern_companion_symbols();
    vexil_intern_registration_symbols();
}
