// Names of the patchers on an instance's path, derived from the box that
// holds a patcher, from the object that hosts it, or from its title, and
// written into that box on request. Uses only the host API and the module
// globals, so client classes of other modules can link it too.
#include "vexil.h"

#include <cstdio>
#include <cstring>

namespace {

// Method and attribute names asked only here, interned on first use.
orn_symbol *sym_getassoc() {
    static orn_symbol *s = gensym("getassoc");
    return s;
}
orn_symbol *sym_getindex() {
    static orn_symbol *s = gensym("getindex");
    return s;
}
orn_symbol *sym_title() {
    static orn_symbol *s = gensym("title");
    return s;
}

// Code-9 methods, cast to the exact number of arguments they take.
using method1 = void *(*)(void *x, void *a1);
using method2 = void *(*)(void *x, void *a1, void *a2);

constexpr const char *known_extensions[] = {".qzb", ".pat", ".help", ".txt", ".qzt", ".js", ".java", ".xml"};

// Where a known extension begins in text (its last "."), or the end of text
// when it carries none.
size_t extension_start(const char *text) {
    size_t len = std::strlen(text);
    const char *dot = std::strrchr(text, '.');
    if (!dot) return len;
    for (const char *ext : known_extensions)
        if (std::strcmp(dot, ext) == 0) return size_t(dot - text);
    return len;
}

// The symbol of a title without its known extension. The working copy is
// sized to the title, so a title of any length is taken whole.
orn_symbol *title_stem(orn_symbol *title) {
    size_t keep = extension_start(title->s_name);
    if (title->s_name[keep] == '\0') return title;
    char local[1024];
    char *text = keep < sizeof local ? local : static_cast<char *>(sysmem_newptr(long(keep + 1)));
    if (!text) return vexil_sym.poly;
    std::memcpy(text, title->s_name, keep);
    text[keep] = '\0';
    orn_symbol *s = gensym(text);
    if (text != local) sysmem_freeptr(text);
    return s;
}

// A. The name of a patcher held by a box in its parent.
orn_symbol *held_name(void *patcher, void *holder, void *parent, long assign) {
    if (orn_symbol *boxname = vexil_box_name(holder)) return boxname;
    orn_symbol *name = jpatcher_get_name(patcher);
    if (!vexil_is_name(name)) name = vexil_common->s_untitled;
    if (!assign) return name;
    jbox_set_varname(holder, name);
    // A refused name leaves the box without one; the derived name still
    // names the patcher, as it does without assigning.
    orn_symbol *written = vexil_box_name(holder);
    jpatcher_set_dirty(parent, 1);
    return written ? written : name;
}

// The first box of patcher whose object is object, or none.
void *box_of(void *patcher, void *object) {
    for (void *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (jbox_get_object(b) == object) return b;
    return nullptr;
}

// B.6: the name derived from the hosting object's subpatcher title.
orn_symbol *derived_name(void *assoc) {
    method2 subpatcher = reinterpret_cast<method2>(zgetfn(assoc, vexil_common->s_subpatcher));
    void *sub = subpatcher ? subpatcher(assoc, nullptr, nullptr) : nullptr;
    orn_symbol *title = sub ? object_attr_getsym(sub, sym_title()) : nullptr;
    return vexil_is_name(title) ? title_stem(title) : vexil_sym.poly;
}

// B. The name of a patcher hosted by an object, with its index suffix.
orn_symbol *hosted_name(void *patcher, long assign) {
    void *assoc = nullptr;
    void *args[1] = {&assoc};
    object_method_imp(patcher, sym_getassoc(), 1, args);
    if (!assoc) return vexil_sym.top;

    method1 getcontainer = reinterpret_cast<method1>(zgetfn(assoc, vexil_common->s_getcontainer));
    void *container = nullptr;
    if (getcontainer) getcontainer(assoc, &container);
    if (!container) return vexil_sym.top;

    void *assocbox = box_of(container, assoc);
    if (!assocbox) return vexil_sym.top;

    method1 getindex = reinterpret_cast<method1>(zgetfn(assoc, sym_getindex()));
    int32_t index = getindex ? int32_t(intptr_t(getindex(assoc, patcher))) : 0;

    if (orn_symbol *boxname = vexil_box_name(assocbox)) {
        if (index != 0) vexil_append_index(&boxname, index);
        return boxname;
    }

    orn_symbol *name = derived_name(assoc);
    if (assign) {
        jbox_set_varname(assocbox, name);
        // As for a held patcher, a refused name keeps the derived one.
        if (orn_symbol *written = vexil_box_name(assocbox)) name = written;
        jpatcher_set_dirty(container, 1);
    }
    vexil_append_index(&name, index);
    return name;
}

} // namespace

orn_symbol *vexil_patcher_name(void *patcher, long assign) {
    if (!patcher) return vexil_sym.top;
    void *holder = jpatcher_get_box(patcher);
    void *parent = holder ? jbox_get_patcher(holder) : nullptr;
    if (parent) return held_name(patcher, holder, parent, assign);
    return hosted_name(patcher, assign);
}

void vexil_strip_extension(char *text) { text[extension_start(text)] = '\0'; }

void vexil_append_index(orn_symbol **name, int32_t index) {
    if (!*name) return;
    const char *text = (*name)->s_name;
    char local[256];
    int len = std::snprintf(local, sizeof local, "%s.%ld", text, long(index));
    if (len < 0) return;
    if (size_t(len) < sizeof local) {
        *name = gensym(local);
        return;
    }
    char *big = static_cast<char *>(sysmem_newptr(long(len) + 1));
    if (!big) return;
    std::snprintf(big, size_t(len) + 1, "%s.%ld", text, long(index));
    *name = gensym(big);
    sysmem_freeptr(big);
}
