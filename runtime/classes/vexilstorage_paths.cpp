// vexilstorage: client paths. A client's path is the names from the storage
// object's patcher down to the client, joined by "::" ("osc::pitch",
// "poly.1::level"), the form the command-line host's tree shows. The path is
// read again from the patch where it is shown or saved, so renamed boxes are
// followed.
#include "classes/vexilstorage.hpp"

#include "patchers/patchers.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace orn::rt::storage {
namespace {

orn_symbol *g_getn = nullptr;
orn_symbol *g_getp = nullptr;

std::string part_text(orn_symbol *s) { return s && s->s_name[0] ? s->s_name : "?"; }

bool named(orn_symbol *s) { return s && s->s_name[0]; }

// Whether the object answers "getn" (its name) and "getp" (its patcher).
bool tells_its_place(void *o) { return zgetfn(o, g_getn) && zgetfn(o, g_getp); }

// Whether it answers "getn" with name and "getp" with patcher.
bool tells_its_place(void *o, void *patcher, orn_symbol *name) {
    return tells_its_place(o) && object_method_imp(o, g_getn, 0, nullptr) == name &&
           object_method_imp(o, g_getp, 0, nullptr) == patcher;
}

// A patcher's name on a path as the patch names it now: its holding box's
// scripting name, or for a voice its hosting box's name with ".index" for
// every voice but the first; none when that box has no name.
orn_symbol *patcher_part(Patcher *p) {
    if (Box *holder = p->d->box) return named(holder->varname) ? holder->varname : nullptr;
    HostObject *host = p->d->host;
    Patcher *parent = p->d->parent;
    if (!host || !parent) return nullptr;
    for (Box *b : patcher_boxes(parent)) {
        if (b->d->object != host) continue;
        if (!named(b->varname)) return nullptr;
        auto &voices = *host->subpatchers;
        long index = long(std::find(voices.begin(), voices.end(), p) - voices.begin());
        return index == 0 ? b->varname
                          : gensym((std::string(b->varname->s_name) + "." + std::to_string(index)).c_str());
    }
    return nullptr;
}

} // namespace

void paths_init() {
    g_getn = gensym("getn");
    g_getp = gensym("getp");
}

orn_symbol *announced_path(orn_symbol **names, long count) {
    std::string path;
    for (long i = std::max(count - 2, 0L); i >= 0; --i)
        path += (path.empty() ? "" : "::") + part_text(names[i]);
    return gensym(path.c_str());
}

void *announcing_object(void *patcher, orn_symbol *name) {
    Patcher *p = as_patcher(patcher);
    if (!p) return nullptr;
    Box *named_box = find_named_box(p, name);
    void *by_name = named_box ? named_box->d->object : nullptr;
    // An object's name is most often its box's scripting name: then no other box is asked.
    if (by_name && tells_its_place(by_name, patcher, name)) return by_name;
    for (Box *b : patcher_boxes(p)) {
        void *o = b->d->object;
        if (o && o != by_name && tells_its_place(o, patcher, name)) return o;
    }
    return by_name;
}

orn_symbol *current_path(void *top, const Client &c) {
    void *o = c.object_now();
    if (!o || !top) return c.path;
    orn_symbol *name = c.name;
    void *at = c.patcher;
    if (c.object && tells_its_place(o)) {
        name = static_cast<orn_symbol *>(object_method_imp(o, g_getn, 0, nullptr));
        at = object_method_imp(o, g_getp, 0, nullptr);
    }
    std::string path = part_text(name);
    for (Patcher *p = as_patcher(at); p != top; p = p->d->parent) {
        orn_symbol *part = p ? patcher_part(p) : nullptr;
        if (!part) return c.path;
        path = std::string(part->s_name) + "::" + path;
    }
    return gensym(path.c_str());
}

} // namespace orn::rt::storage
