// Patchers: the "jpatcher" class, top-level patchers and the patcher queries.
#include "patchers/patchers.hpp"

#include <algorithm>
#include <cstddef>

namespace orn::rt {

// Makes, recognises and frees patchers, registers their class and answers the queries about them.
// A class's user pointer holds the address of one of these constants, and as_patcher and as_host
// compare that address, so their contents do not matter to the test. patcher_class_init must run
// before patcher_make, which gives none while there is no class. A patcher made without a host is
// listed in g_top_patchers until patcher_free_method takes it out, and patcher_free_all frees
// those still listed.
const ClassRole kObjectBoxRole{Role::ObjectBox}, kUiBoxRole{Role::UiBox}, kPatcherRole{Role::Patcher},
    kHostRole{Role::Host};

namespace {

orn_class *g_patcher_class = nullptr;
std::vector<Patcher *> g_top_patchers; // in the order they were made
// A depth and not a flag, so that when one LoadScope lies inside another, loading_file stays true
// until the outer one ends.
int g_load_depth = 0;

const ClassRole *role_of(void *x) {
    // The class is read only from a live object; for anything else x must not be followed.
    if (!live(x)) return nullptr;
    orn_class *c = static_cast<orn_object *>(x)->o_class;
    return c ? static_cast<const ClassRole *>(c->user) : nullptr;
}

// The pointer is compared and not followed, so a class that keeps something else in user is simply
// not of this role.
bool has_role(orn_class *c, const ClassRole &r) { return c && c->user == &r; }

// The boxes go first, while d and its list still exist, because each box leaves that list as it is
// freed. The loop asks for the first box anew each time for the same reason. Clearing p->d at the
// end makes a second call return at once.
void *patcher_free_method(Patcher *p) {
    PatcherData *d = p->d;
    if (!d) return nullptr;
    ++g_tree_changes;
    while (Box *b = d->boxes.first())
        freeobject(b);
    auto it = std::find(g_top_patchers.begin(), g_top_patchers.end(), p);
    if (it != g_top_patchers.end()) g_top_patchers.erase(it);
    delete d;
    p->d = nullptr;
    return nullptr;
}

// An instance made through the class alone is a top-level patcher without a name.
void *patcher_new_method() { return patcher_make(nullptr, nullptr, nullptr, nullptr, false); }

// "getassoc" (code 9): the object hosting a voice patcher, none for any other.
void *patcher_getassoc(Patcher *p, void **slot) {
    // The subpatcher of a "patcher" box has a host too, so hosted decides, not host.
    if (slot) *slot = p->d && p->d->hosted ? p->d->host : nullptr;
    return nullptr;
}

// "connect" / "disconnect" (source box, outlet, destination box, inlet): the
// cord the message names, or an error in p's name when it names none.
bool cord_arguments(Patcher *p, orn_symbol *s, long argc, orn_atom *argv, Box **src, long *outlet, Box **dst,
                    long *inlet) {
    // The count is tested before any atom is read. The types must match exactly, so an outlet
    // given as a float is refused.
    bool named = argc == 4 && argv && argv[0].a_type == ORN_ATOM_OBJ && argv[1].a_type == ORN_ATOM_LONG &&
                 argv[2].a_type == ORN_ATOM_OBJ && argv[3].a_type == ORN_ATOM_LONG;
    if (named) {
        *src = as_box(argv[0].a_w.w_obj);
        *dst = as_box(argv[2].a_w.w_obj);
        *outlet = long(argv[1].a_w.w_long);
        *inlet = long(argv[3].a_w.w_long);
        // An object that is not a live box leads to the same error as a wrong type.
        named = *src && *dst;
    }
    if (!named)
        object_error(p, "%s: expects a source box, an outlet, a destination box and an inlet", s->s_name);
    return named;
}

void patcher_disconnect_message(Patcher *p, orn_symbol *s, long argc, orn_atom *argv) {
    Box *src, *dst;
    long outlet, inlet;
    // Wrong arguments print an error, but a cord that cannot be removed is passed over silently;
    // neither counts as an edit.
    if (cord_arguments(p, s, argc, argv, &src, &outlet, &dst, &inlet) &&
        cord_disconnect(src, outlet, dst, inlet))
        note_change(p, Change::CordRemoved);
}

void patcher_connect_message(Patcher *p, orn_symbol *s, long argc, orn_atom *argv) {
    Box *src, *dst;
    long outlet, inlet;
    if (cord_arguments(p, s, argc, argv, &src, &outlet, &dst, &inlet) &&
        cord_connect(src, outlet, dst, inlet, true))
        note_change(p, Change::CordDrawn);
}

// The list of boxes is taken after p's own notification, so a box that p's clients made in answer
// is reached too.
void send_loadbang_tree(Patcher *p, orn_symbol *msg) {
    object_notify(p, msg, nullptr);
    for (Box *b : patcher_boxes(p))
        for (Patcher *sub : box_subpatchers(b))
            if (live(sub)) send_loadbang_tree(sub, msg);
}

} // namespace

Patcher *as_patcher(void *x) { return role_of(x) == &kPatcherRole ? static_cast<Patcher *>(x) : nullptr; }

HostObject *as_host(void *x) { return role_of(x) == &kHostRole ? static_cast<HostObject *>(x) : nullptr; }

bool is_ui_class(orn_class *c) { return has_role(c, kUiBoxRole); }

bool is_host_class(orn_class *c) { return has_role(c, kHostRole); }

Patcher *patcher_make(orn_symbol *name, Patcher *parent, Box *holder, HostObject *host, bool hosted) {
    if (!g_patcher_class) return nullptr;
    auto *p = static_cast<Patcher *>(object_alloc(g_patcher_class));
    if (!p) return nullptr;
    ++g_tree_changes;
    auto *cs = common_symbols_gettable();
    p->title = cs->s_empty;
    p->d = new PatcherData;
    // The empty symbol is stored as none, so jpatcher_get_name has one answer for a patcher
    // without a name.
    p->d->name = name == cs->s_empty ? nullptr : name;
    p->d->parent = parent;
    p->d->box = holder;
    p->d->host = host;
    p->d->hosted = hosted;
    // The host decides here, not the parent: a hosted patcher is marked as owned and stays out of
    // g_top_patchers, so patcher_free_all does not free it directly.
    if (host)
        state_of(p)->owned = true;
    else
        g_top_patchers.push_back(p);
    return p;
}

// The result is a copy that does not follow later changes, so a caller can loop over it while
// boxes come and go in the patcher's own list. A null p gives an empty one.
std::vector<Box *> patcher_boxes(Patcher *p) {
    std::vector<Box *> out;
    if (!p || !p->d) return out;
    out.reserve(size_t(p->d->boxes.count()));
    for (Box *b = p->d->boxes.first(); b; b = p->d->boxes.next(b))
        out.push_back(b);
    return out;
}

Box *find_named_box(Patcher *p, orn_symbol *name) { return p && p->d ? p->d->boxes.find(name) : nullptr; }

void send_retry(Patcher *p) {
    orn_symbol *retry = common_symbols_gettable()->s_retry;
    // Goes from the inside out: p first, the top-level patcher last.
    for (; p && p->d; p = p->d->parent)
        object_notify(p, retry, nullptr);
}

void send_loadbang(Patcher *p) { send_loadbang_tree(p, gensym("loadbang_vexil")); }

bool loading_file() { return g_load_depth > 0; }
LoadScope::LoadScope() { ++g_load_depth; }
LoadScope::~LoadScope() { --g_load_depth; }

void patcher_class_init() {
    auto *cs = common_symbols_gettable();
    g_patcher_class = class_new("jpatcher", orn_method_cast(patcher_new_method),
                                orn_method_cast(patcher_free_method), sizeof(Patcher), nullptr, 0);
    // Without this mark as_patcher would answer none for every patcher.
    g_patcher_class->user = const_cast<ClassRole *>(&kPatcherRole);
    class_obexoffset_set(g_patcher_class, offsetof(Patcher, obex));
    add_offset_attr(g_patcher_class, "title", cs->s_symbol, offsetof(Patcher, title));
    class_addmethod(g_patcher_class, orn_method_cast(patcher_getassoc), "getassoc", ORN_ARG_CODE, 0);
    class_addmethod(g_patcher_class, orn_method_cast(patcher_disconnect_message), "disconnect", ORN_ARG_GIMME,
                    0);
    class_addmethod(g_patcher_class, orn_method_cast(patcher_connect_message), "connect", ORN_ARG_GIMME, 0);
}

void patcher_free_all() {
    // Takes the newest first. The loop ends because patcher_free_method removes each patcher from
    // this list.
    while (!g_top_patchers.empty())
        freeobject(g_top_patchers.back());
    g_load_depth = 0;
    // From here patcher_make gives none until patcher_class_init runs again.
    g_patcher_class = nullptr;
}

} // namespace orn::rt

