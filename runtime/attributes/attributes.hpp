// Attribute objects: class attributes (class "attr_offset", stored in the
// owner's record) and dynamic attributes (class "attribute", holding their
// own value). Both are objects, so they can carry attributes of their own:
// attribute-attributes (label, style, ...) are dynamic attributes of a class
// attribute object.
#pragma once

#include "core/internal.hpp"

#include <vector>

namespace orn::rt {

struct AttrRecord {
    orn_object ob;
    orn_symbol *name = nullptr;
    orn_symbol *type = nullptr;
    long flags = 0;
    orn_method getter = nullptr; // none: the host's default
    orn_method setter = nullptr;
    // Class attributes: where the field lies in the owner's record.
    bool is_class = false;
    bool array = false;
    long offset = 0;
    long size = 1;        // most elements of an array
    long offsetcount = 0; // offset of the count field; 0: the accessors keep it
    // Clip filter.
    bool clip = false;
    bool usemin = false, usemax = false;
    double min = 0, max = 0;
    // Dynamic attributes: the value.
    std::vector<orn_atom> value;
};

// The two attribute classes carry this tag in their free slot, so that
// telling an attribute object takes one comparison.
extern const char g_attr_class_tag;

// The attribute record of an attribute object, or none.
inline AttrRecord *as_attr(void *a) {
    if (!a) return nullptr;
    orn_class *c = static_cast<orn_object *>(a)->o_class;
    if (!c || !c->host_owned || c->user != &g_attr_class_tag) return nullptr;
    return static_cast<AttrRecord *>(a);
}

// Makes an attribute object of the given host class.
AttrRecord *attr_make(bool is_class, const char *name, orn_symbol *type, long flags,
                      orn_method getter, orn_method setter);

// An atom converted to an attribute type (integers, floats rounded to the
// width of float32, symbols; "atom" keeps it as it is).
orn_atom attr_convert(orn_symbol *type, const orn_atom &in);

// The default accessors.
orn_err attr_default_get(void *x, void *attr, long *argc, orn_atom **argv);
orn_err attr_default_set(void *x, void *attr, long argc, orn_atom *argv);

} // namespace orn::rt
