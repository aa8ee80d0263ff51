// Boxes: making a box from its text, freeing it, and the box queries.
#include "patchers/patchers.hpp"

#include <cstddef>

namespace orn::rt {
namespace {

// Makes boxes from their text, tears them down and answers queries about them. box_make parses the
// text, finds the class and runs its constructor; a UI class yields the box itself, while another
// class yields an object held by a generic object box. Both ways end in the patcher's BoxList,
// which box_teardown leaves again. Objects and saved dictionaries are remembered with their
// serials, so teardown can tell whether what lives at an address is still what the box was given.
orn_class *g_objectbox_class = nullptr;
std::vector<void *> g_shown_boxes;

void *objectbox_free_method(Box *b) {
    box_teardown(b);
    return nullptr;
}

void *objectbox_new_method() { return nullptr; }

// Runs the class's constructor for a box: code 8 (class name, count, atoms) or no arguments.
void *construct(orn_class *c, orn_symbol *cls, std::vector<orn_atom> &args) {
    long argc = long(args.size());
    orn_atom *argv = args.empty() ? nullptr : args.data();
    auto plain = reinterpret_cast<void (*)()>(c->newfn);
    if (c->ncodes == 0) return reinterpret_cast<void *(*)()>(plain)();
    if (c->ncodes == 1 && c->codes[0] == ORN_ARG_GIMME)
        return reinterpret_cast<void *(*)(orn_symbol *, long, orn_atom *)>(plain)(cls, argc, argv);
    return nullptr;
}

// box_make tests this before construct, so a class that takes other argument codes is reported as
// "no such object" and its constructor is never called with the wrong signature.
bool constructible(orn_class *c) {
    return c->newfn && (c->ncodes == 0 || (c->ncodes == 1 && c->codes[0] == ORN_ARG_GIMME));
}

void unlink(Box *b) {
    Patcher *p = b->d->patcher;
    if (p && p->d) p->d->boxes.remove(b);
}

// Binds "#D" to a box's saved data for the time of its constructor.
struct SavedDataBinding {
    orn_symbol *d = gensym("#D");
    // What "#D" held before. A constructor may itself make a box, which nests a second binding;
    // each puts back what it found. A null saved is bound too, so an inner box without data does
    // not see the outer box's.
    orn_object *before;
    explicit SavedDataBinding(orn_dictionary *saved) : before(d->s_thing) {
        d->s_thing = reinterpret_cast<orn_object *>(saved);
    }
    ~SavedDataBinding() { d->s_thing = before; }
};

} // namespace

// Must run before box_hold, which writes through b->d. The box is not in a list yet, so its name
// is reset without touching an index.
void box_init(Box *b, Patcher *p, const std::string &text, orn_symbol *classname) {
    BoxList::unname(b);
    b->d = new BoxData;
    b->d->patcher = p;
    b->d->text = text;
    b->d->classname = classname;
}

// Sets the object and everything derived from it: the serial, the mark's copy used by box_send,
// and the class kept in the box's list slot. Assigning b->d->object alone would leave those stale.
void box_hold(Box *b, void *object) {
    b->d->object = object;
    b->d->object_serial = serial_of(object);
    // A mark copies the box's object.
    if (BoxMark &m = box_mark_of(b); m.box == b) m.object = object;
    BoxList::follow(b);
}

// Takes over saved: each failing return frees it, and on success it belongs to the box, which
// frees it in box_teardown. Returns null when the text cannot be parsed, names no constructible
// class, or the box itself cannot be made.
Box *box_make(Patcher *p, const std::string &text, orn_symbol *varname, orn_dictionary *saved) {
    auto *cs = common_symbols_gettable();
    std::vector<orn_atom> atoms;
    orn::TextFault fault;
    if (!orn::text_atoms(text, orn::TextForm::Box, &atoms, &fault)) {
        error("%s: %s", text.c_str(), fault.why.c_str());
        if (saved) object_free(saved);
        return nullptr;
    }
    orn_class *c = nullptr;
    if (!atoms.empty() && atoms[0].a_type == ORN_ATOM_SYM)
        c = class_getifloaded(cs->s_box, atoms[0].a_w.w_sym);
    if (!c || !constructible(c)) {
        error("%s: no such object", text.c_str());
        if (saved) object_free(saved);
        return nullptr;
    }
    // Read before the erase below, because args is the same vector as atoms. For "foo 1 2" cls is
    // foo and the constructor gets the two atoms 1 and 2.
    orn_symbol *cls = atoms[0].a_w.w_sym;
    // The arguments: the words after the class name, in place.
    std::vector<orn_atom> &args = atoms;
    args.erase(args.begin());

    Box *b = nullptr;
    if (is_ui_class(c)) {
        void *made;
        {
            SavedDataBinding bind(saved);
            // The box does not exist until the constructor returns, so the context carries only
            // the patcher, and box_init has to wait until afterwards.
            set_creation_context(p, nullptr);
            made = construct(c, cls, args);
            clear_creation_context();
        }
        b = as_box(made);
        if (!b) {
            error("%s: could not be made", text.c_str());
            if (saved) object_free(saved);
            return nullptr;
        }
        box_init(b, p, text, cls);
        // A UI box is its own object. box_teardown and box_drop_object compare the object with the
        // box for this reason.
        box_hold(b, b);
    } else {
        b = static_cast<Box *>(object_alloc(g_objectbox_class));
        if (!b) {
            if (saved) object_free(saved);
            return nullptr;
        }
        // Done before the constructor runs, since the context hands it this box, whose data must
        // already exist.
        box_init(b, p, text, cls);
        void *made;
        {
            SavedDataBinding bind(saved);
            set_creation_context(p, b);
            made = construct(c, cls, args);
            clear_creation_context();
        }
        // When the constructor gives nothing, the box is still kept and listed, without an object:
        // its class is then the one from its text, and box_send to it returns ORN_ERR_GENERIC.
        if (made && live(made)) {
            box_hold(b, made);
            set_held_box(made, b);
            state_of(made)->owned = true;
        }
    }
    b->d->saved = saved;
    b->d->saved_serial = serial_of(saved);
    if (saved) state_of(saved)->owned = true;
    state_of(b)->owned = true;
    p->d->boxes.append(b);
    // The name comes with the box: one retry below announces both.
    if (varname && varname != cs->s_empty) varname_apply(b, varname, false);
    static orn_symbol *const inlet = gensym("inlet"), *const outlet = gensym("outlet");
    if (cls == inlet || cls == outlet) host_fit_ports(p);
    if (!loading_file()) send_retry(p);
    return b;
}

// Does nothing for a box without data, such as one already torn down. Data is deleted last,
// because each earlier step still reads it.
void box_teardown(Box *b) {
    if (!b->d) return;
    // Sent first, while the box still has its patcher, its place in the list and its object.
    notify_going_away(b);
    unlink(b);
    BoxData *d = b->d;
    // What was freed by another is not freed again, nor what now lives at its address.
    if (d->object && d->object != b && still_live(d->object, d->object_serial)) {
        // The link back is cut before the object is freed, so the object does not hold a box that
        // is halfway through its teardown.
        set_held_box(d->object, nullptr);
        freeobject(d->object);
    }
    // The box has left its list by now, so this clears the object, its serial and the mark's copy,
    // which would otherwise still name the freed object.
    box_hold(b, nullptr);
    if (d->saved && still_live(d->saved, d->saved_serial)) object_free(d->saved);
    delete d;
    b->d = nullptr;
}

// Lets go of an object without freeing it. Ignored unless object is the one the box holds now, and
// for a UI box, which cannot drop itself.
void box_drop_object(void *box, void *object) {
    Box *b = as_box(box);
    if (!b || !b->d || b->d->object != object || object == b) return;
    box_hold(b, nullptr);
    note_cache_change();
}

void objectbox_class_init() {
    auto *cs = common_symbols_gettable();
    // The constructor returns null because object boxes come from object_alloc in box_make, which
    // needs the patcher and text as well.
    g_objectbox_class = class_new(cs->s_objbox->s_name, orn_method_cast(objectbox_new_method),
                                  orn_method_cast(objectbox_free_method), sizeof(Box), nullptr, 0);
    g_objectbox_class->user = const_cast<ClassRole *>(&kObjectBoxRole);
    class_obexoffset_set(g_objectbox_class, offsetof(Box, obex));
    varname_add_attribute(g_objectbox_class);
    g_shown_boxes.clear();
}

void objectbox_class_forget() {
    g_objectbox_class = nullptr;
    g_shown_boxes.clear();
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

void *jbox_get_nextobject(void *box) { return BoxList::walk_next(box); }

void *jbox_get_object(void *box) {
    if (Box *b = BoxList::walked(box)) return b->d->object;
    return known_box_object(box);
}

orn_symbol *jbox_get_ornclass(void *box) { return BoxList::walk_class(box); }

void *jbox_get_patcher(void *box) {
    Box *b = as_box(box);
    return b ? b->d->patcher : nullptr;
}

void object_show(long argc, void **boxes, long) {
    // Each call replaces the previous selection; a null array or a count of zero leaves it empty.
    g_shown_boxes.clear();
    for (long i = 0; boxes && i < argc; ++i)
        g_shown_boxes.push_back(boxes[i]);
}

} // extern "C"

namespace orn {
namespace {

// box_send to a box not marked, or without a selector.
__attribute__((noinline)) orn_err box_send_unmarked(void *box, orn_symbol *selector, long argc,
                                                    orn_atom *argv) {
    // A null object means either that this is no box or that the box holds nothing. as_box tells
    // them apart: the first is refused as an invalid pointer, the second gives ORN_ERR_GENERIC
    // after the selector check.
    void *object = rt::known_box_object(box);
    if (!object && !rt::as_box(box)) return rt::api_refuse("box_send", "not a box", ORN_ERR_INVALID_PTR);
    if (!selector) return rt::api_refuse("box_send", "no selector", ORN_ERR_INVALID_PTR);
    if (!object) return ORN_ERR_GENERIC;
    return object_method_typed(object, selector, argc, argv, nullptr);
}

} // namespace

void *patcher_newbox(void *patcher, const char *text, const char *varname) {
    rt::Patcher *p = rt::as_patcher(patcher);
    if (!rt::api_check(p != nullptr, "patcher_newbox", "not a patcher")) return nullptr;
    if (!rt::api_check(text != nullptr, "patcher_newbox", "no text")) return nullptr;
    // A null or empty varname makes an unnamed box.
    rt::Box *b = rt::box_make(p, text, varname && *varname ? gensym(varname) : nullptr, nullptr);
    if (b) rt::note_change(p, rt::Change::BoxMade);
    return b;
}

void box_free(void *box) {
    rt::Box *b = rt::as_box(box);
    if (!rt::api_check(b != nullptr, "box_free", "not a box")) return;
    // Noted before the free, since teardown clears the box's patcher and then deletes b->d.
    rt::note_change(b->d->patcher, rt::Change::BoxFreed);
    freeobject(b);
}

std::string box_text(void *box) {
    rt::Box *b = rt::as_box(box);
    return b ? b->d->text : std::string();
}

orn_err box_send(void *box, orn_symbol *selector, long argc, orn_atom *argv) {
    // A box sent to again is known live from its mark, which names its
    // object (as a bound value's target is); the rest is out of line, so
    // that this way keeps no frame.
    const rt::BoxMark &m = rt::box_mark_of(box);
    // Null is tested by itself, because it would equal the box of a mark that names none.
    if (__builtin_expect(!box || box != m.box || !selector, 0))
        return box_send_unmarked(box, selector, argc, argv);
    if constexpr (rt::kCheckCaches) rt::check_box_mark(m, box);
    if (!m.object) return ORN_ERR_GENERIC;
    return object_method_typed(m.object, selector, argc, argv, nullptr);
}

const std::vector<void *> &shown_boxes() { return rt::g_shown_boxes; }

orn_dictionary *box_saved_data(void *box) {
    // The dictionary may have been freed by someone else; the serial keeps a later object at its
    // address from being returned as saved data.
    rt::Box *b = rt::as_box(box);
    return b && rt::still_live(b->d->saved, b->d->saved_serial) ? b->d->saved : nullptr;
}

} // namespace orn
