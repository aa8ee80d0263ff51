// Atom arrays: a list of atoms kept as given; the array owns none of the
// objects its object atoms point to.
#include "dictionaries/dictionaries.hpp"

namespace orn::rt {
namespace {

// Makes, copies and reads objects that hold a plain vector of atoms. The class pointer is set by
// atomarray_class_init; before that, and after atomarray_class_forget, atomarray_new returns null
// and is_atomarray is false for every object.
orn_class *g_atomarray_class = nullptr;

void *atomarray_new_method(void *) { return atomarray_new(0, nullptr); }

} // namespace

void atomarray_class_init() {
    auto free_method = free_owning<orn_atomarray, &orn_atomarray::atoms>;
    g_atomarray_class = class_new("atomarray", orn_method_cast(atomarray_new_method),
                                  orn_method_cast(free_method), sizeof(orn_atomarray), nullptr, 0);
    class_register(gensym("nobox"), g_atomarray_class);
}

void atomarray_class_forget() { g_atomarray_class = nullptr; }

bool is_atomarray(const void *x) {
    return x && g_atomarray_class && static_cast<const orn_object *>(x)->o_class == g_atomarray_class;
}

// The atoms are copied but not the objects they point to, so both arrays refer to the same ones;
// neither frees them. src must have its atoms.
void *atomarray_clone(void *x) {
    auto *src = static_cast<orn_atomarray *>(x);
    return atomarray_new(long(src->atoms->size()), src->atoms->data());
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

orn_atomarray *atomarray_new(long argc, orn_atom *argv) {
    if (!g_atomarray_class || argc < 0 || (argc > 0 && !argv)) return nullptr;
    auto *a = static_cast<orn_atomarray *>(object_alloc(g_atomarray_class));
    if (!a) return nullptr;
    a->atoms = new std::vector<orn_atom>(argv, argv + argc);
    return a;
}

// Hands out the array's own storage, not a copy: the pointer holds only until the atoms are
// changed or the array is freed. An empty array succeeds with 0 and null, and a bad array leaves
// the same values with an error.
orn_err atomarray_getatoms(orn_atomarray *a, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_INVALID_PTR;
    *argc = 0;
    *argv = nullptr;
    if (!a || !a->atoms) return ORN_ERR_INVALID_PTR;
    *argc = long(a->atoms->size());
    *argv = a->atoms->empty() ? nullptr : a->atoms->data();
    return ORN_ERR_NONE;
}

orn_err atomarray_setatoms(orn_atomarray *a, long argc, orn_atom *argv) {
    if (!a || !a->atoms || argc < 0 || (argc > 0 && !argv)) return ORN_ERR_INVALID_PTR;
    a->atoms->assign(argv, argv + argc); // argv may point into the array itself
    return ORN_ERR_NONE;
}

orn_err atomarray_clone_to_existing(const orn_atomarray *src, orn_atomarray *dst) {
    if (!src || !src->atoms || !dst || !dst->atoms) return ORN_ERR_INVALID_PTR;
    if (src != dst) *dst->atoms = *src->atoms;
    return ORN_ERR_NONE;
}

} // extern "C"
