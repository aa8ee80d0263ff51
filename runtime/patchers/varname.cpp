// Scripting names of boxes: the "varname" attribute, its uniqueness rule and
// the names the host makes up.
#include "patchers/patchers.hpp"

#include <cstddef>
#include <string>

namespace orn::rt {
namespace {

// Gives boxes their scripting names and keeps each name to one box per patcher. jbox_set_varname
// checks for a clash and then writes the attribute, whose setter leads to varname_apply; that
// checks again, because the attribute can also be set directly, and renames the box in its
// patcher's list. The empty symbol means no name and is exempt from the check, so many boxes can
// be unnamed.
orn_err varname_attr_set(Box *b, void *, long argc, orn_atom *argv) {
    orn_symbol *name = argc > 0 && argv ? atom_getsym(argv) : nullptr;
    return varname_apply(b, name, true);
}

// Finding the box itself is no clash, so a box can be given the name it already has.
bool taken_by_other(Box *b, orn_symbol *name) {
    Box *other = find_named_box(b->d->patcher, name);
    return other && other != b;
}

} // namespace

orn_err varname_apply(Box *b, orn_symbol *name, bool retry) {
    auto *cs = common_symbols_gettable();
    if (!b || !b->d) return ORN_ERR_INVALID_PTR;
    if (!name) name = cs->s_empty;
    if (name != cs->s_empty && taken_by_other(b, name)) return ORN_ERR_DUPLICATE;
    // Writing the name a box has already is no new name: nothing to retry.
    bool changed = b->varname != name;
    // The rename goes through the box list rather than a plain write to varname, and the
    // comparison above has to come first, while the old name is still there.
    BoxList::rename(b, name);
    if (retry && changed && b->d->patcher && !loading_file()) send_retry(b->d->patcher);
    return ORN_ERR_NONE;
}

void varname_add_attribute(orn_class *c) {
    auto *cs = common_symbols_gettable();
    // Reads take the field at this offset, while writes pass through varname_attr_set and so keep
    // the uniqueness rule.
    class_addattr(c, attr_offset_new(cs->s_varname->s_name, cs->s_symbol, 0, nullptr,
                                     orn_method_cast(varname_attr_set), offsetof(Box, varname)));
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

orn_symbol *jbox_get_varname(void *box) {
    Box *b = as_box(box);
    return b ? b->varname : nullptr;
}

orn_err jbox_set_varname(void *box, orn_symbol *name) {
    Box *b = as_box(box);
    if (!b) return ORN_ERR_INVALID_PTR;
    auto *cs = common_symbols_gettable();
    if (!name) name = cs->s_empty;
    // Refuse before writing, so that a refused name sends no notification.
    if (name != cs->s_empty && taken_by_other(b, name)) return ORN_ERR_DUPLICATE;
    orn_atom a{};
    atom_setsym(&a, name);
    return object_attr_setvalueof(b, cs->s_varname, 1, &a);
}

orn_symbol *jpatcher_uniqueboxname(void *patcher, orn_symbol *classname) {
    Patcher *p = as_patcher(patcher);
    if (!p) return nullptr;
    auto *cs = common_symbols_gettable();
    std::string base = classname && classname != cs->s_empty ? classname->s_name : "box";
    orn_symbol *name = gensym(base.c_str());
    // Tries the bare name first, then numbered ones: with "dial" and "dial[1]" taken, the result
    // is "dial[2]". The name is not reserved, so asking twice without naming a box gives the same
    // answer.
    for (long i = 1; find_named_box(p, name); ++i)
        name = gensym((base + "[" + std::to_string(i) + "]").c_str());
    return name;
}

} // extern "C"

namespace orn {

orn_err box_rename(void *box, orn_symbol *name) {
    if (!rt::api_check(rt::as_box(box) != nullptr, "box_rename", "not a box")) return ORN_ERR_INVALID_PTR;
    orn_err e = jbox_set_varname(box, name);
    // A refused name is not recorded as a change to the patcher.
    if (e == ORN_ERR_NONE) rt::note_change(rt::as_box(box)->d->patcher, rt::Change::BoxRenamed);
    return e;
}

} // namespace orn
