// Building a patcher tree from a checked plan.
#include "patchfile/patchfile.hpp"

#include "attributes/attributes.hpp"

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

// What an atom is, for an error about a value that does not fit.
std::string atom_words(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT:
        return "a float";
    case ORN_ATOM_SYM:
        return "\"" + excerpt(a.a_w.w_sym ? a.a_w.w_sym->s_name : "") + "\"";
    case ORN_ATOM_NONE:
        return "null";
    default:
        return "an object";
    }
}

// Why the host's own setter of an attribute would not keep a saved value as
// it is (a symbol for a number, a number for a symbol, more atoms than it
// holds); empty when it fits. An attribute with a setter of its own judges
// its values itself.
std::string misfit(const AttrRecord &r, const std::vector<orn_atom> &v) {
    if (r.setter) return {};
    const orn_common_symbols &k = cs();
    bool numeric = r.type == k.s_char || r.type == k.s_long || r.type == k.s_int32 || r.type == k.s_int64 ||
                   r.type == k.s_float32 || r.type == k.s_float64;
    for (const orn_atom &a : v) {
        bool number = a.a_type == ORN_ATOM_LONG || a.a_type == ORN_ATOM_FLOAT;
        if (numeric && !number) return "expected numbers, not " + atom_words(a);
        if (r.type == k.s_symbol && a.a_type != ORN_ATOM_SYM) return "expected symbols, not " + atom_words(a);
    }
    if (r.is_class && !r.array && v.size() != 1) return "takes 1 atom, not " + std::to_string(v.size());
    if (r.is_class && r.array && long(v.size()) > r.size)
        return "takes at most " + std::to_string(r.size) + " atoms, not " + std::to_string(v.size());
    return {};
}

// Writes the saved attributes of a box's object. One that the object does
// not have, or whose value it refuses, is left as it is, with an error tied
// to the object that names the attribute.
void apply_attributes(void *obj, const EntriesPlan &attributes) {
    for (auto &[name, atoms] : attributes) {
        orn_symbol *attrname = gensym(name.c_str());
        const AttrRecord *r = as_attr(object_attr_get(obj, attrname));
        if (!r) {
            object_error(obj, "saved attribute \"%s\": no such attribute", excerpt(name).c_str());
            continue;
        }
        std::vector<orn_atom> v = make_atoms(atoms);
        if (std::string why = misfit(*r, v); !why.empty()) {
            object_error(obj, "saved attribute \"%s\": %s", excerpt(name).c_str(), why.c_str());
            continue;
        }
        if (object_attr_setvalueof(obj, attrname, long(v.size()), v.data()) != ORN_ERR_NONE)
            object_error(obj, "saved attribute \"%s\": the value was refused", excerpt(name).c_str());
    }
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
            if (!b)
                throw PatchError(pointer_join(pointer_join(plan.where, "boxes"), i),
                                 "the box could not be made");
            made.push_back(b);
            if (void *obj = b->d->object) apply_attributes(obj, attributes);
            if (bp.content) {
                // The first voice has its own state (or the content's data);
                // a further voice without a state of its own is built like it.
                const StatePlan *first =
                    state ? (bs && bs->first ? bs->first.get() : &kNothingSaved) : nullptr;
                const std::vector<StatePlan> &others = state       ? (bs ? bs->others : kNoVoices)
                                                       : bp.voices ? *bp.voices
                                                                   : kNoVoices;
                std::vector<Patcher *> subs = box_subpatchers(b);
                for (size_t k = 0; k < subs.size(); ++k) {
                    apply_names(subs[k], *bp.content);
                    build_patcher(subs[k], *bp.content,
                                  k > 0 && k - 1 < others.size() ? &others[k - 1] : first);
                }
            }
        }
    }
    for (size_t i = 0; i < plan.cords.size(); ++i) {
        const CordPlan &c = plan.cords[i];
        Box *src = made[c.src], *dst = made[c.dst];
        // A box whose object refused to be made keeps no cords; it said so when it refused.
        if (!src->d->object || !dst->d->object) continue;
        if (!cord_connect(src, c.outlet, dst, c.inlet, false))
            throw PatchError(pointer_join(pointer_join(plan.where, "cords"), i),
                             "no such outlet or inlet for this cord");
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
