// Target path resolution: a `bindto` path of colon-separated names, read from
// the instance's own patcher downwards, turned into the box, the object and
// the attribute that the instance binds to.
#include "vexil.h"

#include <cstring>

namespace {

// A component is built in a buffer of this size, terminating zero included.
constexpr size_t component_size = 512;

bool has_value_methods(void *object) {
    return object &&
           (zgetfn(object, vexil_common->s_getvalueof) || zgetfn(object, vexil_common->s_setvalueof));
}

// Number of components of a path: a run of colons is one separator, colons
// at the end are ignored, and a colon at the start gives an empty first
// component.
long count_components(const char *text) {
    long count = 0;
    const char *p = text;
    if (*p == ':') {
        ++count;
        while (*p == ':')
            ++p;
    }
    while (*p) {
        ++count;
        while (*p && *p != ':')
            ++p;
        while (*p == ':')
            ++p;
    }
    return count;
}

// Fills components with the path's component symbols. False when a component
// does not fit the component buffer: no box carries such a name here.
bool split_components(const char *text, orn_symbol **components) {
    char buffer[component_size];
    long n = 0;
    const char *p = text;
    if (*p == ':') {
        components[n++] = vexil_common->s_empty;
        while (*p == ':')
            ++p;
    }
    while (*p) {
        size_t len = std::strcspn(p, ":");
        if (len >= component_size) return false;
        std::memcpy(buffer, p, len);
        buffer[len] = '\0';
        components[n++] = gensym(buffer);
        p += len;
        while (*p == ':')
            ++p;
    }
    return true;
}

// The module's own search for a path that the host did not resolve.
void *search_path(void *patcher, const char *text) {
    long count = count_components(text);
    auto **components = static_cast<orn_symbol **>(sysmem_newptr(count * long(sizeof(orn_symbol *))));
    if (!components) return nullptr;
    void *found = nullptr;
    if (split_components(text, components))
        found = vexil_find_nested_box(patcher, int32_t(count - 1), components);
    sysmem_freeptr(components);
    return found;
}

// True when attr is the one that a vexil of this module names its own value
// by: its self-value attribute, whether or not the vexil holds it now.
bool is_value_attribute(void *object, orn_symbol *attr) {
    return object && object_classname_compare(object, vexil_sym.vexil) &&
           static_cast<vexil_object *>(object)->name == attr;
}

long fail(vexil_binding *record) {
    record->target_box = nullptr;
    record->target_object = nullptr;
    record->target_attr = vexil_common->s_empty;
    return -1;
}

} // namespace

long vexil_resolve_target(void *patcher, vexil_binding *record) {
    if (!vexil_is_name(record->bindto)) return -1;

    orn_symbol *slot = nullptr;
    void *box = jpatcher_resolvebox(patcher, record->bindto, &slot);
    if (box) {
        if (slot) record->target_attr = slot;
        record->target_box = box;
        record->target_object = nullptr;
        void *object = jbox_get_object(box);
        if (vexil_is_name(record->target_attr)) {
            // The attribute a vexil keeps its own value in, named like it, is
            // its value: the instance removes that attribute whenever it binds
            // or is renamed, so the path binds the vexil's value instead.
            if (is_value_attribute(object, record->target_attr)) {
                record->target_attr = vexil_common->s_empty;
                return 0;
            }
            if (object && object_attr_get(object, record->target_attr)) {
                record->target_object = object;
                return 0;
            }
            if (object_attr_get(box, record->target_attr)) {
                record->target_object = box;
                return 0;
            }
            return fail(record);
        }
        return has_value_methods(object) ? 0 : fail(record);
    }

    void *found = search_path(patcher, record->bindto->s_name);
    if (!found) return -1;
    // A path found by the module's own search always binds the object's value.
    record->target_box = found;
    record->target_attr = vexil_common->s_empty;
    record->target_object = nullptr;
    return has_value_methods(jbox_get_object(found)) ? 0 : fail(record);
}

void *vexil_find_nested_box(void *patcher, int32_t depth, orn_symbol **components) {
    if (depth < 0) return nullptr;
    for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box)) {
        if (depth == 0) {
            orn_symbol *name = jbox_get_varname(box);
            if (vexil_is_name(name) && name == components[0]) return box;
            continue;
        }
        void *object = jbox_get_object(box);
        if (!object) continue;
        long position = 0;
        while (void *sub = object_subpatcher(object, &position, nullptr)) {
            if (!vexil_patcher_answers_to(sub, components[0])) continue;
            void *inner = vexil_find_nested_box(sub, depth - 1, components + 1);
            if (inner) {
                // The holding or hosting box keeps the name it was found under.
                vexil_patcher_name(sub, 1);
                return inner;
            }
        }
    }
    return nullptr;
}
