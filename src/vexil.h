// The vexil module: the instance record, the module globals and every
// routine that one subsystem calls in another. Each routine is defined in the
// subsystem folder named beside it. What the companion's client kit shares
// with the module (the companion's record, the common symbols, a few naming
// routines) is in companion/kit.h, which the kit builds from without this header.
#pragma once

#include "companion/kit.h"

#include <host/host.h>

#include <cstdint>
#ifdef ORN_CHECK_CACHES
#include <cstdio>
#include <cstdlib>
#endif

// ---- records ------------------------------------------------------------

struct vexil_binding {
    orn_symbol *bindto;      // the colon-separated target path; empty means none
    void *target_box;        // box of the bound target; none means not bound
    void *target_object;     // owner of the bound attribute; none: the box's object
    orn_symbol *target_attr; // bound attribute; empty means the target's own value
};

struct vexil_echo;

// The self-value unit's state in the instance record: read and written by
// src/core/self_value.cpp and the unit's inline part (end of this header) alone.
class vexil_self_value_state {
    friend struct vexil_self_value_unit;
    void *owning_attr;   // the self-value attribute whose value holds a clone of ours; none: none does
    uint8_t set_reached; // the self-value attribute's set routine ran, or a store by name is on its way
                         // (vexil_store_self)
    // The answer of a store from the inlet: during its write, for the set routine
    // (vexil_store_self); then, when the instance alone heard the store, for the output right
    // after it, cleared by its read (vexil_output_after_own_store): the self-value attribute is
    // the one named like the instance, and the answer may hold its atoms. Otherwise none.
    const orn_alone_write *store_answer;
};

// What a write into the instance (a recall's, a message's) reads lies in the
// first two lines of the record (the host starts an object's record on a
// line): the flags and the outlet with the binding in the first, the
// self-value, the name, thru and the hand-backs in the second. What the
// rest of its life reads (loading, saving, the inlet's buffer) after.
struct vexil_object {
    orn_object ob;
    uint8_t param_busy;
    uint8_t busy;
    uint8_t loading;
    uint8_t from_inlet;
    uint8_t own_store; // the instance stores a value of its own (`load`, "init"), not one handed back
    // An inlet store runs out of parameter mode, and parameter_enable has not changed since.
    uint8_t plain_store;
    // parameter_enable as last read (parameter/branch.cpp): 0 not read since
    // it last changed, 1 off, 2 on. Every change of it is announced to the
    // instance, which clears this then (binding/notify.cpp).
    uint8_t param_mode_read;
    char default_active;
    orn_outlet *value_outlet;
    vexil_binding binding;
    void *self_attr; // the self-value attribute (core/self_value.cpp); none while bound
    vexil_self_value_state self_value;
    orn_symbol *name;
    orn_long thru;
    // Values handed to the parameter system, waiting to come back, oldest first (value.cpp).
    vexil_echo *echoes;
    orn_long default_priority;
    orn_symbol *type;
    void *obex;
    orn_outlet *bindto_outlet;
    char dirty;
    char autorestore;
    char invisible;
    uint8_t load_queued;
    uint8_t connect_queued; // the deferred work of "userconnect" waits to run (see cord.cpp)
    uint8_t published; // kinds whose registry holds, under shared_data_name, an object of ours (value.cpp)
    int32_t restore_count;
    orn_atombuf *creation_args;
    orn_qelem *load_task;
    orn_atom *restore_atoms;
    orn_atom default_interp[2];
    orn_symbol *exclude_key;
    void *patcher;
    void *box;
    int32_t initial_count;
    orn_atom *initial_atoms;
    orn_atom *inlet_buffer; // 256 atoms, made by the first message that needs them (inlet.cpp)
    orn_symbol *shared_data_name;
};

// ---- module globals (src/module/symbols.cpp) ------------------------------

