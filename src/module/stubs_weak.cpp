// Temporary weak definitions of module routines not written yet; removed once every subsystem is in.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "vexil.h"
// A weak definition gives way at link time to a strong one with the same signature, so a routine
// can be added without touching this list. If the strong one sits in a static library, the linker
// may keep the stub, since a weak definition already satisfies the reference and the library
// member isn't pulled in.
__attribute__((weak)) void vexil_intern_companion_symbols() {}
__attribute__((weak)) void vexil_intern_registration_symbols() {}
// The strong versions of this and the next four routines are in accessors.cpp. An empty pair of
// braces returns the zero value of whatever the return type is: a null pointer here, false or 0
// elsewhere.
__attribute__((weak)) void * vexil_getb(vexil_object *x) { return {}; }
__attribute__((weak)) void * vexil_getp(vexil_object *x) { return {}; }
__attribute__((weak)) void * vexil_getn(vexil_object *x) { return {}; }
__attribute__((weak)) void * vexil_setp(vexil_object *x, void *patcher) { return {}; }
// Unlike the strong version, it writes nothing to text, so the caller's buffer keeps what it held.
__attribute__((weak)) void * vexil_assist(vexil_object *x, void *box, long kind, long index, char *text) { return {}; }
// While this stub is linked the class can be registered, but its constructor yields a null pointer
// in place of an instance.
__attribute__((weak)) void * vexil_new(orn_symbol *s, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) void vexil_free(vexil_object *x) {}
__attribute__((weak)) void vexil_load(vexil_object *x) {}
__attribute__((weak)) bool vexil_in_load_context() { return false; }
__attribute__((weak)) bool vexil_parameter_mode(vexil_object *x) { return false; }
__attribute__((weak)) bool vexil_make_self_attr(vexil_object *x) { return false; }
__attribute__((weak)) void vexil_remove_self_attr(vexil_object *x) {}
__attribute__((weak)) void vexil_reset_default(vexil_object *x, orn_symbol *attrname) {}
__attribute__((weak)) orn_err vexil_self_attr_set(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
// Installed as the "type" setter, so while it is in force a new type is dropped: the field changes
// only if the setter writes it.
__attribute__((weak)) orn_err vexil_set_type(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
// Returns the zero error code without touching argc or argv, so a caller must set both beforehand
// or it reads whatever was there. The same holds for the other stubs that hand back atoms through
// argc and argv.
__attribute__((weak)) orn_err vexil_get_type(vexil_object *x, void *attr, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) orn_symbol * vexil_attr_type(void *attr) { return {}; }
__attribute__((weak)) orn_err vexil_attr_get(void *attr, vexil_object *x, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) orn_err vexil_attr_set(void *attr, vexil_object *x, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) orn_symbol * vexil_attr_name(void *attr) { return {}; }
__attribute__((weak)) bool vexil_atom_is_owned_kind(const orn_atom *a) { return false; }
__attribute__((weak)) orn_err vexil_fetch_value(vexil_object *x, long *argc, orn_atom **argv) { return {}; }
// Answers "setvalueof": the atoms are dropped and the zero code is returned.
__attribute__((weak)) orn_err vexil_store_value(vexil_object *x, long argc, orn_atom *argv) { return {}; }
// Registered for "bang", which therefore produces no output while this is linked.
__attribute__((weak)) void vexil_output_value(vexil_object *x) {}
__attribute__((weak)) void vexil_output_if_thru(vexil_object *x) {}
__attribute__((weak)) orn_err vexil_get_value(vexil_object *x, long *argc, orn_atom **argv) { return {}; }
// The getter of "size", an attribute with no storage behind it, so no count can be read until the
// strong routine is linked.
__attribute__((weak)) orn_err vexil_get_size(vexil_object *x, void *attr, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) void vexil_append_to_dictionary(vexil_object *x, orn_dictionary *d) {}
// This routine and those for "float", "list", "anything" and "dictionary" are registered as
// parameter messages. With the stubs the host finds a handler for each and the input simply
// disappears.
__attribute__((weak)) void vexil_int(vexil_object *x, orn_long n) {}
__attribute__((weak)) void vexil_float(vexil_object *x, double f) {}
__attribute__((weak)) void vexil_list(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv) {}
__attribute__((weak)) void vexil_anything(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv) {}
__attribute__((weak)) void vexil_assign(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv) {}
__attribute__((weak)) void vexil_dictionary(vexil_object *x, orn_symbol *name) {}
// Handles the "init" message; the stub leaves the current value in place.
__attribute__((weak)) void vexil_init(vexil_object *x) {}
__attribute__((weak)) long vexil_resolve_target(void *patcher, vexil_binding *record) { return {}; }
__attribute__((weak)) void * vexil_find_nested_box(void *patcher, int32_t depth, orn_symbol **components) { return {}; }
// Setter of "bindto". The attribute has a custom setter, so the stub leaves the path in the
// binding record unchanged.
__attribute__((weak)) orn_err vexil_set_bindto(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) void vexil_bind_report(vexil_object *x, orn_symbol *path) {}
__attribute__((weak)) long vexil_bind(vexil_object *x, orn_symbol *path) { return {}; }
__attribute__((weak)) void vexil_attach_target(vexil_object *x, void *box) {}
__attribute__((weak)) void vexil_unbind(vexil_object *x, void *patcher, vexil_binding *record, long clear_path) {}
__attribute__((weak)) void vexil_clear_binding(vexil_binding *record, long clear_path) {}
__attribute__((weak)) void vexil_rebind_task(vexil_object *x, orn_symbol *s, short argc, orn_atom *argv) {}
__attribute__((weak)) bool vexil_has_cord(vexil_object *x) { return false; }
__attribute__((weak)) void * vexil_userconnect(vexil_object *x, void *outlet) { return {}; }
__attribute__((weak)) void vexil_connect_outlet(vexil_object *x, long flag) {}
__attribute__((weak)) void vexil_disconnect_cord(void *patcher, void *srcbox, long outlet, void *dstbox, long inlet) {}
// Registered for "notify", so each notification is swallowed and answered with zero.
__attribute__((weak)) orn_err vexil_notify(vexil_object *x, orn_symbol *sender_name, orn_symbol *msg, void *sender, void *data) { return {}; }
__attribute__((weak)) long vexil_classify_notification(vexil_binding *record, orn_symbol *msg, void *sender, void *data) { return {}; }
// Setter of "name": with the stub the name field stays as it is, and vexil_getn goes on returning
// the old pointer.
__attribute__((weak)) orn_err vexil_set_name(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) long vexil_name_conflict(vexil_object *x, orn_symbol *requested) { return {}; }
__attribute__((weak)) orn_symbol * vexil_match_box_name(void *patcher, void *box, orn_symbol *requested) { return {}; }
__attribute__((weak)) bool vexil_is_generated_name(orn_symbol *name) { return false; }
__attribute__((weak)) void vexil_sync_name_from_box(vexil_object *x, orn_symbol *s, short argc, orn_atom *argv) {}
__attribute__((weak)) orn_symbol * vexil_box_name(void *box) { return {}; }
__attribute__((weak)) orn_symbol * vexil_patcher_name(void *patcher, long assign) { return {}; }
__attribute__((weak)) void vexil_strip_extension(char *text) {}
__attribute__((weak)) void vexil_append_index(orn_symbol **name, int32_t index) {}
__attribute__((weak)) void vexil_announce(void *object, orn_symbol *message) {}
__attribute__((weak)) void vexil_announce_upward(void *object, void *patcher, void **patchers, orn_symbol **names, long depth, orn_symbol *message, long *accepted) {}
__attribute__((weak)) void * vexil_bubble_now(vexil_object *x, orn_symbol *message) { return {}; }
// Setter of "invisible"; the flag isn't stored while the stub is in force.
__attribute__((weak)) orn_err vexil_set_invisible(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) void vexil_exclude_open(vexil_object *x) {}
__attribute__((weak)) long vexil_exclude_add(orn_symbol *key, orn_symbol *boxname, vexil_object *x) { return {}; }
__attribute__((weak)) long vexil_exclude_remove(orn_symbol *key, orn_symbol *boxname, vexil_object *x) { return {}; }
__attribute__((weak)) void vexil_exclude_release(void *patcher) {}
__attribute__((weak)) orn_err vexil_set_default_interp(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) orn_err vexil_get_default_interp(vexil_object *x, void *attr, long *argc, orn_atom **argv) { return {}; }
// The stub rejects each symbol. It is replaced together with the setter that calls it, as both
// strong versions are in interp.cpp; splitting them could leave the setter refusing valid names
// such as "linear".
__attribute__((weak)) bool vexil_is_interp_name(orn_symbol *s) { return false; }
// The strong versions of this and the next routine are in initial.cpp.
__attribute__((weak)) orn_err vexil_set_initial(vexil_object *x, void *attr, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) orn_err vexil_get_initial(vexil_object *x, void *attr, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) void * vexil_dblclick(vexil_object *x) { return {}; }
__attribute__((weak)) void * vexil_pull_value(vexil_object *x) { return {}; }
__attribute__((weak)) void vexil_parameter_branch(vexil_object *x) {}
__attribute__((weak)) void vexil_handoff(vexil_object *x, long argc, orn_atom *argv, long final) {}
// Constructor of the companion class. companion_class can still register the class with this stub,
// but creating an instance yields null.
__attribute__((weak)) void * vexil_obex_new(void *owner, void *patcher, void *box, orn_symbol *name) { return {}; }
// Destructor of the companion class, which companion_class passes to class_new beside the
// constructor; the two should be replaced together, so that whatever the constructor acquires is
// also released.
__attribute__((weak)) void vexil_obex_free(vexil_obex_object *c) {}
__attribute__((weak)) void vexil_obex_name_task(vexil_obex_object *c) {}