using namespace orn::rt;

namespace orn::rt {
// The slow path of known_box_object: looks x up and marks it with its object, so that the next
// question about the same box needs no look-up. When x is no live box, the table is left as it
// was.
__attribute__((noinline)) Box *mark_box(void *x) {
    Box *b = as_box(x);
    if (b) box_mark_of(b) = {b, b->d->object};
    return b;
}
} // namespace orn::rt

extern "C" {

void *jpatcher_get_firstobject(void *patcher) {
    Patcher *p = as_patcher(patcher);
    // Also starts the walk: the box given out is remembered, so that asking for the one after it
    // needs no look-up.
    return p ? p->d->boxes.walk_first() : nullptr;
}

void *jpatcher_get_parentpatcher(void *patcher) {
    Patcher *p = as_patcher(patcher);
    return p ? p->d->parent : nullptr;
}

void *jpatcher_get_box(void *patcher) {
    Patcher *p = as_patcher(patcher);
    return p ? p->d->box : nullptr;
}

orn_symbol *jpatcher_get_name(void *patcher) {
    Patcher *p = as_patcher(patcher);
    return p ? p->d->name : nullptr;
}

orn_err jpatcher_set_dirty(void *patcher, long dirty) {
    Patcher *p = as_patcher(patcher);
    if (!p) return ORN_ERR_INVALID_PTR;
    // Setting and clearing differ in reach. Setting goes through note_change, which counts a mark
    // and flags the top-level patcher too; clearing touches only this patcher's flag and leaves
    // the counts.
    if (dirty)
        note_change(p, Change::Marked);
    else
        p->d->dirty = 0;
    return ORN_ERR_NONE;
}

long jpatcher_get_dirty(void *patcher) {
    Patcher *p = as_patcher(patcher);
    return p ? p->d->dirty : 0;
}

// Each patcher is its own hub holder; anything else gives none.
void *jpatcher_get_hubholder(void *patcher) { return as_patcher(patcher); }

} // extern "C"

namespace orn {

void *patcher_new(const char *name) {
    // A null name and "" both make a patcher without a name.
    return rt::patcher_make(name && *name ? gensym(name) : nullptr, nullptr, nullptr, nullptr, false);
}

void patcher_free(void *patcher) {
    rt::Patcher *p = rt::as_patcher(patcher);
    if (!rt::api_check(p != nullptr, "patcher_free", "not a patcher")) return;
    // Past this test p has no host, so it is one of those in g_top_patchers.
    if (!rt::api_check(p->d->host == nullptr, "patcher_free", "a subpatcher goes with its box")) return;
    freeobject(p);
}

uint64_t patcher_tree_changes() { return rt::g_tree_changes; }

} // namespace orn
