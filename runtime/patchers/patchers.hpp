// Patchers and boxes: the records behind the void pointers of host/patchers.h.
//
// A patcher is an object of the host class "jpatcher"; it keeps its boxes in a
// list in patcher order (BoxList). A box is an object too. A box of the
// generic-object class (s_objbox, "objectbox") holds a separate object made by
// the class named in its text; a box of a user-interface class (number) is
// its own object, and its record starts with the Box record.
//
// Subpatchers live in hosting objects (the objects of "patcher"/"p" and
// "voices" boxes, record HostObject): a "patcher" box holds one, a "voices"
// box one per voice. A subpatcher of a "patcher" box is held by that box
// (jpatcher_get_box); a voice patcher is hosted (getassoc gives the voices
// object) and has no holding box. The parent of both is the patcher that
// contains the hosting box.
#pragma once

#include "core/core.hpp"
#include "core/internal.hpp"
#include "core/ptrmap.hpp"

#include <host/host.h>
#include <orn/runtime.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace orn::rt {

struct Box;
struct BoxData;
struct PatcherData;
class BoxList;

// A box's scripting name, read as a symbol anywhere. Only BoxList writes it,
// so that the index of names of the box's patcher follows every change. It
// has the layout of one symbol pointer: the "varname" attribute reads it in
// place.
class BoxName {
  public:
    // No name: lets an expression choose between a box's name and none.
    BoxName(std::nullptr_t) : s_(nullptr) {}
    BoxName(const BoxName &) = default;
    BoxName &operator=(const BoxName &) = delete;
    operator orn_symbol *() const { return s_; }
    orn_symbol *operator->() const { return s_; }

  private:
    friend class BoxList;
    orn_symbol *s_;
};

// The record behind x when x is a live object of that role, else none
// (defined below, inline).
inline Box *as_box(void *x);
// The object of the live box x, by its mark when it has one (defined below).
inline void *known_box_object(void *x);

// A box's place in its patcher's list of boxes; only BoxList sets it. The
// zeroed record of a new box is in no list.
class BoxPlace {
  private:
    friend class BoxList;
    size_t at_plus_one_; // 0: in no list
};

// Every box record starts with this.
struct Box {
    orn_object ob;
    void *obex;
    BoxName varname; // the "varname" attribute; the empty symbol when the box has none
    BoxData *d;
    BoxPlace place;
};

// A patcher's boxes in patcher order, and the boxes by scripting name. Every
// change of the list or of a listed box's name goes through here, which
// keeps the index with them: finding a box by name costs one look-up, not a
// walk over the patcher.
//
// The boxes lie in one array, each with the class name it reports
// (jbox_get_ornclass), so that a walk over the patcher reads that array from
// one box to the next and not the boxes' records, which lie all over the
// heap. A removed box leaves a hole that reading skips; the holes are closed
// up, keeping the order, once they outnumber the boxes.
class BoxList {
  public:
    BoxList() = default;
    BoxList(const BoxList &) = delete;
    BoxList &operator=(const BoxList &) = delete;
    ~BoxList();

    // The first box, and the box after b (a box of this list), or none.
    Box *first() const { return head_ < slots_.size() ? slots_[head_].box : nullptr; }
    Box *next(const Box *b) const { return holds(b) ? box_after(b->place.at_plus_one_ - 1) : nullptr; }
    long count() const { return long(count_); }
    // Whether b is in this list.
    bool holds(const Box *b) const {
        size_t at = b->place.at_plus_one_;
        return at != 0 && at <= slots_.size() && slots_[at - 1].box == b;
    }
    // Puts b (in no list) at the end.
    void append(Box *b);
    // Takes b out of the list and leaves it without a patcher.
    void remove(Box *b);
    // The first box in patcher order named name (not the empty name), or none.
    Box *find(orn_symbol *name) const;
    // Gives a new box record the empty name.
    static void unname(Box *b);
    // Writes b's name; when b is listed, its patcher's index follows.
    static void rename(Box *b, orn_symbol *name);
    // The class name b reports, worked out from its object or its text; its
    // place in the list keeps a copy, which follow() renews.
    static orn_symbol *class_of(const Box *b);
    // b's object changed (box_hold): its place takes its class name again.
    static void follow(Box *b);

    // A walk over the boxes (jpatcher_get_firstobject, jbox_get_nextobject,
    // jbox_get_ornclass, jbox_get_object): the first box, the box after x,
    // the class name x reports, each none when x is no box or the walk has
    // ended; the box a walk handed out last is answered without a look-up.
    Box *walk_first() { return walk_from(head_); }
    static Box *walk_next(void *x) {
        if (!x || x != g_box_walk.box) return walk_next_looked_up(x);
        if constexpr (kCheckCaches) check_walk(x);
        return static_cast<BoxList *>(g_box_walk.list)->walk_from(g_box_walk.at + 1);
    }
    static orn_symbol *walk_class(void *x) {
        if (!x || x != g_box_walk.box) return class_looked_up(x);
        if constexpr (kCheckCaches) check_walk(x);
        return static_cast<const BoxList *>(g_box_walk.list)->slots_[g_box_walk.at].ornclass;
    }
    // x when the walk handed it out last (it is a live box), else none.
    static Box *walked(void *x) {
        if (!x || x != g_box_walk.box) return nullptr;
        if constexpr (kCheckCaches) check_walk(x);
        return static_cast<Box *>(x);
    }

