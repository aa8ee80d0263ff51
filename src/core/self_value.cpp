// The self-value attribute: the dynamic attribute, named after the instance,
// that holds the value while the instance is unbound. This unit makes it,
// removes it, carries its value over to the next one (a rename, the own box's
// rename, a change of `type`), stores into it and reads it, and answers the
// `type` attribute, which chooses its host type. Its state in the instance
// record (vexil_self_value_state) is read and written here only, and by the
// unit's inline store and read in vexil.h, which every message runs.
//
// An "atom" self-value attribute owns the dictionary, atom array or string in
// the first atom of its value: it stores its own clone and frees it when the
// value is replaced or the attribute removed. Objects of other classes are
// stored as they are and never freed here. A carry-over takes a clone of the
// object the old attribute owns before that attribute goes; the new attribute
// makes its own clone of it, and the carried one is freed.
#include "vexil.h"

#ifdef ORN_CHECK_CACHES
#include <cstring>
#endif

namespace {

using unit = vexil_self_value_unit;
using default_setter = orn_err (*)(void *x, void *attr, long argc, orn_atom *argv);

// The attribute's default set routine, asked for at each use: a method added
// to the attribute class later may answer with another one.
default_setter set_default_of(void *attr) {
    return reinterpret_cast<default_setter>(object_method_imp(attr, vexil_sym.set_default, 0, nullptr));
}

bool is_type_name(orn_symbol *s) {
    const orn_common_symbols *cs = vexil_common;
    return s == cs->s_atom || s == cs->s_char || s == cs->s_long || s == cs->s_float32 ||
           s == cs->s_float64 || s == cs->s_symbol || s == cs->s_int32 || s == cs->s_int64;
}

// The type that `type` reports: the stored one while unbound, the bound
// attribute's while bound to one, "atom" while bound to a value.
orn_symbol *reported_type(vexil_object *x) {
    const vexil_binding &b = x->binding;
    if (!b.target_box) return x->type;
    if (b.target_object && vexil_is_name(b.target_attr)) {
        void *attr = object_attr_get(b.target_object, b.target_attr);
        orn_symbol *type = attr ? vexil_attr_type(attr) : nullptr;
        if (type) return type;
    }
    return vexil_common->s_atom;
}

// Only an attribute of type "atom" can own an object.
bool can_own(void *attr) { return vexil_attr_type(attr) == vexil_common->s_atom; }

// The attribute named attrname when it can own an object; otherwise none.
void *owning_attr_named(vexil_object *x, orn_symbol *attrname) {
    void *attr = object_attr_get(x, attrname);
    return attr && can_own(attr) ? attr : nullptr;
}

// Frees the object that attr's value owns, if it owns one; true then.
bool release_owned(vexil_object *x, void *attr) {
    // Only the first atom can hold an object the attribute owns: it is read
    // into the caller's array, so the getter allocates nothing. The type is
    // asked for only when that atom holds an object of an owned kind.
    orn_atom first;
    long count = 1;
    orn_atom *atoms = &first;
    vexil_attr_get(attr, x, &count, &atoms);
    bool owned = count > 0 && atoms && vexil_atom_is_owned_kind(atoms) && can_own(attr);
    if (owned) object_free(atom_getobj(atoms));
    if (atoms != &first) sysmem_freeptr(atoms);
    return owned;
}

// Frees what attr's value owns and empties the value with the attribute's
// default set routine, which it returns (none when it has none).
default_setter empty_value(vexil_object *x, void *attr) {
    release_owned(x, attr);
    default_setter store = set_default_of(attr);
    if (store) store(x, attr, 0, nullptr);
    return store;
}

// Frees what the attribute named attrname owns, and empties it.
void reset_default(vexil_object *x, orn_symbol *attrname) {
    void *attr = owning_attr_named(x, attrname);
    if (!attr) return;
    empty_value(x, attr);
    if (unit::owning_attr(x) == attr) unit::owning_attr(x) = nullptr;
}

// self_attr_set past its common case; by_name as that routine found it.
__attribute__((noinline)) orn_err self_attr_set_any(vexil_object *x, void *attr, long argc, orn_atom *argv,
                                                    bool by_name) {
    // The clone is made before the old value is released, so a value that
    // holds the attribute's own object can be written back.
    orn_atom *value = argv;
    void *clone = nullptr;
    if (argc > 0 && argv && vexil_atom_is_owned_kind(argv) && can_own(attr)) {
        clone = object_clone(atom_getobj(argv));
        if (!clone) return ORN_ERR_GENERIC; // the value stays as it was
        value = static_cast<orn_atom *>(sysmem_newptr(argc * long(sizeof(orn_atom))));
        if (!value) {
            object_free(clone);
            return ORN_ERR_OUT_OF_MEM;
        }
        sysmem_copyptr(argv, value, argc * long(sizeof(orn_atom)));
        atom_setobj(value, clone);
    }

    void *named = by_name ? attr : object_attr_get(x, x->name);
    default_setter store;
    if (named == attr && attr && (argc == 0 || value)) {
        // Most often the attribute written is the one named like the
        // instance, and the store below replaces its value whole. Its value
        // can hold an object of ours only when a store here put a clone in
        // it (every write of it comes here), so only then is it read. The
        // value is emptied first only when it owned an object, freed here,
        // so that a store that fails cannot leave the freed object in it.
        bool freed = unit::owning_attr(x) == attr && release_owned(x, attr);
        store = set_default_of(attr);
        if (freed && store) store(x, attr, 0, nullptr);
        if (freed) unit::owning_attr(x) = nullptr;
    } else {
        void *owning = named && can_own(named) ? named : nullptr;
        default_setter emptied_with = owning ? empty_value(x, owning) : nullptr;
        if (owning && owning == unit::owning_attr(x)) unit::owning_attr(x) = nullptr;
        store = owning == attr && emptied_with ? emptied_with : set_default_of(attr);
    }

    orn_err result = ORN_ERR_NONE;
    if (store) {
        result = store(x, attr, argc, value);
        if (result == ORN_ERR_NONE && clone)
            unit::owning_attr(x) = attr;
        else if (result == ORN_ERR_NONE && unit::owning_attr(x) == attr)
            unit::owning_attr(x) = nullptr;
    } else if (clone) {
        object_free(clone);
    }
    if (value != argv) sysmem_freeptr(value);
    return result;
}

// The set routine of the self-value attribute: every write of it by name, by
// message or through its "set" method ends here.
orn_err self_attr_set(vexil_object *x, void *attr, long argc, orn_atom *argv) {
    // A store by the instance's name reaches the routine of the attribute of
    // that name, which need not be looked up again.
    bool by_name = unit::set_reached(x) == unit::storing_by_name && attr == x->self_attr;
    unit::set_reached(x) = unit::reached;
    // Most stores: by name, of a value that holds no object to clone, over one
    // that holds no clone of ours. The default set routine replaces it whole,
    // as self_attr_set_any would.
    if (!by_name || argc <= 0 || !argv || vexil_atom_is_owned_kind(argv) || unit::owning_attr(x) == attr)
        return self_attr_set_any(x, attr, argc, argv, by_name);
    // A value at the inlet is written by a write that tells the routine
    // (vexil_store_self); the routine of the others is asked for.
    const orn_alone_write *write = unit::store_answer(x);
    default_setter store = write && write->set_default ? write->set_default : set_default_of(attr);
#ifdef ORN_CHECK_CACHES
    if (store != set_default_of(attr)) {
        std::fprintf(stderr,
                     "cache check: own store: %s: the default set routine told is not the one asked for\n",
                     x->name ? x->name->s_name : "");
        std::abort();
    }
#endif
    if (!store) return ORN_ERR_NONE;
    orn_err result = store(x, attr, argc, argv);
    if (result == ORN_ERR_NONE && unit::owning_attr(x) == attr) unit::owning_attr(x) = nullptr;
    return result;
}

} // namespace

