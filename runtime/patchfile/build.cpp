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

const EntriesPlan kNoEntries;
const StatePlan kNothingSaved;
const std::vector<StatePlan> kNoVoices;

// Builds the boxes of a plan in p. state, when given, is what this voice
// saved in place of the plan's own data and attributes.
void build_patcher(Patcher *p, const PatcherPlan &plan, const StatePlan *state) {
    std::vector<Box *> made;
    made.reserve(plan.boxes.size());
    {
        Binding loading("#P", p);
        for (size_t i = 0; i < plan.boxes.size(); ++i) {
            const BoxPlan &bp = plan.boxes[i];
            const BoxStatePlan *bs = state && i < state->boxes.size() ? state->boxes[i].get() : nullptr;
            bool has_data = state ? bs && bs->has_data : bp.has_data;
            const EntriesPlan &data = state ? (bs ? bs->data : kNoEntries) : bp.data;
            const EntriesPlan &attributes = state ? (bs ? bs->attributes : kNoEntries) : bp.attributes;
            orn_dictionary *saved = has_data ? make_dictionary(data) : nullptr;
            Box *b = box_make(p, bp.text, bp.varname.empty() ? nullptr : gensym(bp.varname.c_str()), saved);
            if (!b) throw PatchError(bp.where, "the box could not be made");
            made.push_back(b);
            if (void *obj = b->d->object) {
                for (auto &[name, atoms] : attributes) {
                    std::vector<orn_atom> v = make_atoms(atoms);
                    object_attr_setvalueof(obj, gensym(name.c_str()), long(v.size()), v.data());
                }
            }
            if (bp.content) {
                // The first voice has its own state (or the content's data);
                // a further voice without a state of its own is built like it.
                const StatePlan *first = state ? (bs && bs->first ? bs->first.get() : &kNothingSaved) : nullptr;
                const std::vector<StatePlan> &others = state ? (bs ? bs->others : kNoVoices) : bp.voices;
                std::vector<Patcher *> subs = box_subpatchers(b);
                for (size_t k = 0; k < subs.size(); ++k) {
                    apply_names(subs[k], *bp.content);
                    build_patcher(subs[k], *bp.content, k > 0 && k - 1 < others.size() ? &others[k - 1] : first);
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
            build_patcher(top, plan, nullptr);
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