  private:
    struct Slot {
        Box *box; // none: a hole
        orn_symbol *ornclass;
    };
    // The box at or after slot at, marked as the walk's; none at the end.
    Box *walk_from(size_t at) {
        for (; at < slots_.size(); ++at)
            if (Box *b = slots_[at].box) {
                g_box_walk = {b, this, at};
                return b;
            }
        return nullptr;
    }
    static Box *walk_next_looked_up(void *x);
    static orn_symbol *class_looked_up(void *x);
    // The check build: the walk's box is a live box of its list, at its place
    // there, and listed with the class name it reports.
    static void check_walk(void *x);
    Box *box_after(size_t at) const {
        for (++at; at < slots_.size(); ++at)
            if (slots_[at].box) return slots_[at].box;
        return nullptr;
    }
    void close_holes();
    // The boxes of one name: the first in patcher order, and how many there
    // are (more than one only if a name was given without the uniqueness
    // check, which the host does not do).
    struct Named {
        Box *first = nullptr;
        long count = 0;
    };
    void index_add(Box *b);
    void index_remove(Box *b);
    // The first box in patcher order named name, by walking the list.
    Box *walk_find(orn_symbol *name, const Box *skip) const;

    std::vector<Slot> slots_;
    size_t head_ = 0;  // the holes before the first box
    size_t count_ = 0; // the boxes; slots_.size() - count_ are holes
    PtrMap<Named> by_name_;
};

struct Patcher {
    orn_object ob;
    void *obex;        // the hub of the parameter system is kept here (hub holder)
    orn_symbol *title; // the "title" attribute; the empty symbol when not set
    PatcherData *d;
};

// The object of a "patcher"/"p" box (one subpatcher) or a "voices" box (one per voice).
struct HostObject {
    orn_object ob;
    void *obex;
    std::vector<Patcher *> *subpatchers;
    orn_symbol *title; // voices: the title given to every voice patcher
};

struct BoxData {
    Patcher *patcher = nullptr;
    std::string text;                // as typed: "vexil foo @thru 2"
    orn_symbol *classname = nullptr; // the first word of the text
    // The held object, the box itself for a user-interface box, or none;
    // given by box_hold, which renews the class name the box's place keeps.
    void *object = nullptr;
    orn_dictionary *saved = nullptr; // the saved data the box was made from (owned), or none
    // Their serials: the box frees only what is still the object it was given.
    uint64_t object_serial = 0, saved_serial = 0;
};

struct PatcherData {
    orn_symbol *name = nullptr; // the patcher's own name, or none
    Patcher *parent = nullptr;
    Box *box = nullptr;         // the box holding this patcher, or none
    HostObject *host = nullptr; // the object whose subpatcher this is, or none
    bool hosted = false;        // a voice patcher: getassoc answers host
    BoxList boxes;
    long dirty = 0;
    // Kept by a top-level patcher for its whole tree (patchers/changes.cpp).
    PatchChanges changes;
    size_t clean_hash = 0;    // the hash of the text taken as clean
    bool clean_known = false; // the patch has been taken as clean since it was loaded
};

// What a class made by this part of the host is; kept in orn_class::user.
enum class Role { ObjectBox, UiBox, Patcher, Host };
struct ClassRole {
    Role role;
};
extern const ClassRole kObjectBoxRole, kUiBoxRole, kPatcherRole, kHostRole;
// orn::patcher_tree_changes: BoxList's changes and the patchers made and freed.
extern uint64_t g_tree_changes;

// The record behind x when x is a live object of that role, else none. A
// box is asked for on most messages (a message into a box, a bound value's
// target), so as_box is inline.
inline Box *as_box(void *x) {
    if (!live(x)) return nullptr;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    const void *role = c ? c->user : nullptr;
    return role == &kObjectBoxRole || role == &kUiBoxRole ? static_cast<Box *>(x) : nullptr;
}