// ---- carrying the value over -----------------------------------------------------

// Reads the value of the self-value attribute. The object that attribute owns
// goes with it, so the value carries a clone of it; false, and nothing
// carried, when that clone cannot be made.
bool vexil_self_value_unit::take(vexil_object *x, vexil_carried_value &v) {
    vexil_attr_get(x->self_attr, x, &v.count, &v.atoms);
    if (v.count > 0 && v.atoms && vexil_atom_is_owned_kind(v.atoms) && can_own(x->self_attr)) {
        v.clone = object_clone(atom_getobj(v.atoms));
        if (!v.clone) {
            sysmem_freeptr(v.atoms);
            v = vexil_carried_value{};
            return false;
        }
        atom_setobj(v.atoms, v.clone);
    }
    return true;
}

// Writes the carried value into the self-value attribute when there is one,
// and frees the carried value: the attribute keeps a clone of its own of the
// object. An empty value, or one refused, is written as the integer 0, except
// as_is. Told: through the attribute's "set" method, which tells the clients
// of the change; quietly by the set routine directly, as moving the value is
// no change of it.
void vexil_self_value_unit::put(vexil_object *x, vexil_carried_value &v, carry how) {
    if (x->self_attr) {
        orn_atom zero;
        atom_setlong(&zero, 0);
        long count = v.count;
        orn_atom *atoms = v.atoms;
        if (how != carry::told_as_is && (count <= 0 || !atoms)) {
            count = 1;
            atoms = &zero;
        }
        auto write = [&](long n, orn_atom *a) {
            return how == carry::quietly ? self_attr_set(x, x->self_attr, n, a)
                                         : vexil_attr_set(x->self_attr, x, n, a);
        };
        // A value refused (its object could not be cloned) leaves the 0.
        if (write(count, atoms) != ORN_ERR_NONE && atoms != &zero && how != carry::told_as_is && x->self_attr)
            write(1, &zero);
    }
    if (v.clone) object_free(v.clone);
    sysmem_freeptr(v.atoms);
    v = vexil_carried_value{};
}

