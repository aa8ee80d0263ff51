// The self-value attribute: the dynamic attribute, named after the instance,
// that holds the value while the instance is unbound; and the `type`
// attribute, which chooses its host type.
//
// An "atom" self-value attribute owns the dictionary, atom array or string in
// the first atom of its value: it stores its own clone and frees it when the
// value is replaced or the attribute removed. Objects of other classes are
// stored as they are and never freed here.
#include "vexil.h"

namespace {

using default_setter = orn_err (*)(void *x, void *attr, long argc, orn_atom *argv);

default_setter set_default_of(void *attr) {
    static orn_symbol *set_default = gensym("set_default");
    return reinterpret_cast<default_setter>(object_method_imp(attr, set_default, 0, nullptr));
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

} // namespace

// ---- attribute objects -------------------------------------------------------

orn_symbol *vexil_attr_type(void *attr) {
    return static_cast<orn_symbol *>(object_method_imp(attr, vexil_common->s_gettype, 0, nullptr));
}

orn_err vexil_attr_get(void *attr, vexil_object *x, long *argc, orn_atom **argv) {
    void *args[3] = {x, argc, argv};
    return orn_err(reinterpret_cast<intptr_t>(object_method_imp(attr, vexil_common->s_get, 3, args)));
}

orn_err vexil_attr_set(void *attr, vexil_object *x, long argc, orn_atom *argv) {
    void *args[3] = {x, reinterpret_cast<void *>(intptr_t(argc)), argv};
    return orn_err(reinterpret_cast<intptr_t>(object_method_imp(attr, vexil_common->s_set, 3, args)));
}

orn_symbol *vexil_attr_name(void *attr) {
    return static_cast<orn_symbol *>(object_method_imp(attr, vexil_common->s_getname, 0, nullptr));
}

bool vexil_atom_is_owned_kind(const orn_atom *a) {
    // Only an object atom can hold one; most values are numbers.
    if (atom_gettype(a) != ORN_ATOM_OBJ) return false;
    return atomisdictionary(a) || atomisatomarray(a) || atomisstring(a);
}

// ---- the self-value attribute -------------------------------------------------

bool vexil_make_self_attr(vexil_object *x) {
    constexpr long flags = 771;
    x->self_store = nullptr;
    x->self_attr = attribute_new(x->name->s_name, x->type, flags, nullptr, orn_method_cast(vexil_self_attr_set));
    if (!x->self_attr) return false;
    if (object_addattr(x, x->self_attr) != ORN_ERR_NONE) {
        // An attribute of that name is there already: the refused one is
        // still ours, and the value must not be taken for that one.
        object_free(x->self_attr);
        x->self_attr = nullptr;
        return false;
    }
    // Every store of the value ends in this routine: it is asked for once.
    x->self_store = set_default_of(x->self_attr);
    return true;
}

namespace {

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

} // namespace

void vexil_reset_default(vexil_object *x, orn_symbol *attrname) {
    void *attr = owning_attr_named(x, attrname);
    if (!attr) return;
    empty_value(x, attr);
    if (x->owning_attr == attr) x->owning_attr = nullptr;
}

orn_err vexil_self_attr_set(vexil_object *x, void *attr, long argc, orn_atom *argv) {
    x->set_reached = 1;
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

    void *named = object_attr_get(x, x->name);
    default_setter store;
    if (named == attr && attr && (argc == 0 || value)) {
        // Most often the attribute written is the one named like the
        // instance, and the store below replaces its value whole. Its value
        // can hold an object of ours only when a store here put a clone in
        // it (every write of it comes here), so only then is it read. The
        // value is emptied first only when it owned an object, freed here,
        // so that a store that fails cannot leave the freed object in it.
        bool freed = x->owning_attr == attr && release_owned(x, attr);
        store = attr == x->self_attr && x->self_store ? x->self_store : set_default_of(attr);
        if (freed && store) store(x, attr, 0, nullptr);
        if (freed) x->owning_attr = nullptr;
    } else {
        void *owning = named && can_own(named) ? named : nullptr;
        default_setter emptied_with = owning ? empty_value(x, owning) : nullptr;
        if (owning && owning == x->owning_attr) x->owning_attr = nullptr;
        store = owning == attr && emptied_with ? emptied_with : set_default_of(attr);
    }

    orn_err result = ORN_ERR_NONE;
    if (store) {
        result = store(x, attr, argc, value);
        if (result == ORN_ERR_NONE && clone) x->owning_attr = attr;
        else if (result == ORN_ERR_NONE && x->owning_attr == attr) x->owning_attr = nullptr;
    } else if (clone) {
        object_free(clone);
    }
    if (value != argv) sysmem_freeptr(value);
    return result;
}

void vexil_remove_self_attr(vexil_object *x) {
    vexil_reset_default(x, x->name);
    object_deleteattr(x, x->name);
    x->self_attr = nullptr;
    x->self_store = nullptr;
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

    long count = 0;
    orn_atom *carried = nullptr;
    vexil_attr_get(x->self_attr, x, &count, &carried);
    void *clone = nullptr;
    if (carried && count > 0 && atom_gettype(carried) == ORN_ATOM_OBJ) {
        clone = object_clone(atom_getobj(carried));
        if (clone) {
            atom_setobj(carried, clone);
        } else if (vexil_atom_is_owned_kind(carried)) {
            // The old attribute frees its object with itself; without a copy
            // nothing could be carried over, so the attribute stays as it is.
            x->type = previous;
            sysmem_freeptr(carried);
            return ORN_ERR_NONE;
        }
    }

    vexil_remove_self_attr(x);
    bool made = vexil_make_self_attr(x);
    if (made) vexil_attr_set(x->self_attr, x, count, carried);

    if (carried) {
        // The new attribute keeps a clone of its own of an owned kind.
        if (clone && (!made || vexil_atom_is_owned_kind(carried))) object_free(clone);
        sysmem_freeptr(carried);
    }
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
