// voices N [TITLE]: N instances of one patcher, one voice patcher each, all
// with the same content. A voice patcher has no holding box: it answers
// "getassoc" with the voices object, which answers "getindex" (the voice's
// index 0..N-1), the containing-patcher method and the subpatcher method
// (the first voice). Each voice patcher's "title" is TITLE (none by default).
#include "classes/classes.hpp"
#include "classes/hosts.hpp"

#include <orn/runtime.h>

#include <algorithm>
#include <cstdint>

namespace orn::rt {
namespace {

constexpr long kMaxVoices = 1024;

orn_class *g_voices_class = nullptr;

void *voices_new(orn_symbol *, long argc, orn_atom *argv) {
    if (argc < 1 || !argv || argv[0].a_type != ORN_ATOM_LONG || argv[0].a_w.w_long < 1 ||
        argv[0].a_w.w_long > kMaxVoices) {
        error("voices: needs a number of voices from 1 to %ld", kMaxVoices);
        return nullptr;
    }
    HostObject *x = host_new(g_voices_class);
    if (!x) return nullptr;
    if (argc > 1) x->title = gensym(atom_text(argv[1]).c_str());
    for (orn_long i = 0; i < argv[0].a_w.w_long; ++i) {
        Patcher *p = host_add_subpatcher(x, nullptr, true);
        if (!p) {
            freeobject(x);
            return nullptr;
        }
        p->title = x->title;
    }
    return x;
}

// "getindex" (code 9): the voice patcher's index as a pointer-sized integer.
void *voices_getindex(HostObject *x, void *patcher) {
    auto &subs = *x->subpatchers;
    auto it = std::find(subs.begin(), subs.end(), patcher);
    return reinterpret_cast<void *>(intptr_t(it == subs.end() ? 0 : it - subs.begin()));
}

// The containing-patcher method (code 9): the patcher that holds the voices box.
void *voices_getcontainer(HostObject *x, void **slot) {
    void *parent = nullptr;
    object_obex_lookup(x, gensym("#P"), &parent);
    if (slot) *slot = parent;
    return parent;
}

// The subpatcher method (code 9, two zero arguments): the first voice patcher.
void *voices_subpatcher(HostObject *x, void *, void *) {
    return x->subpatchers->empty() ? nullptr : x->subpatchers->front();
}

} // namespace

void voices_class_init() {
    auto *cs = common_symbols_gettable();
    g_voices_class = class_new("voices", orn_method_cast(voices_new), orn_method_cast(host_free),
                               sizeof(HostObject), nullptr, ORN_ARG_GIMME, 0);
    host_class_setup(g_voices_class);
    class_addmethod(g_voices_class, orn_method_cast(voices_getindex), "getindex", ORN_ARG_CODE, 0);
    class_addmethod(g_voices_class, orn_method_cast(voices_getcontainer), cs->s_getcontainer->s_name,
                    ORN_ARG_CODE, 0);
    class_addmethod(g_voices_class, orn_method_cast(voices_subpatcher), cs->s_subpatcher->s_name,
                    ORN_ARG_CODE, 0);
    class_register(cs->s_box, g_voices_class);
}

} // namespace orn::rt

namespace orn {

std::vector<void *> voices_newbox(void *voices_box, const char *text, const char *varname) {
    std::vector<void *> out;
    rt::Box *b = rt::as_box(voices_box);
    if (!rt::api_check(b != nullptr, "voices_newbox", "not a box")) return out;
    for (rt::Patcher *p : rt::box_subpatchers(b))
        out.push_back(patcher_newbox(p, text, varname));
    return out;
}

} // namespace orn
