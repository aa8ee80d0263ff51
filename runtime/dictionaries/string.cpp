// Strings: a text of any length, owned by the object.
#include "dictionaries/dictionaries.hpp"

namespace orn::rt {
namespace {

// Makes, copies and reads objects that own one std::string. Strings can be made only between
// string_class_init and string_class_forget; outside that span string_new returns null.
orn_class *g_string_class = nullptr;

void *string_new_method(void *) { return string_new(""); }

} // namespace

void string_class_init() {
    auto free_method = free_owning<orn_string, &orn_string::text>;
    g_string_class = class_new("string", orn_method_cast(string_new_method), orn_method_cast(free_method),
                               sizeof(orn_string), nullptr, 0);
    class_register(gensym("nobox"), g_string_class);
}

void string_class_forget() { g_string_class = nullptr; }

bool is_string(const void *x) {
    return x && g_string_class && static_cast<const orn_object *>(x)->o_class == g_string_class;
}

// A source without text gives a null pointer here, which string_new turns into an empty text.
void *string_clone(void *x) { return string_new(string_getptr(static_cast<orn_string *>(x))); }

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

orn_string *string_new(const char *text) {
    if (!g_string_class) return nullptr;
    auto *s = static_cast<orn_string *>(object_alloc(g_string_class));
    if (!s) return nullptr;
    s->text = new std::string(text ? text : "");
    return s;
}

// The pointer leads into the object's own text, so it must not be used once the string is freed or
// string_clone_to_existing has written to it.
const char *string_getptr(orn_string *s) { return s && s->text ? s->text->c_str() : nullptr; }

orn_err string_clone_to_existing(const orn_string *src, orn_string *dst) {
    if (!src || !src->text || !dst || !dst->text) return ORN_ERR_INVALID_PTR;
    if (src != dst) *dst->text = *src->text;
    return ORN_ERR_NONE;
}

} // extern "C"