// A bound value's message asks its target box for its object several times:
// a box found live is marked (BoxMark, core/core.hpp) with its object, so
// asking about it again needs no look-up. (The box a walk over a patcher's
// boxes handed out last is the walk's own, in BoxList.)
// The box x, marked in the table, or none when it is no live box.
ORN_API Box *mark_box(void *x);
// The check build: the box marked is a live box and holds the object marked.
inline void check_box_mark(const BoxMark &m, void *x) {
    Box *b = as_box(x);
    if (b != x) cache_check_failed("box marks", "%p is marked as a live box but is none", x);
    if (b->d->object != m.object)
        cache_check_failed("box marks", "%p is marked holding %p but holds %p", x, m.object, b->d->object);
}
// The object of the live box x (none when x is no live box, or holds none).
inline void *known_box_object(void *x) {
    const BoxMark &m = box_mark_of(x);
    if (x && x == m.box) {
        if constexpr (kCheckCaches) check_box_mark(m, x);
        return m.object;
    }
    Box *b = mark_box(x);
    return b ? b->d->object : nullptr;
}
Patcher *as_patcher(void *x);
HostObject *as_host(void *x);
// True when c makes boxes that are their own object.
bool is_ui_class(orn_class *c);
// True when objects of c hold subpatchers.
bool is_host_class(orn_class *c);

// ---- patchers ------------------------------------------------------------
// An edit of the patch p belongs to: p is marked modified and the patch
// counts it (docs/host-patchers.md, "Unsaved changes").
enum class Change {
    BoxMade,
    BoxFreed,
    CordDrawn,
    CordRemoved,
    BoxRenamed,
    PresetStored,
    PresetsEdited,
    Marked
};
void note_change(Patcher *p, Change what, long number = 0);
// The patch p belongs to was saved as text (or loaded, with no text): its
// changes are forgotten and its modified flags cleared.
void patch_clean(Patcher *p, const std::string *text);

// A new patcher. parent none makes a top-level patcher (freed at shutdown).
Patcher *patcher_make(orn_symbol *name, Patcher *parent, Box *holder, HostObject *host, bool hosted);
// Boxes of a patcher in order.
std::vector<Box *> patcher_boxes(Patcher *p);
// The patcher and every enclosing patcher send the retry notification.
void send_retry(Patcher *p);
// Each patcher of the tree, depth first, parent before children, sends
// "loadbang_vexil" to its clients.
void send_loadbang(Patcher *p);
// The subpatchers of the box's object, in order.
std::vector<Patcher *> box_subpatchers(Box *b);
// The box in p whose scripting name is name, or none.
Box *find_named_box(Patcher *p, orn_symbol *name);

// ---- boxes ---------------------------------------------------------------

// Makes a box in p from its text. saved (the box's saved data, or none) is
// bound to "#D" while the object is made and is kept by the box. varname may
// be none. Returns none (after a console error) when the class is unknown.
// Outside a file load the patcher sends the retry notification afterwards.
Box *box_make(Patcher *p, const std::string &text, orn_symbol *varname, orn_dictionary *saved);
// Box free methods call this: the box's clients hear it go away, then the box
// leaves its patcher, then its object and its data are freed.
void box_teardown(Box *b);
// freeobject calls this for an object that a box holds: the box is left
// without an object, as when its constructor returned none.
void box_drop_object(void *box, void *object);
// Sets up the box part of a box record.
void box_init(Box *b, Patcher *p, const std::string &text, orn_symbol *classname);
// Gives the box its object (none: it holds none) and that object's serial.
void box_hold(Box *b, void *object);

// ---- scripting names -------------------------------------------------------

// Applies a scripting name under the uniqueness rule; non-zero when refused.
// With retry, outside a file load, the patchers then send the retry notification.
orn_err varname_apply(Box *b, orn_symbol *name, bool retry);
// Adds the "varname" attribute to a box class.
void varname_add_attribute(orn_class *c);
// Adds to a box class an attribute kept in the object at offset, read and
// written by the host's own routines.
inline void add_offset_attr(orn_class *c, const char *name, orn_symbol *type, long offset) {
    class_addattr(c, attr_offset_new(name, type, 0, nullptr, nullptr, offset));
}

// ---- file loads ------------------------------------------------------------

// True while a patch file is being built.
bool loading_file();
// Marks a file load for its lifetime.
struct LoadScope {
    LoadScope();
    ~LoadScope();
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;
};

// ---- hosting objects -------------------------------------------------------

// An inlet or outlet box was made in p: give p's hosting object the inlets
// and outlets that the inlet and outlet boxes of its subpatchers need.
void host_fit_ports(Patcher *p);
// Index of box b among the boxes of the same class in its patcher (0 for the first).
long box_rank(Box *b);
// The k-th box of class cls in p (0 for the first), or none.
Box *box_of_rank(Patcher *p, orn_symbol *cls, long k);

// ---- cords -----------------------------------------------------------------

// Draws a cord between two boxes of one patcher; userconnect tells whether
// the source object's "userconnect" is called. false when refused. The
// outlets keep the cords; orn::patcher_cords lists them.
bool cord_connect(Box *src, long outlet, Box *dst, long inlet, bool userconnect);
bool cord_disconnect(Box *src, long outlet, Box *dst, long inlet);

// ---- subsystem ---------------------------------------------------------------

void patchers_init();
void patchers_shutdown();

} // namespace orn::rt