struct vexil_symbols {
    // companion step
    orn_symbol *vexil_obex, *hash_x, *top, *vexil, *isvexil, *vexilstorage;
    orn_symbol *isvexilstorage, *autovexil, *isautovexil, *vexil_new, *bpatcher, *poly;
    orn_symbol *pname, *getp, *getn, *autovexil_new, *autovexil_notify_free;
    orn_symbol *autovexil_notify_new, *resolvename, *invisible, *loadbang_vexil;
    orn_symbol *off, *linear, *thresh, *ithresh, *pow, *exp, *table, *empty;
    // before registration
    orn_symbol *prestore, *outlet, *bindto, *restore, *attribute;
    orn_symbol *valueof, *parameter_enable, *parameter_initial, *parameter_initial_enable;
    orn_symbol *vexilpullvalue, *set_default, *array;
    // on first use
    orn_symbol *hash_p, *parameter_hub, *show_window;
};

// vexil_common (the host's common symbols) and vexil_is_name: companion/kit.h.
VEXIL_HIDDEN extern vexil_symbols vexil_sym; // the module symbols
VEXIL_HIDDEN extern orn_class *vexil_class;
VEXIL_HIDDEN extern orn_class *vexil_obex_class;

// ---- module (src/module) ---------------------------------------------------
extern "C" VEXIL_HIDDEN void vexil_intern_companion_symbols();
extern "C" VEXIL_HIDDEN void vexil_intern_registration_symbols();
extern "C" VEXIL_HIDDEN void *vexil_getb(vexil_object *x);
extern "C" VEXIL_HIDDEN void *vexil_getp(vexil_object *x);
extern "C" VEXIL_HIDDEN void *vexil_getn(vexil_object *x);
extern "C" VEXIL_HIDDEN void *vexil_setp(vexil_object *x, void *patcher);
extern "C" VEXIL_HIDDEN void *vexil_assist(vexil_object *x, void *box, long kind, long index, char *text);

// ---- core (src/core) -------------------------------------------------------

// A watch on an instance for the time of a call out of the module (a write,
// an output, a notification) that may run code which frees the instance. The
// free method (lifecycle.cpp) marks every watch on it; once gone() is true the
// code after the call touches nothing of the instance. Watches nest as the
// calls do; they are made on most of a message's steps, so they are inline.
struct vexil_watch;
// lifecycle.cpp: the innermost watch, linked to the ones outside it through outer.
extern VEXIL_HIDDEN vexil_watch *vexil_innermost_watch;
struct VEXIL_HIDDEN vexil_watch {
    explicit vexil_watch(vexil_object *watched) : x(watched), freed(false), outer(vexil_innermost_watch) {
        vexil_innermost_watch = this;
    }
    ~vexil_watch() { vexil_innermost_watch = outer; }
    vexil_watch(const vexil_watch &) = delete;
    vexil_watch &operator=(const vexil_watch &) = delete;
    bool gone() const { return freed; }

    vexil_object *x;
    bool freed;
    vexil_watch *outer;
};

