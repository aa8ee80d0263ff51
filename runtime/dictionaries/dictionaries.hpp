// Dictionaries, atom arrays and strings: the records behind the opaque types
// of host/dictionaries.h, and what the rest of the runtime needs of them.
//
// All three are objects of host classes registered in the "nobox" namespace
// ("dictionary", "atomarray", "string"); object_free frees them and
// object_clone copies them. A dictionary keeps its entries in insertion order;
// an entry stored with flags 0 owns the objects its object atoms point to and
// frees them with the entry; flags 1 stores the atoms as they are. An atom array keeps its atoms as given and
// owns none of the objects they point to. Each kind has its own registry by name (registry.cpp).
#pragma once

#include "core/internal.hpp"

#include <host/host.h>

#include <string>
#include <vector>

namespace orn::rt {

struct DictionaryEntry {
    orn_symbol *key;
    std::vector<orn_atom> atoms;
    std::vector<void *> owned; // objects of the atoms that the entry frees with itself
};

struct DictionaryData {
    std::vector<DictionaryEntry> entries; // insertion order
};

} // namespace orn::rt

struct orn_dictionary {
    orn_object ob;
    orn::rt::DictionaryData *data;
};

struct orn_atomarray {
    orn_object ob;
    std::vector<orn_atom> *atoms;
};

struct orn_string {
    orn_object ob;
    std::string *text;
};

namespace orn::rt {

// Registers the three classes; called once per runtime_init.
void dictionaries_init();
// Frees every registered object and forgets the classes; called at shutdown.
void dictionaries_shutdown();

// What kind of object x is (none is none of them).
bool is_dictionary(const void *x);
bool is_atomarray(const void *x);
bool is_string(const void *x);

// The dictionary's entries, in order; none for none.
const std::vector<DictionaryEntry> *dictionary_entries(const orn_dictionary *d);

// Registry bookkeeping for the free methods: forget the object wherever it is
// registered; when it was, its address is withheld once it is freed (registry.cpp).
void registry_forget(void *x);
// The free method of an object whose one owned part is the member Part (an
// atom array's atoms, a string's text): forgets the registration, then
// deletes the part.
template <typename T, auto Part> void *free_owning(T *x) {
    registry_forget(x);
    delete (x->*Part);
    x->*Part = nullptr;
    return nullptr;
}
// Frees every registered object (shutdown).
void registry_free_all();

} // namespace orn::rt
