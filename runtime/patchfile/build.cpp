// Building a patcher tree from a checked plan.
#include "patchfile/patchfile.hpp"

namespace orn::rt {
namespace {

// Binds a symbol's object for a while and restores what it had.
struct Binding {
    orn_symbol *sym;
    orn_object *before;
    Binding(const char *name, void *x) : sym(gensym(name)), before(sym->s_thing) {
        sym->s_thing = static_cast<orn_object *>(x);
    }
    ~Binding() { sym->s_thing = before; }
    Binding(const Binding &) = delete;
    Binding &operator=(const Binding &) = delete;
};

void apply_names(Patcher *p, const PatcherPlan &plan) {
    if (!plan.name.empty()) p->d->name = gensym(plan.name.c_str());
    if (!plan.title.empty()) object_attr_setsym(p, gensym("title"), gensym(plan.title.c_str()));
}

void build_patcher(Patcher *p, const PatcherPlan &plan) {
    std::vector<Box *> made;
    made.reserve(plan.boxes.size());
    {
        Binding loading("#P", p);
        for (const BoxPlan &bp : plan.boxes) {
            orn_dictionary *saved = bp.has_data ? make_dictionary(bp.data) : nullptr;
            Box *b = box_make(p, bp.text, bp.varname.empty() ? nullptr : gensym(bp.varname.c_str()), saved);
            if (!b) throw PatchError(bp.where, "the box could not be made");
            made.push_back(b);
            if (void *obj = b->d->object) {
                for (auto &[name, atoms] : bp.attributes) {
                    std::vector<orn_atom> v = make_atoms(atoms);
                    object_attr_setvalueof(obj, gensym(name.c_str()), long(v.size()), v.data());
                }
            }
            if (bp.content) {
                for (Patcher *sub : box_subpatchers(b)) {
                    apply_names(sub, *bp.content);
                    build_patcher(sub, *bp.content);
                }
            }
        }
    }
    for (const CordPlan &c : plan.cords) {
        Box *src = made[c.src], *dst = made[c.dst];
        // A box whose object refused to be made keeps no cords; it said so when it refused.
        if (!src->d->object || !dst->d->object) continue;
        if (!cord_connect(src, c.outlet, dst, c.inlet, false))
            throw PatchError(c.where, "no such outlet or inlet for this cord");
    }
}

} // namespace

Patcher *build_patch(const PatcherPlan &plan) {
    Patcher *top = patcher_make(nullptr, nullptr, nullptr, nullptr, false);
    if (!top) throw PatchError("", "out of memory");
    try {
        LoadScope scope;
        Binding no_data("#D", nullptr);
        eventcontext_begin(8, 0, 0, top);
        try {
            apply_names(top, plan);
            build_patcher(top, plan);
        } catch (...) {
            eventcontext_end();
            throw;
        }
        eventcontext_end();
    } catch (...) {
        freeobject(top);
        throw;
    }
    send_loadbang(top);
    return top;
}

} // namespace orn::rt
