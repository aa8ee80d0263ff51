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

// The name for a patcher whose holding or hosting box has none, in the
// patcher container of that box: the derived name, or when another box of
// container has it already, the host's unique form of it. Sibling patchers
// that derive one name are so told apart, before their boxes are named as
// after, and each keeps a name of its own.
orn_symbol *unused_name(void *container, orn_symbol *derived) {
    if (!jpatcher_resolvebox(container, derived, nullptr)) return derived;
    orn_symbol *unique = jpatcher_uniqueboxname(container, derived);
    return vexil_is_name(unique) ? unique : derived;
}

// Writes the name into the box and marks container modified. The name the
// box reports afterwards; a refused name leaves the box without one, and the
// name still names the patcher, as it does without assigning.
orn_symbol *write_box_name(void *box, void *container, orn_symbol *name) {
    jbox_set_varname(box, name);
    orn_symbol *written = vexil_box_name(box);
    jpatcher_set_dirty(container, 1);
    return written ? written : name;
}

// A. The name of a patcher held by a box in its parent.
orn_symbol *held_name(void *patcher, void *holder, void *parent, long assign) {
    if (orn_symbol *boxname = vexil_box_name(holder)) return boxname;
    orn_symbol *name = jpatcher_get_name(patcher);
    name = unused_name(parent, vexil_is_name(name) ? name : vexil_common->s_untitled);
    return assign ? write_box_name(holder, parent, name) : name;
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

// B. The name of a patcher hosted by an object, with its index suffix; index
// 0 has none, so that the first voice has one name whether or not the
// hosting box had been named before. *index_out is set to the index.
orn_symbol *hosted_name(void *patcher, long assign, int32_t *index_out) {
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
    *index_out = index;

    orn_symbol *name = vexil_box_name(assocbox);
    if (!name) {
        name = unused_name(container, derived_name(assoc));
        if (assign) name = write_box_name(assocbox, container, name);
    }
    if (index != 0) vexil_append_index(&name, index);
    return name;
}

// The name of a patcher; *first_voice tells whether it is the patcher of
// index 0 of a hosting object.
orn_symbol *patcher_name(void *patcher, long assign, bool *first_voice) {
    *first_voice = false;
    if (!patcher) return vexil_sym.top;
    void *holder = jpatcher_get_box(patcher);
    void *parent = holder ? jbox_get_patcher(holder) : nullptr;
    if (parent) return held_name(patcher, holder, parent, assign);
    int32_t index = -1;
    orn_symbol *name = hosted_name(patcher, assign, &index);
    *first_voice = index == 0;
    return name;
}

// True when text is name followed by ".0".
bool is_index_zero_form(const char *text, const char *name) {
    size_t n = std::strlen(name);
    return std::strncmp(text, name, n) == 0 && text[n] == '.' && text[n + 1] == '0' && text[n + 2] == '\0';
}

} // namespace

orn_symbol *vexil_patcher_name(void *patcher, long assign) {
    bool first_voice = false;
    return patcher_name(patcher, assign, &first_voice);
}

bool vexil_patcher_answers_to(void *patcher, orn_symbol *component) {
    if (!component) return false;
    bool first_voice = false;
    orn_symbol *name = patcher_name(patcher, 0, &first_voice);
    if (name == component) return true;
    // The first voice is named without its index; a path may give it with
    // ".0" as the other voices are given with theirs.
    return first_voice && name && is_index_zero_form(component->s_name, name->s_name);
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