#ifdef ORN_CHECK_CACHES
namespace {

bool same_atom(const orn_atom *a, const orn_atom *b) {
    long type = atom_gettype(a);
    if (type != atom_gettype(b)) return false;
    switch (type) {
    case ORN_ATOM_LONG:
        return atom_getlong(a) == atom_getlong(b);
    case ORN_ATOM_FLOAT: {
        orn_float fa = atom_getfloat(a), fb = atom_getfloat(b);
        return std::memcmp(&fa, &fb, sizeof fa) == 0;
    }
    case ORN_ATOM_SYM:
        return atom_getsym(a) == atom_getsym(b);
    case ORN_ATOM_OBJ:
        return atom_getobj(a) == atom_getobj(b);
    default:
        return true;
    }
}

} // namespace

void vexil_self_value_unit::check_stored(vexil_object *x, long count, const orn_atom *atoms) {
    if (object_attr_get(x, x->name) != x->self_attr) {
        std::fprintf(stderr,
                     "cache check: own store: %s: the attribute of that name is not the self-value one\n",
                     x->name ? x->name->s_name : "");
        std::abort();
    }
    long read_count = 0;
    orn_atom *read = nullptr;
    void *args[3] = {x, &read_count, &read};
    auto result =
        orn_err(reinterpret_cast<intptr_t>(object_method_imp(x->self_attr, vexil_common->s_get, 3, args)));
    bool same = result == ORN_ERR_NONE && read_count == count;
    for (long i = 0; same && i < count; ++i)
        same = same_atom(read + i, atoms + i);
    sysmem_freeptr(read);
    if (same) return;
    std::fprintf(stderr, "cache check: own store: %s: the atoms stored are not the value read back\n",
                 x->name ? x->name->s_name : "");
    std::abort();
}
#endif

// ---- making and removing -------------------------------------------------------------

