// Temporary weak definitions of host calls not implemented yet; removed once the runtime is complete.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <host/host.h>
#include <cstdarg>
extern "C" {
// The weak mark lets an ordinary definition of the same name, linked into the same image, take
// this one's place without a duplicate-symbol error. The choice is made for each name on its own,
// so some calls can be replaced while their neighbours here still answer. With C linkage the
// linker matches the name alone and does not compare parameter types, so a changed signature has
// to be changed here too. The atom is left as it was: setting 5 stores nothing.
__attribute__((weak)) orn_err atom_setlong(orn_atom *a, orn_long v) { return {}; }
__attribute__((weak)) orn_err atom_setfloat(orn_atom *a, orn_float v) { return {}; }
__attribute__((weak)) orn_err atom_setsym(orn_atom *a, orn_symbol *s) { return {}; }
__attribute__((weak)) orn_err atom_setobj(orn_atom *a, void *o) { return {}; }
// The empty braces value-initialise whatever the return type is, so one body serves integers (0),
// floats (0.0) and pointers (null). The atom is not read: after atom_setlong(a, 5) this still
// gives 0, not 5.
__attribute__((weak)) orn_long atom_getlong(const orn_atom *a) { return {}; }
__attribute__((weak)) orn_float atom_getfloat(const orn_atom *a) { return {}; }
__attribute__((weak)) orn_symbol * atom_getsym(const orn_atom *a) { return {}; }
__attribute__((weak)) void * atom_getobj(const orn_atom *a) { return {}; }
__attribute__((weak)) long atom_gettype(const orn_atom *a) { return {}; }
// This test and the two after it answer 0 for any atom, a null pointer included, so a caller that
// branches on them takes the branch for plain atoms.
__attribute__((weak)) long atomisdictionary(const orn_atom *a) { return {}; }
__attribute__((weak)) long atomisatomarray(const orn_atom *a) { return {}; }
__attribute__((weak)) long atomisstring(const orn_atom *a) { return {}; }
// The symbol goes back through s, which is not written here. A caller that reads *s afterwards
// gets its own earlier value, so it must be initialised before the call.
__attribute__((weak)) orn_err atom_arg_getsym(orn_symbol **s, long idx, long argc, const orn_atom *argv) { return {}; }
__attribute__((weak)) orn_atombuf * atombuf_new(long argc, const orn_atom *argv) { return {}; }
__attribute__((weak)) void atombuf_free(orn_atombuf *b) {}
// Null for any size, including 0, so a caller has to test the result before writing to it.
__attribute__((weak)) void * sysmem_newptr(long size) { return {}; }
// Null comes back and p is neither freed nor moved. A caller that overwrites its only pointer with
// the result loses the old block, so the result belongs in a second variable first.
__attribute__((weak)) void * sysmem_resizeptr(void *p, long size) { return {}; }
__attribute__((weak)) void sysmem_freeptr(void *p) {}
// The source comes first and the destination second, the reverse of memcpy, so a body that
// forwards to memcpy must swap them. Here dst keeps its old bytes.
__attribute__((weak)) void sysmem_copyptr(const void *src, void *dst, long size) {}
__attribute__((weak)) void * attr_offset_new(const char *name, orn_symbol *type, long flags, orn_method getter, orn_method setter, long offset) { return {}; }
__attribute__((weak)) void * attr_offset_array_new(const char *name, orn_symbol *type, long size, long flags, orn_method getter, orn_method setter, long offsetcount, long offset) { return {}; }
__attribute__((weak)) void * attribute_new(const char *name, orn_symbol *type, long flags, orn_method getter, orn_method setter) { return {}; }
// The arguments after fmt are not read and no va_list is started, so their number and types have
// no effect here.
__attribute__((weak)) void * attribute_new_format(const char *name, orn_symbol *type, long flags, const char *fmt, ...) { return {}; }
// Neither pointer is followed, so the null results of class_new and the attribute makers can be
// handed straight on to the class_ calls.
__attribute__((weak)) orn_err class_addattr(orn_class *c, void *attr) { return {}; }
__attribute__((weak)) void * class_attr_get(orn_class *c, orn_symbol *attrname) { return {}; }
__attribute__((weak)) orn_err class_attr_addattr_parse(orn_class *c, const char *attrname, const char *attrattr, orn_symbol *type, long flags, const char *text) { return {}; }
__attribute__((weak)) orn_err class_attr_addattr_atoms(orn_class *c, const char *attrname, const char *attrattr, orn_symbol *type, long flags, long argc, orn_atom *argv) { return {}; }
// Both argc and argv are results and both stay unwritten. A caller that loops to *argc or frees
// *argv needs them set to 0 and null beforehand.
__attribute__((weak)) orn_err class_attr_getattr(orn_class *c, orn_symbol *attrname, orn_symbol *attrattr, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) orn_err attr_addfilter_clip(void *attr, double min, double max, long usemin, long usemax) { return {}; }
__attribute__((weak)) orn_err class_sticky(orn_class *c, orn_symbol *stickyname, orn_symbol *s, void *o) { return {}; }
__attribute__((weak)) orn_err class_sticky_clear(orn_class *c, orn_symbol *stickyname, orn_symbol *s) { return {}; }
__attribute__((weak)) orn_err object_addattr(void *x, void *attr) { return {}; }
__attribute__((weak)) orn_err object_deleteattr(void *x, orn_symbol *attrname) { return {}; }
__attribute__((weak)) void * object_attr_get(void *x, orn_symbol *attrname) { return {}; }
__attribute__((weak)) orn_err object_attr_getnames(void *x, long *argc, orn_symbol ***names) { return {}; }
__attribute__((weak)) orn_err object_attr_getvalueof(void *x, orn_symbol *attrname, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) orn_err object_attr_setvalueof(void *x, orn_symbol *attrname, long argc, orn_atom *argv) { return {}; }
// Reads back 0 whatever object_attr_setlong was given, as neither call keeps a value.
__attribute__((weak)) orn_long object_attr_getlong(void *x, orn_symbol *attrname) { return {}; }
__attribute__((weak)) orn_err object_attr_setlong(void *x, orn_symbol *attrname, orn_long v) { return {}; }
__attribute__((weak)) orn_float object_attr_getfloat(void *x, orn_symbol *attrname) { return {}; }
__attribute__((weak)) orn_symbol * object_attr_getsym(void *x, orn_symbol *attrname) { return {}; }
__attribute__((weak)) orn_err object_attr_setsym(void *x, orn_symbol *attrname, orn_symbol *s) { return {}; }
__attribute__((weak)) orn_err object_attr_setdisabled(void *x, orn_symbol *attrname, long way) { return {}; }
__attribute__((weak)) long object_attr_getdisabled(void *x, orn_symbol *attrname) { return {}; }
// 0 whatever argc is, so with five atoms a loop over the arguments before the offset runs no
// times.
__attribute__((weak)) long attr_args_offset(short argc, const orn_atom *argv) { return {}; }
__attribute__((weak)) void attr_args_process(void *x, short argc, const orn_atom *argv) {}
// A null class, with the methods and the size ignored. Setup code can still run through
// class_addmethod and class_register, as they do not look into c, but it must not read fields of
// the class itself.
__attribute__((weak)) orn_class * class_new(const char *name, orn_method newfn, orn_method freefn, long size, orn_method menufn, short type, ...) { return {}; }
__attribute__((weak)) orn_err class_register(orn_symbol *name_space, orn_class *c) { return {}; }
__attribute__((weak)) orn_class * class_getifloaded(orn_symbol *name_space, orn_symbol *name) { return {}; }
__attribute__((weak)) orn_err class_addmethod(orn_class *c, orn_method fn, const char *name, ...) { return {}; }
__attribute__((weak)) orn_symbol * class_nameget(orn_class *c) { return {}; }
__attribute__((weak)) void class_obexoffset_set(orn_class *c, long offset) {}
// The result is null in spite of the name, so a caller that tests it sees false.
__attribute__((weak)) void * method_true(void *x) { return {}; }
// A null method, which must be tested for before it is cast and called.
__attribute__((weak)) orn_method zgetfn(void *x, orn_symbol *s) { return {}; }
// The text is neither formatted nor written, so this call and the five message calls after it
// leave no trace, and a mismatch between fmt and its arguments does not show.
__attribute__((weak)) void post(const char *fmt, ...) {}
__attribute__((weak)) void error(const char *fmt, ...) {}
__attribute__((weak)) void object_post(void *x, const char *fmt, ...) {}
__attribute__((weak)) void object_error(void *x, const char *fmt, ...) {}
__attribute__((weak)) void object_warn(void *x, const char *fmt, ...) {}
__attribute__((weak)) void object_error_obtrusive(void *x, const char *fmt, ...) {}
__attribute__((weak)) orn_dictionary * dictionary_new(void) { return {}; }
__attribute__((weak)) orn_err dictionary_appendatoms_flags(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv, long flags) { return {}; }
__attribute__((weak)) orn_err dictionary_appendatoms(orn_dictionary *d, orn_symbol *key, long argc, orn_atom *argv) { return {}; }
// The count and the atoms come back through argc and argv, and neither is touched. The caller must
// judge by what it put there itself, since no copy is made.
__attribute__((weak)) orn_err dictionary_copyatoms(orn_dictionary *d, orn_symbol *key, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) long dictionary_hasentry(orn_dictionary *d, orn_symbol *key) { return {}; }
// 0 entries, even after dictionary_appendatoms, so a loop bounded by this count does not start.
// dictionary_getkeys leaves its own count unwritten and cannot stand in for it.
__attribute__((weak)) long dictionary_getentrycount(orn_dictionary *d) { return {}; }
__attribute__((weak)) orn_err dictionary_getkeys(orn_dictionary *d, long *numkeys, orn_symbol ***keys) { return {}; }
__attribute__((weak)) orn_err dictionary_deleteentry(orn_dictionary *d, orn_symbol *key) { return {}; }
__attribute__((weak)) orn_err dictionary_clone_to_existing(const orn_dictionary *src, orn_dictionary *dst) { return {}; }
__attribute__((weak)) orn_atomarray * atomarray_new(long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) orn_err atomarray_getatoms(orn_atomarray *a, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) orn_err atomarray_setatoms(orn_atomarray *a, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) orn_err atomarray_clone_to_existing(const orn_atomarray *src, orn_atomarray *dst) { return {}; }
__attribute__((weak)) orn_string * string_new(const char *text) { return {}; }
// Null and not an empty text, so test it before passing it to strlen or a %s format.
__attribute__((weak)) const char * string_getptr(orn_string *s) { return {}; }
__attribute__((weak)) orn_err string_clone_to_existing(const orn_string *src, orn_string *dst) { return {}; }
// Null comes back and not d, and *name is not written. A caller that replaces its pointer with the
// result no longer holds d.
__attribute__((weak)) orn_dictionary * dictobj_register(orn_dictionary *d, orn_symbol **name) { return {}; }
// A null result takes no reference, so there is nothing to pair with dictobj_release.
__attribute__((weak)) orn_dictionary * dictobj_findregistered_retain(orn_symbol *name) { return {}; }
__attribute__((weak)) orn_err dictobj_release(orn_dictionary *d) { return {}; }
__attribute__((weak)) orn_atomarray * arrayobj_register(orn_atomarray *a, orn_symbol **name) { return {}; }
__attribute__((weak)) orn_atomarray * arrayobj_findregistered_retain(orn_symbol *name) { return {}; }
__attribute__((weak)) orn_err arrayobj_release(orn_atomarray *a) { return {}; }
__attribute__((weak)) orn_string * stringobj_register(orn_string *s, orn_symbol **name) { return {}; }
__attribute__((weak)) orn_string * stringobj_findregistered_retain(orn_symbol *name) { return {}; }
__attribute__((weak)) orn_err stringobj_release(orn_string *s) { return {}; }
__attribute__((weak)) void eventcontext_begin(long kind, long subtype, long value, void *object) {}
__attribute__((weak)) void eventcontext_end(void) {}
// Null even between eventcontext_begin and eventcontext_end, as neither of them records anything.
__attribute__((weak)) orn_eventcontext * eventcontext_get(void) { return {}; }
__attribute__((weak)) orn_err object_attach_byptr_register(void *client, void *server, orn_symbol *name_space) { return {}; }
__attribute__((weak)) orn_err object_attach_byptr(void *client, void *server) { return {}; }
__attribute__((weak)) orn_err object_detach_byptr(void *client, void *server) { return {}; }
// No client hears of msg: the attach calls above keep no list of who is attached to x.
__attribute__((weak)) orn_err object_notify(void *x, orn_symbol *msg, void *data) { return {}; }
// Null for any class, so a constructor must test the result before it sets its first field.
__attribute__((weak)) void * object_alloc(orn_class *c) { return {}; }
__attribute__((weak)) void * object_new_imp(orn_symbol *name_space, orn_symbol *classname, long argc, void **argv) { return {}; }
// A body that does free x has to call scheduler_drop_object while x is still live, because that
// reads x's serial to find the work queued for it.
__attribute__((weak)) void freeobject(void *x) {}
__attribute__((weak)) orn_err object_free(void *x) { return {}; }
__attribute__((weak)) void * object_clone(void *x) { return {}; }
__attribute__((weak)) orn_symbol * object_classname(void *x) { return {}; }
__attribute__((weak)) long object_classname_compare(void *x, orn_symbol *name) { return {}; }
__attribute__((weak)) void * object_method_imp(void *x, orn_symbol *s, long argc, void **argv) { return {}; }
__attribute__((weak)) orn_err object_method_typed(void *x, orn_symbol *s, long argc, orn_atom *argv, orn_atom *rv) { return {}; }
__attribute__((weak)) orn_err object_getvalueof(void *x, long *argc, orn_atom **argv) { return {}; }
__attribute__((weak)) orn_err object_setvalueof(void *x, long argc, orn_atom *argv) { return {}; }
// *val is not written, so a caller that looks at it without testing the result needs it null
// beforehand.
__attribute__((weak)) void * object_obex_lookup(void *x, orn_symbol *key, void **val) { return {}; }
__attribute__((weak)) orn_err object_obex_store(void *x, orn_symbol *key, void *val) { return {}; }
__attribute__((weak)) void object_obex_dumpout(void *x, orn_symbol *s, long argc, orn_atom *argv) {}
__attribute__((weak)) orn_outlet * outlet_new(void *x, const char *type) { return {}; }
__attribute__((weak)) void * inlet_new(void *x, const char *type) { return {}; }
__attribute__((weak)) void outlet_bang(orn_outlet *o) {}
__attribute__((weak)) void outlet_int(orn_outlet *o, orn_long v) {}
__attribute__((weak)) void outlet_float(orn_outlet *o, double v) {}
__attribute__((weak)) void outlet_list(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv) {}
__attribute__((weak)) void outlet_anything(orn_outlet *o, orn_symbol *s, short argc, orn_atom *argv) {}
// The count is a long here and a short in outlet_list. A count of 40000 put in a 16-bit short
// turns into -25536, so long lists have to come this way.
__attribute__((weak)) void outlet_list_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv) {}
__attribute__((weak)) void outlet_anything_long(orn_outlet *o, orn_symbol *s, long argc, orn_atom *argv) {}
// With 0 connections a loop over them ends before it asks outlet_connection_dest, whose answer
// would be null.
__attribute__((weak)) long outlet_connection_count(orn_outlet *o) { return {}; }
__attribute__((weak)) void * outlet_connection_dest(orn_outlet *o, long n) { return {}; }
__attribute__((weak)) void * object_inlet_get(void *x, long k) { return {}; }
__attribute__((weak)) orn_err class_parameter_addmethod(orn_class *c, orn_method fn, const char *name, long flags, ...) { return {}; }
__attribute__((weak)) orn_err class_parameter_init(orn_class *c) { return {}; }
__attribute__((weak)) orn_err object_parameter_init(void *x, long type) { return {}; }
__attribute__((weak)) void object_parameter_free(void *x) {}
__attribute__((weak)) long object_parameter_is_initialized(void *x) { return {}; }
// This and the next call both answer 0, so code that tests one and then the other takes neither
// branch.
__attribute__((weak)) long object_parameter_is_in_Dovu(void *x) { return {}; }
__attribute__((weak)) long object_parameter_is_in_orntilde(void *x) { return {}; }
__attribute__((weak)) orn_err object_parameter_value_setvalueof(void *x, long argc, orn_atom *argv, long final) { return {}; }
__attribute__((weak)) orn_err object_parameter_setinfo(void *x, long info, long argc, orn_atom *argv) { return {}; }
__attribute__((weak)) orn_err object_parameter_value_changed_nonotify(void *x, long blocking) { return {}; }
// Null here and in jbox_get_nextobject, so a walk over the boxes ends before its first step.
__attribute__((weak)) void * jpatcher_get_firstobject(void *patcher) { return {}; }
__attribute__((weak)) void * jbox_get_nextobject(void *box) { return {}; }
__attribute__((weak)) void * jbox_get_object(void *box) { return {}; }
__attribute__((weak)) orn_symbol * jbox_get_ornclass(void *box) { return {}; }
__attribute__((weak)) orn_symbol * jbox_get_varname(void *box) { return {}; }
__attribute__((weak)) orn_err jbox_set_varname(void *box, orn_symbol *name) { return {}; }
__attribute__((weak)) void * jbox_get_patcher(void *box) { return {}; }
__attribute__((weak)) orn_symbol * jpatcher_uniqueboxname(void *patcher, orn_symbol *classname) { return {}; }
__attribute__((weak)) void * jpatcher_resolvebox(void *patcher, orn_symbol *path, orn_symbol **attr) { return {}; }
// Null for any patcher, so a climb towards the top stops where it began.
__attribute__((weak)) void * jpatcher_get_parentpatcher(void *patcher) { return {}; }
__attribute__((weak)) void * jpatcher_get_box(void *patcher) { return {}; }
__attribute__((weak)) orn_symbol * jpatcher_get_name(void *patcher) { return {}; }
__attribute__((weak)) orn_err jpatcher_set_dirty(void *patcher, long dirty) { return {}; }
__attribute__((weak)) long jpatcher_get_dirty(void *patcher) { return {}; }
__attribute__((weak)) void * jpatcher_get_hubholder(void *patcher) { return {}; }
__attribute__((weak)) void * object_subpatcher(void *x, long *index, void *arg) { return {}; }
__attribute__((weak)) void object_show(long argc, void **boxes, long flags) {}
__attribute__((weak)) void * object_register(orn_symbol *name_space, orn_symbol *name, void *x) { return {}; }
// Null even for a name just given to object_register, which stores nothing.
__attribute__((weak)) void * object_findregistered(orn_symbol *name_space, orn_symbol *name) { return {}; }
__attribute__((weak)) orn_err object_unregister(void *x) { return {}; }
__attribute__((weak)) orn_hashtab * hashtab_new(long slotcount) { return {}; }
__attribute__((weak)) orn_err hashtab_storeflags(orn_hashtab *t, orn_symbol *key, void *val, long flags) { return {}; }
__attribute__((weak)) orn_err hashtab_store(orn_hashtab *t, orn_symbol *key, void *val) { return {}; }
// *val stays as the caller had it, and hashtab_store keeps nothing to be found.
__attribute__((weak)) orn_err hashtab_lookup(orn_hashtab *t, orn_symbol *key, void **val) { return {}; }
__attribute__((weak)) orn_err hashtab_chuckkey(orn_hashtab *t, orn_symbol *key) { return {}; }
__attribute__((weak)) orn_err hashtab_chuck(orn_hashtab *t) { return {}; }
__attribute__((weak)) long hashtab_getsize(orn_hashtab *t) { return {}; }
// scheduler.cpp defines this name and the five after it in one unit, so linking it replaces all
// six together. Its qelem_new also gives null, for a null routine, and its other qelem calls
// return at once on a null element.
__attribute__((weak)) orn_qelem * qelem_new(void *x, orn_method fn) { return {}; }
__attribute__((weak)) void qelem_set(orn_qelem *q) {}
__attribute__((weak)) void qelem_unset(orn_qelem *q) {}
__attribute__((weak)) void qelem_free(orn_qelem *q) {}
// The definition in scheduler.cpp copies the atoms into the queued record, so argv need not
// outlive the call. It takes a null argv only with a count of 0 and refuses a negative count.
__attribute__((weak)) void defer_low(void *x, orn_method fn, orn_symbol *s, short argc, orn_atom *argv) {}
// In scheduler.cpp the list is moved out before its tasks run, so a task installed by a running
// one is not run in that pass.
__attribute__((weak)) void quittask_install(orn_method fn, void *arg) {}
// Null for any text, so gensym("get") and gensym("set") compare equal. The definition in
// symbols.cpp gives one pointer per text and takes a null text as the empty one, and code that
// compares symbols relies on that.
__attribute__((weak)) orn_symbol * gensym(const char *text) { return {}; }
__attribute__((weak)) orn_symbol * gensym_tr(const char *text) { return {}; }
// In symbols.cpp the first name is u000000001. The counter is cut to nine digits, so a name has
// ten characters and fits the 16-byte buffer; a name still in use in the current round, or bound
// to an object, is passed over.
__attribute__((weak)) orn_symbol * symbol_unique(void) { return {}; }
// Null here, so a member such as s_empty cannot be read through it; symbols.cpp returns a table
// filled on first use.
__attribute__((weak)) orn_common_symbols * common_symbols_gettable(void) { return {}; }
}
