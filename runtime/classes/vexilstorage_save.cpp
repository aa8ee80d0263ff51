// vexilstorage: presets in the box's saved data. The entry "presets" holds
// one dictionary with a key per preset number ("1", "2", ..., in ascending
// order), each holding a dictionary of the preset's values under the client
// paths, in the order they were stored:
//
//   "presets": [{"dictionary": {"1": [{"dictionary": {"osc::pitch": [440], ...}}], ...}}]
//
// The presets that have names have them in the entry "names", under the same
// keys, only when some preset has one (so a patch of presets without names
// saves as it always did):
//
//   "names": [{"dictionary": {"1": ["bright"]}}]
//
// Reading keeps that order, so a patch saved, opened and saved again gives
// the same text.
#include "classes/vexilstorage.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace orn::rt::storage {
namespace {

orn_symbol *presets_key() {
    static orn_symbol *const key = gensym("presets");
    return key;
}

orn_symbol *names_key() {
    static orn_symbol *const key = gensym("names");
    return key;
}

// A preset number from a key: the whole key an integer of the long range.
bool preset_number(orn_symbol *key, long *n) {
    const char *text = key ? key->s_name : "";
    if (!*text) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *n = v;
    return true;
}

// The dictionary that is the one atom of an entry, or none.
orn_dictionary *dictionary_entry(orn_dictionary *d, orn_symbol *key, orn_atom **atoms) {
    long n = 0;
    *atoms = nullptr;
    if (dictionary_copyatoms(d, key, &n, atoms) != ORN_ERR_NONE || n != 1 || !atomisdictionary(*atoms))
        return nullptr;
    return static_cast<orn_dictionary *>(atom_getobj(*atoms));
}

PresetPtr read_preset(orn_dictionary *values, const std::function<uint64_t(orn_symbol *)> &client_of) {
    auto p = std::make_shared<Preset>();
    long nkeys = 0;
    orn_symbol **keys = nullptr;
    if (dictionary_getkeys(values, &nkeys, &keys) != ORN_ERR_NONE) return p;
    for (long i = 0; i < nkeys; ++i) {
        long n = 0;
        orn_atom *atoms = nullptr;
        if (dictionary_copyatoms(values, keys[i], &n, &atoms) == ORN_ERR_NONE && n > 0 && atoms)
            p->add(client_of(keys[i]), copy_objects(n, atoms));
        sysmem_freeptr(atoms);
    }
    sysmem_freeptr(keys);
    return p;
}

// The presets' names from "names": a name is one symbol under the key of a
// preset that was read; a name another preset took first is passed over.
void read_names(orn_dictionary *saved, Presets &presets) {
    orn_atom *entry = nullptr;
    orn_dictionary *names = saved ? dictionary_entry(saved, names_key(), &entry) : nullptr;
    long nkeys = 0;
    orn_symbol **keys = nullptr;
    if (names && dictionary_getkeys(names, &nkeys, &keys) == ORN_ERR_NONE) {
        std::unordered_set<orn_symbol *> taken;
        for (long i = 0; i < nkeys; ++i) {
            long number = 0, n = 0;
            orn_atom *atoms = nullptr;
            auto it = preset_number(keys[i], &number) ? presets.find(number) : presets.end();
            if (it != presets.end() && dictionary_copyatoms(names, keys[i], &n, &atoms) == ORN_ERR_NONE &&
                n == 1 && atoms[0].a_type == ORN_ATOM_SYM && taken.insert(atoms[0].a_w.w_sym).second)
                it->second->set_name(atoms[0].a_w.w_sym);
            sysmem_freeptr(atoms);
        }
    }
    sysmem_freeptr(keys);
    sysmem_freeptr(entry);
}

} // namespace

void presets_write(const Presets &presets, const std::function<orn_symbol *(uint64_t)> &path_of,
                   orn_dictionary *saved) {
    if (presets.empty() || !saved) return;
    orn_dictionary *all = dictionary_new();
    if (!all) return;
    orn_dictionary *names = nullptr;
    for (const auto &[number, preset] : presets) {
        orn_symbol *key = gensym(std::to_string(number).c_str());
        if (orn_symbol *name = preset->name()) {
            if (!names) names = dictionary_new();
            orn_atom n{};
            atom_setsym(&n, name);
            if (names) dictionary_appendatoms_flags(names, key, 1, &n, 0);
        }
        orn_dictionary *values = dictionary_new();
        if (!values) continue;
        for (const Entry &e : preset->entries()) {
            std::vector<orn_atom> v = copy_objects(long(e.value.size()), e.value.data());
            dictionary_appendatoms_flags(values, path_of(e.client), long(v.size()), v.data(), 0);
        }
        orn_atom a{};
        atom_setobj(&a, values);
        dictionary_appendatoms_flags(all, key, 1, &a, 0);
    }
    orn_atom a{};
    atom_setobj(&a, all);
    dictionary_appendatoms_flags(saved, presets_key(), 1, &a, 0);
    if (names) {
        atom_setobj(&a, names);
        dictionary_appendatoms_flags(saved, names_key(), 1, &a, 0);
    }
}

Presets presets_read(orn_dictionary *saved, const std::function<uint64_t(orn_symbol *)> &client_of) {
    Presets out;
    orn_atom *entry = nullptr;
    orn_dictionary *all = saved ? dictionary_entry(saved, presets_key(), &entry) : nullptr;
    long nkeys = 0;
    orn_symbol **keys = nullptr;
    if (all && dictionary_getkeys(all, &nkeys, &keys) == ORN_ERR_NONE) {
        for (long i = 0; i < nkeys; ++i) {
            long number = 0;
            orn_atom *atoms = nullptr;
            orn_dictionary *values = dictionary_entry(all, keys[i], &atoms);
            if (values && preset_number(keys[i], &number)) out[number] = read_preset(values, client_of);
            sysmem_freeptr(atoms);
        }
    }
    sysmem_freeptr(keys);
    sysmem_freeptr(entry);
    read_names(saved, out);
    return out;
}

} // namespace orn::rt::storage