bool vexil_make_self_attr(vexil_object *x) {
    constexpr long flags =
        ORN_ATTR_GET_OPAQUE | ORN_ATTR_SET_OPAQUE | ORN_ATTR_GET_OPAQUE_USER | ORN_ATTR_SET_OPAQUE_USER;
    x->self_attr = attribute_new(x->name->s_name, x->type, flags, nullptr, orn_method_cast(self_attr_set));
    if (!x->self_attr) return false;
    if (object_addattr(x, x->self_attr) != ORN_ERR_NONE) {
        // An attribute of that name is there already: the refused one is
        // still ours, and the value must not be taken for that one.
        object_free(x->self_attr);
        x->self_attr = nullptr;
        return false;
    }
    return true;
}

bool vexil_make_self_value(vexil_object *x) {
    if (!vexil_make_self_attr(x)) return false;
    orn_atom zero;
    atom_setlong(&zero, 0);
    vexil_attr_set(x->self_attr, x, 1, &zero);
    return true;
}

bool vexil_new_self_value(vexil_object *x) {
    unit::owning_attr(x) = nullptr;
    unit::set_reached(x) = unit::not_reached;
    unit::store_answer(x) = nullptr;
    return vexil_make_self_value(x);
}

void vexil_remove_self_attr(vexil_object *x) {
    reset_default(x, x->name);
    object_deleteattr(x, x->name);
    x->self_attr = nullptr;
}

void vexil_release_self_value(vexil_object *x) {
    if (x->self_attr) reset_default(x, x->name);
}

vexil_carried_value vexil_take_self_attr(vexil_object *x) {
    vexil_carried_value v;
    // An object that cannot be copied is not carried: the next attribute
    // starts from 0, as one without a value does.
    if (x->self_attr) {
        unit::take(x, v);
        vexil_remove_self_attr(x);
    }
    return v;
}

void vexil_give_self_value(vexil_object *x, vexil_carried_value &v, bool remake, bool told) {
    if (remake) vexil_make_self_attr(x);
    unit::put(x, v, told ? unit::carry::told : unit::carry::quietly);
}

void vexil_carry_self_attr(vexil_object *x, orn_symbol *name, bool told) {
    if (!x->self_attr || name == x->name) {
        vexil_carried_value v = vexil_take_self_attr(x);
        x->name = name;
        vexil_give_self_value(x, v, true, told);
        return;
    }
    // Under another name the new attribute is made and set while the old one
    // is still there: it clones the object the old one owns, which then
    // frees its own with itself, and no copy is made for the way.
    orn_symbol *old = x->name;
    vexil_carried_value v;
    vexil_attr_get(x->self_attr, x, &unit::count(v), &unit::atoms(v));
    x->name = name;
    vexil_give_self_value(x, v, true, told);
    reset_default(x, old);
    object_deleteattr(x, old);
}

// ---- `type` --------------------------------------------------------------------

orn_err vexil_set_type(vexil_object *x, void *attr, long argc, orn_atom *argv) {
    (void)attr;
    if (argc == 0 || !argv) return ORN_ERR_NONE;
    orn_symbol *previous = x->type;
    orn_symbol *requested = atom_getsym(argv);
    x->type = is_type_name(requested) ? requested : vexil_common->s_atom;
    if (!x->self_attr) return ORN_ERR_NONE; // kept for the next self-value attribute
    if (vexil_attr_type(x->self_attr) == x->type) return ORN_ERR_NONE;

    vexil_carried_value v;
    if (!unit::take(x, v)) {
        // Without a copy nothing could be carried over, so the attribute
        // stays as it is.
        x->type = previous;
        return ORN_ERR_NONE;
    }
    vexil_remove_self_attr(x);
    vexil_make_self_attr(x);
    unit::put(x, v, unit::carry::told_as_is);
    return ORN_ERR_NONE;
}

orn_err vexil_get_type(vexil_object *x, void *attr, long *argc, orn_atom **argv) {
    (void)attr;
    if (!argc || !argv) return ORN_ERR_NONE;
    orn_atom *atom = vexil_getter_atom(argc, argv);
    if (!atom) return ORN_ERR_OUT_OF_MEM;
    atom_setsym(atom, reported_type(x));
    return ORN_ERR_NONE;
}