// lifecycle.cpp
extern "C" VEXIL_HIDDEN void *vexil_new(orn_symbol *s, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN void vexil_free(vexil_object *x);
extern "C" VEXIL_HIDDEN void vexil_load(vexil_object *x);
VEXIL_HIDDEN bool vexil_in_load_context();
// Frees a saved value waiting for `load` (and a clone in its first atom).
VEXIL_HIDDEN void vexil_release_saved_value(vexil_object *x);

// self_value.cpp: the self-value attribute, named like the instance, that
// holds the value while the instance is unbound. Every routine that makes,
// removes, carries over, stores into or reads it is here.
// Makes it, empty, of the instance's name and `type`; false when there is none then.
VEXIL_HIDDEN bool vexil_make_self_attr(vexil_object *x);
// Makes it holding the integer 0, set through its "set" method.
VEXIL_HIDDEN bool vexil_make_self_value(vexil_object *x);
// The new instance's first one, holding 0 (vexil_make_self_value).
VEXIL_HIDDEN bool vexil_new_self_value(vexil_object *x);
// Frees the object its value owns and removes it.
VEXIL_HIDDEN void vexil_remove_self_attr(vexil_object *x);
// Frees the object its value owns; the attribute goes with the instance (free).
VEXIL_HIDDEN void vexil_release_self_value(vexil_object *x);
// The carry-over to the next self-value attribute (a rename): the value of
// the one that goes, with a clone of its own of the object that attribute
// owned. Read and written by the self-value unit alone.
class vexil_carried_value {
    friend struct vexil_self_value_unit;
    long count = 0;
    orn_atom *atoms = nullptr;
    void *clone = nullptr; // the first atom's object, made for the carry-over
};
// Takes the value of the self-value attribute, if any, and removes the attribute.
VEXIL_HIDDEN vexil_carried_value vexil_take_self_attr(vexil_object *x);
// With remake, makes the self-value attribute of the instance's name, holding
// the carried value (the integer 0 when there was none): told, through its
// "set" method, which tells clients of the change; otherwise quietly. Frees
// what is left of the carried value.
VEXIL_HIDDEN void vexil_give_self_value(vexil_object *x, vexil_carried_value &v, bool remake, bool told);
// Renames the instance to name, carrying its self-value attribute over to a
// new one of that name (take, then give, remaking). The box is not touched.
VEXIL_HIDDEN void vexil_carry_self_attr(vexil_object *x, orn_symbol *name, bool told);
// Stores a value into the attribute named like the instance, by name;
// *missing when no attribute of that name took it (the instance still there).
// A value at the inlet is written by object_attr_setvalueof_alone, whose
// answer says withheld (1) only while the instance alone heard the change and
// nothing else ran since (vexil_answer_own_change), so that the store's own
// notification would reach the instance alone too; its stored, when not
// none, is then the value as the attribute's "get" gives it after the store,
// valid until the attribute is written again.
inline orn_err vexil_store_self(vexil_object *x, long argc, orn_atom *argv, const vexil_watch &watch,
                                bool *missing, orn_alone_write *answer);
// Reads the self-value attribute's value by the getter protocol into the
// caller's array of *argc atoms, or a new one; false, with nothing to free,
// when it is not the attribute named like the instance or the value may not
// fit the array. The attribute is looked up by name, except in the output
// right after a store that the instance alone heard (vexil_output_after_own_store).
inline bool vexil_read_self(vexil_object *x, long *argc, orn_atom **argv);
// vexil_output_if_thru right after a store of the instance's own value that
// it alone heard, whose answer handed out no atoms to send (value.cpp sends
// those): nothing but its own code ran since that store wrote the attribute
// named like the instance, so the output's read takes the self-value
// attribute without looking it up (the check build looks it up all the
// same). watch is the store's.
inline void vexil_output_after_own_store(vexil_object *x, const vexil_watch &watch,
                                         const orn_alone_write &answer);
// `type`: the self-value attribute's host type.
extern "C" VEXIL_HIDDEN orn_err vexil_set_type(vexil_object *x, void *attr, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN orn_err vexil_get_type(vexil_object *x, void *attr, long *argc, orn_atom **argv);

// attribute.cpp: type query, name, get and set methods of an attribute object.
VEXIL_HIDDEN orn_symbol *vexil_attr_type(void *attr);
VEXIL_HIDDEN orn_err vexil_attr_get(void *attr, vexil_object *x, long *argc, orn_atom **argv);
VEXIL_HIDDEN orn_err vexil_attr_set(void *attr, vexil_object *x, long argc, orn_atom *argv);
VEXIL_HIDDEN orn_symbol *vexil_attr_name(void *attr);
// True when the atom holds a dictionary, an atom array or a string.
inline bool vexil_atom_is_owned_kind(const orn_atom *a) {
    // Only an object atom can hold one; most values are numbers.
    if (atom_gettype(a) != ORN_ATOM_OBJ) return false;
    return atomisdictionary(a) || atomisatomarray(a) || atomisstring(a);
}

// value.cpp: the value, wherever it is kept.
VEXIL_HIDDEN orn_err vexil_fetch_value(vexil_object *x, long *argc, orn_atom **argv);
extern "C" VEXIL_HIDDEN orn_err vexil_store_value(vexil_object *x, long argc, orn_atom *argv);
// vexil_store_value for a value the instance stores of itself (the restore of
// `load`, "init"), which is never a value handed back.
VEXIL_HIDDEN orn_err vexil_store_own(vexil_object *x, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN void vexil_output_value(vexil_object *x);
VEXIL_HIDDEN void vexil_output_if_thru(vexil_object *x);
extern "C" VEXIL_HIDDEN orn_err vexil_get_value(vexil_object *x, long *argc, orn_atom **argv);
extern "C" VEXIL_HIDDEN orn_err vexil_get_size(vexil_object *x, void *attr, long *argc, orn_atom **argv);
extern "C" VEXIL_HIDDEN void vexil_append_to_dictionary(vexil_object *x, orn_dictionary *d);
// value.cpp: shared data. Frees the objects the instance published under
// shared_data_name (of every kind), and nothing that others registered under
// that name.
VEXIL_HIDDEN void vexil_release_shared_data(vexil_object *x);
// An object the instance published goes away (its going-away notification):
// it is no longer the instance's to release.
VEXIL_HIDDEN void vexil_forget_shared_data(vexil_object *x, void *object);
// value.cpp: echoes through the parameter system. While the output of a
// value handed back by the parameter system runs, the instance whose change
// that value carries; none otherwise.
extern VEXIL_HIDDEN vexil_object *vexil_handback_origin;
// The instance whose change the output now running carries: the outermost
// instance storing or outputting, or, inside the output of a value handed
// back by the parameter system, the instance that value came from. None when
// no instance is storing or outputting.
VEXIL_HIDDEN vexil_object *vexil_echo_origin();
// A value is handed to the parameter system, carrying origin's change (none:
// a change of its own); false when that cannot be noted.
VEXIL_HIDDEN bool vexil_push_echo(vexil_object *x, vexil_object *origin);
// The value last noted with vexil_push_echo was not taken over.
VEXIL_HIDDEN void vexil_drop_last_echo(vexil_object *x);
// Frees every value still noted as waiting (free).
VEXIL_HIDDEN void vexil_release_echoes(vexil_object *x);

// inlet.cpp
extern "C" VEXIL_HIDDEN void vexil_int(vexil_object *x, orn_long n);
extern "C" VEXIL_HIDDEN void vexil_float(vexil_object *x, double f);
extern "C" VEXIL_HIDDEN void vexil_list(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN void vexil_anything(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN void vexil_assign(vexil_object *x, orn_symbol *s, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN void vexil_dictionary(vexil_object *x, orn_symbol *name);
extern "C" VEXIL_HIDDEN void vexil_init(vexil_object *x);

// ---- binding (src/binding) --------------------------------------------------
// resolve.cpp
VEXIL_HIDDEN long vexil_resolve_target(void *patcher, vexil_binding *record);
VEXIL_HIDDEN void *vexil_find_nested_box(void *patcher, int32_t depth, orn_symbol **components);
// bind.cpp
extern "C" VEXIL_HIDDEN orn_err vexil_set_bindto(vexil_object *x, void *attr, long argc, orn_atom *argv);
VEXIL_HIDDEN void vexil_bind_report(vexil_object *x, orn_symbol *path);
VEXIL_HIDDEN long vexil_bind(vexil_object *x, orn_symbol *path);
VEXIL_HIDDEN void vexil_attach_target(vexil_object *x, void *box);
VEXIL_HIDDEN void vexil_unbind(vexil_object *x, void *patcher, vexil_binding *record, long clear_path);
VEXIL_HIDDEN void vexil_clear_binding(vexil_binding *record, long clear_path);
extern "C" VEXIL_HIDDEN void vexil_rebind_task(vexil_object *x, orn_symbol *s, short argc, orn_atom *argv);
// True when binding x by value to the object in box would close a ring of
// vexil objects bound by value (or lead into one).
VEXIL_HIDDEN bool vexil_closes_ring(vexil_object *x, void *box);
// The console error for a refused ring; path may be none.
VEXIL_HIDDEN void vexil_report_ring(vexil_object *x, orn_symbol *path);
// An instance left without target takes its value back: a missing self-value
// attribute is made again and given the integer 0 through "int".
VEXIL_HIDDEN void vexil_reclaim_value(vexil_object *x);
// Binds by cord when the middle outlet has one; an instance still without
// target then takes its value back (vexil_reclaim_value).
VEXIL_HIDDEN void vexil_fall_back(vexil_object *x);
// cord.cpp
// True when the middle outlet's first connection has a destination.
VEXIL_HIDDEN bool vexil_has_cord(vexil_object *x);
extern "C" VEXIL_HIDDEN void *vexil_userconnect(vexil_object *x, void *outlet);
VEXIL_HIDDEN void vexil_connect_outlet(vexil_object *x, long flag);
VEXIL_HIDDEN void vexil_disconnect_cord(void *patcher, void *srcbox, long outlet, void *dstbox, long inlet);
// notify.cpp
extern "C" VEXIL_HIDDEN orn_err vexil_notify(vexil_object *x, orn_symbol *sender_name, orn_symbol *msg,
                                             void *sender, void *data);
VEXIL_HIDDEN long vexil_classify_notification(vexil_binding *record, orn_symbol *msg, void *sender,
                                              void *data);
// A change of the value: told to the parameter system in parameter mode
// (none for a plain store), then output under `thru` and forwarded to the
// clients ("modified", data as the change's). The report is true when the
// parameter system was told, which may have run anything.
inline bool vexil_report_value_changed(vexil_object *x);
VEXIL_HIDDEN void vexil_forward_change(vexil_object *x, void *data);
// What the instance does with the change of its self-value attribute during
// one of its stores when it alone hears it (the host withheld the
// notification): as vexil_notify. True when nothing but the instance's own
// code ran, so its own notifications still reach itself alone, and need not
// be sent.
inline bool vexil_answer_own_change(vexil_object *x);

// ---- naming (src/naming) ----------------------------------------------------
// instance.cpp
extern "C" VEXIL_HIDDEN orn_err vexil_set_name(vexil_object *x, void *attr, long argc, orn_atom *argv);
VEXIL_HIDDEN long vexil_name_conflict(vexil_object *x, orn_symbol *requested);
// Gives the own box the instance's name again after the box's name was refused.
VEXIL_HIDDEN void vexil_restore_box_name(vexil_object *x);
VEXIL_HIDDEN bool vexil_is_generated_name(orn_symbol *name);
extern "C" VEXIL_HIDDEN void vexil_sync_name_from_box(vexil_object *x, orn_symbol *s, short argc,
                                                      orn_atom *argv);
// patcher.cpp
VEXIL_HIDDEN orn_symbol *vexil_patcher_name(void *patcher, long assign);
// True when a path component names the patcher: its name, or for the first
// voice of a hosting object also its name followed by ".0". Assigns nothing.
VEXIL_HIDDEN bool vexil_patcher_answers_to(void *patcher, orn_symbol *component);
VEXIL_HIDDEN void vexil_strip_extension(char *text);
VEXIL_HIDDEN void vexil_append_index(orn_symbol **name, int32_t index);
// announce.cpp
VEXIL_HIDDEN void vexil_announce_upward(void *object, void *patcher, void **patchers, orn_symbol **names,
                                        long depth, orn_symbol *message, long *accepted);
extern "C" VEXIL_HIDDEN void *vexil_bubble_now(vexil_object *x, orn_symbol *message);
extern "C" VEXIL_HIDDEN orn_err vexil_set_invisible(vexil_object *x, void *attr, long argc, orn_atom *argv);
// exclude.cpp
VEXIL_HIDDEN void vexil_exclude_open(vexil_object *x);
VEXIL_HIDDEN long vexil_exclude_add(orn_symbol *key, orn_symbol *boxname, vexil_object *x);
VEXIL_HIDDEN long vexil_exclude_remove(orn_symbol *key, orn_symbol *boxname, vexil_object *x);
extern "C" VEXIL_HIDDEN void vexil_exclude_release(void *patcher);

// ---- hints (src/hints) -------------------------------------------------------
extern "C" VEXIL_HIDDEN orn_err vexil_set_default_interp(vexil_object *x, void *attr, long argc,
                                                         orn_atom *argv);
extern "C" VEXIL_HIDDEN orn_err vexil_get_default_interp(vexil_object *x, void *attr, long *argc,
                                                         orn_atom **argv);
VEXIL_HIDDEN bool vexil_is_interp_name(orn_symbol *s);
extern "C" VEXIL_HIDDEN orn_err vexil_set_initial(vexil_object *x, void *attr, long argc, orn_atom *argv);
extern "C" VEXIL_HIDDEN orn_err vexil_get_initial(vexil_object *x, void *attr, long *argc, orn_atom **argv);

// ---- parameter (src/parameter) ----------------------------------------------
// True when the instance is in parameter mode (`parameter_enable`), which is
// read once after each change of it: every change is announced to the
// instance, which forgets the mode it read then (binding/notify.cpp). The
// kept mode is answered inline; the check build reads the attribute each time
// and stops on a difference (branch.cpp, vexil_read_parameter_mode).
VEXIL_HIDDEN bool vexil_read_parameter_mode(vexil_object *x);
inline bool vexil_parameter_mode(vexil_object *x) {
#ifndef ORN_CHECK_CACHES
    if (x->param_mode_read) return x->param_mode_read == 2;
#endif
    return vexil_read_parameter_mode(x);
}

inline bool vexil_report_value_changed(vexil_object *x) {
    if (x->plain_store || !vexil_parameter_mode(x)) return false;
    object_parameter_value_changed_nonotify(x, 1);
    return true;
}

inline bool vexil_answer_own_change(vexil_object *x) {
    // What vexil_notify does with the change of the self-value attribute.
    if (vexil_report_value_changed(x)) {
        vexil_forward_change(x, x->self_attr);
        return false;
    }
    // vexil_forward_change without calls: the instance is storing, so its
    // output waits for the end of the store (busy), and its "modified" would
    // reach the instance alone, which needs nothing of it. Whatever reaches
    // the instance alone from its self-value attribute reaches nobody else
    // from the instance either (docs/host.md, "A host extension: a write its
    // owner alone hears").
    return true;
}
extern "C" VEXIL_HIDDEN void *vexil_dblclick(vexil_object *x);
extern "C" VEXIL_HIDDEN void *vexil_pull_value(vexil_object *x);
VEXIL_HIDDEN void vexil_parameter_branch(vexil_object *x);
// Value handoff of the inlet messages: parameter system or store with from_inlet.
VEXIL_HIDDEN void vexil_handoff(vexil_object *x, long argc, orn_atom *argv, long final);

// ---- companion (src/companion) ------------------------------------------------
extern "C" VEXIL_HIDDEN void *vexil_obex_new(void *owner, void *patcher, void *box, orn_symbol *name);
extern "C" VEXIL_HIDDEN void vexil_obex_free(vexil_obex_object *c);
// The companion's record, its naming task and the client kit: companion/kit.h.

// ---- the self-value unit's inline part (src/core/self_value.cpp) --------------
// The store and the read of every message of an unbound instance, inline as
// the watch is; the rest of the unit is in self_value.cpp.

struct VEXIL_HIDDEN vexil_self_value_unit {
    static void *&owning_attr(vexil_object *x) { return x->self_value.owning_attr; }
    static uint8_t &set_reached(vexil_object *x) { return x->self_value.set_reached; }
    static const orn_alone_write *&store_answer(vexil_object *x) { return x->self_value.store_answer; }
#ifdef ORN_CHECK_CACHES
    // Stops when the self-value attribute is not the one named like the
    // instance, or the atoms a store handed out differ from its value read
    // back now (vexil_output_after_own_store).
    static void check_stored(vexil_object *x, long count, const orn_atom *atoms);
#endif
    // set_reached: the set routine has not run / has run / has not run, and
    // the write under way is one of the attribute named like the instance, so
    // the attribute the routine is given is that one.
    enum : uint8_t { not_reached = 0, reached = 1, storing_by_name = 2 };
    // The carry-over (self_value.cpp).
    enum class carry { quietly, told, told_as_is };
    static long &count(vexil_carried_value &v) { return v.count; }
    static orn_atom *&atoms(vexil_carried_value &v) { return v.atoms; }
    static bool take(vexil_object *x, vexil_carried_value &v);
    static void put(vexil_object *x, vexil_carried_value &v, carry how);
};

inline orn_err vexil_store_self(vexil_object *x, long argc, orn_atom *argv, const vexil_watch &watch,
                                bool *missing, orn_alone_write *answer) {
    // The attribute is written without asking first: the set routine marks
    // that it ran, so the attribute is looked for only when it did not (none
    // there, or another's). The change that the instance alone would hear
    // from its self-value attribute is answered here, without a notification.
    using unit = vexil_self_value_unit;
    unit::set_reached(x) = unit::storing_by_name;
    // Only a value at the inlet asks: a storage object's recall, the other
    // common store, writes clients it is attached to, which never are alone.
    orn_err result;
    if (x->from_inlet) {
        // The set routine takes the default set routine from the answer.
        unit::store_answer(x) = answer;
        result = object_attr_setvalueof_alone(x, x->name, argc, argv, x->self_attr,
                                              orn_method_cast(vexil_notify), answer);
    } else {
        result = object_attr_setvalueof(x, x->name, argc, argv);
    }
    if (watch.gone()) {
        answer->withheld = 0;
        return result;
    }
    unit::store_answer(x) = nullptr;
    *missing = unit::set_reached(x) != unit::reached && !object_attr_get(x, x->name);
    unit::set_reached(x) = unit::not_reached;
    // A parameter report in the answer may have run anything: then the
    // store is no longer one the instance alone heard.
    if (answer->withheld && (!vexil_answer_own_change(x) || watch.gone())) answer->withheld = 0;
    return result;
}

inline void vexil_output_after_own_store(vexil_object *x, const vexil_watch &watch,
                                         const orn_alone_write &answer) {
    using unit = vexil_self_value_unit;
    unit::store_answer(x) = &answer;
    vexil_output_if_thru(x);
    if (!watch.gone()) unit::store_answer(x) = nullptr;
}

inline bool vexil_read_self(vexil_object *x, long *argc, orn_atom **argv) {
    using unit = vexil_self_value_unit;
    bool named = unit::store_answer(x) != nullptr;
    unit::store_answer(x) = nullptr;
    void *attr = x->self_attr && !named ? object_attr_get(x, x->name) : x->self_attr;
#ifdef ORN_CHECK_CACHES
    if (named && object_attr_get(x, x->name) != x->self_attr) {
        std::fprintf(stderr,
                     "cache check: own store: %s: the attribute of that name is not the self-value one\n",
                     x->name ? x->name->s_name : "");
        std::abort();
    }
#endif
    if (!attr || attr != x->self_attr) return false;
    long room = *argc;
    orn_atom *given = *argv;
    void *args[3] = {x, argc, argv};
    auto result = orn_err(reinterpret_cast<intptr_t>(object_method_imp(attr, vexil_common->s_get, 3, args)));
    if (result == ORN_ERR_NONE && (*argv != given || *argc < room)) return true;
    if (*argv != given) sysmem_freeptr(*argv);
    return false;
}
