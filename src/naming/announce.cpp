// The announcement: an object walks from its own patcher up to the top-level
// one and calls every storage object on the way with the path of patchers and
// names that leads down to it. Uses only the host API and the module globals,
// so client classes of other modules can link it too.
#include "vexil.h"

namespace {

// Entries of the patcher and name arrays: the object's own entry and 255
// levels of patchers. The walk stops at the last entry.
constexpr long path_entries = 256;

// Calls the storage objects of patcher other than object with the first
// count entries of the arrays. False when one of them ended the announcement.
bool call_storage(void *object, void *patcher, void **patchers, orn_symbol **names, long count,
                  orn_symbol *message, long *accepted) {
    for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        if (jbox_get_ornclass(box) != vexil_sym.vexilstorage) continue;
        void *storage = jbox_get_object(box);
        if (!storage || storage == object) continue;
        void *args[4] = {patchers, names, reinterpret_cast<void *>(intptr_t(count)),
                         reinterpret_cast<void *>(intptr_t(*accepted))};
        void *answer = object_method_imp(storage, message, 4, args);
        if (!answer && !*accepted) return false;
        *accepted = 1;
    }
    return true;
}

// Fills entry depth of both arrays for the patcher current.
void *fill_level(void *current, void **patchers, orn_symbol **names, long depth) {
    void *parent = jpatcher_get_parentpatcher(current);
    patchers[depth] = parent ? parent : static_cast<void *>(vexil_sym.top);
    names[depth] = vexil_patcher_name(current, 1);
    return parent;
}

} // namespace

void vexil_announce(void *object, orn_symbol *message) {
    void *patcher = object_method_imp(object, vexil_sym.getp, 0, nullptr);
    orn_symbol *name = static_cast<orn_symbol *>(object_method_imp(object, vexil_sym.getn, 0, nullptr));
    if (!patcher) return;

    void *patchers[path_entries];
    orn_symbol *names[path_entries];
    patchers[0] = patcher;
    names[0] = name;
    if (!message) message = vexil_sym.vexil_new;
    long accepted = 0;

    void *parent = fill_level(patcher, patchers, names, 1);
    if (!call_storage(object, patcher, patchers, names, 2, message, &accepted)) return;
    if (parent) vexil_announce_upward(object, parent, patchers, names, 2, message, &accepted);
}

void vexil_announce_upward(void *object, void *patcher, void **patchers, orn_symbol **names, long depth,
                           orn_symbol *message, long *accepted) {
    for (void *current = patcher; current && depth < path_entries; ++depth) {
        void *parent = fill_level(current, patchers, names, depth);
        if (!call_storage(object, current, patchers, names, depth + 1, message, accepted)) return;
        current = parent;
    }
}

void *vexil_bubble_now(vexil_object *x, orn_symbol *message) {
    if (!x->invisible) vexil_announce(x, message);
    return nullptr;
}

orn_err vexil_set_invisible(vexil_object *x, void *, long argc, orn_atom *argv) {
    if (argc == 0 || !argv) return ORN_ERR_NONE;
    bool hide = int32_t(atom_getlong(argv)) != 0;
    if (hide && !x->invisible) {
        x->invisible = 1;
        object_notify(x, vexil_sym.invisible, nullptr);
    } else if (!hide && x->invisible) {
        x->invisible = 0;
        vexil_announce(x, nullptr);
    }
    return ORN_ERR_NONE;
}
