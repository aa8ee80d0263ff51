// Setting up and taking down the dictionary, atom array and string classes.
#include "dictionaries/dictionaries.hpp"

#include "core/internal.hpp"

namespace orn::rt {

// Brings the three classes up and down together. Each is registered first and then looked up by
// name to be given its clone function, so the names here must match those the class_init functions
// register.
void dictionary_class_init();
void atomarray_class_init();
void string_class_init();
void dictionary_class_forget();
void atomarray_class_forget();
void string_class_forget();
void *dictionary_clone(void *x);
void *atomarray_clone(void *x);
void *string_clone(void *x);

void dictionaries_init() {
    dictionary_class_init();
    atomarray_class_init();
    string_class_init();
    set_class_clone(class_getifloaded(gensym("nobox"), gensym("dictionary")), dictionary_clone);
    set_class_clone(class_getifloaded(gensym("nobox"), gensym("atomarray")), atomarray_clone);
    set_class_clone(class_getifloaded(gensym("nobox"), gensym("string")), string_clone);
}

void dictionaries_shutdown() {
    // Registered objects are freed while the class pointers are still set, so is_dictionary and
    // its like still know them.
    registry_free_all();
    dictionary_class_forget();
    atomarray_class_forget();
    string_class_forget();
}

} // namespace orn::rt
