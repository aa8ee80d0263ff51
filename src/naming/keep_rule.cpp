// The keep rule: when a box's existing scripting name is preferred to the
// name an instance asks for. Uses only the host API and the module globals,
// so client classes of other modules can link it too.
#include "vexil.h"

#include <cstring>

namespace {

// Length of a name's stem: its text up to its first "[".
size_t stem_length(const char *text) { return std::strcspn(text, "["); }

bool same_stem(orn_symbol *a, orn_symbol *b) {
    size_t n = stem_length(a->s_name);
    return n == stem_length(b->s_name) && std::strncmp(a->s_name, b->s_name, n) == 0;
}

} // namespace

orn_symbol *vexil_box_name(void *box) {
    if (!box) return nullptr;
    orn_symbol *s = jbox_get_varname(box);
    return vexil_is_name(s) ? s : nullptr;
}

bool vexil_is_generated_name(orn_symbol *name) {
    if (!name || name->s_name[0] != 'u') return false;
    const char *p = name->s_name + 1;
    int digits = 0;
    while (p[digits] >= '0' && p[digits] <= '9')
        ++digits;
    return digits == 9;
}

orn_symbol *vexil_match_box_name(void *patcher, void *box, orn_symbol *requested) {
    if (!patcher || !box) return nullptr;
    orn_symbol *current = jbox_get_varname(box);
    if (!vexil_is_name(current)) return nullptr;

    bool owned = false;
    if (vexil_is_generated_name(current)) {
        void *holder = jpatcher_resolvebox(patcher, current, nullptr);
        if (holder && holder != box) return nullptr; // another box carries that name
        owned = holder == box;
    }

    if (!vexil_is_name(requested)) return current;
    if (requested == current) return current;
    // A generated name is asked for by an instance made without a name: the
    // name its box carries, from the saved patch, from the host or from the
    // user, stays. A generated one only while no other box has it (above).
    if (vexil_is_generated_name(requested) && (owned || !vexil_is_generated_name(current))) return current;
    if (same_stem(requested, current)) return current;
    return nullptr;
}
