// The module globals: the host's common-symbol table, the two classes and the
// module symbols, interned at start-up in the order ext_main needs them.
#include "vexil.h"

orn_common_symbols *vexil_common;
vexil_symbols vexil_sym;
orn_class *vexil_class;
orn_class *vexil_obex_class;

// The symbols of the companion step that follow "vexil_obex", which ext_main
// interns on its own before it asks the host for the companion class.
void vexil_intern_companion_symbols() {
    vexil_symbols &s = vexil_sym;
    s.hash_x = gensym("#X");
    s.top = gensym("<<top>>");
    s.vexil = gensym("vexil");
    s.isvexil = gensym("isvexil");
    s.vexilstorage = gensym("vexilstorage");
    s.isvexilstorage = gensym("isvexilstorage");
    s.autovexil = gensym("autovexil");
    s.isautovexil = gensym("isautovexil");
    s.vexil_new = gensym("vexil_new");
    s.bpatcher = gensym("bpatcher");
    s.poly = gensym("poly~");
    s.pname = gensym("pname");
    s.getp = gensym("getp");
    s.getn = gensym("getn");
    s.autovexil_new = gensym("autovexil_new");
    s.autovexil_notify_free = gensym("autovexil_notify_free");
    s.autovexil_notify_new = gensym("autovexil_notify_new");
    s.resolvename = gensym("resolvename");
    s.invisible = gensym("invisible");
    s.loadbang_vexil = gensym("loadbang_vexil");
    s.off = gensym("off");
    s.linear = gensym("linear");
    s.thresh = gensym("thresh");
    s.ithresh = gensym("ithresh");
    s.pow = gensym("pow");
    s.exp = gensym("exp");
    s.table = gensym("table");
    s.empty = gensym("");
}

// The symbols that must be in place before the class is registered, so that
// no instance sees an empty slot.
void vexil_intern_registration_symbols() {
    vexil_symbols &s = vexil_sym;
    s.prestore = gensym("prestore");
    s.outlet = gensym("outlet");
    s.bindto = gensym("bindto");
    s.restore = gensym("restore");
    s.attribute = gensym("attribute");
    s.valueof = gensym("valueof");
    s.parameter_enable = gensym("parameter_enable");
    s.parameter_initial = gensym("parameter_initial");
    s.parameter_initial_enable = gensym("parameter_initial_enable");
    s.vexilpullvalue = gensym("vexilpullvalue");
}
