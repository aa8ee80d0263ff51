// vexilstorage: the storage class's presets, shared by its files.
//
// A preset is the list of values that "store N" read from the clients, each
// under the number of the client's entry in the storage object. A preset keeps copies of any objects its
// values hold and frees them with itself; a recall holds the presets it reads by reference, so a "store" or a
// free that happens during the recall cannot pull them away.
#pragma once

#include <host/host.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orn::rt::storage {

struct Entry {
    uint64_t client;
    std::vector<orn_atom> value; // object atoms point to the preset's own copies
};

struct Preset {
    std::vector<Entry> entries; // in the order they were stored
    Preset() = default;
    Preset(const Preset &) = delete;
    Preset &operator=(const Preset &) = delete;
    ~Preset();
    // The value stored for the client, or none.
    const std::vector<orn_atom> *find(uint64_t client) const;
    // Asks the processor to load the value that the find after the next
    // `ahead` ones most likely answers (they come in the order stored).
    void prefetch(size_t ahead) const {
        size_t at = next_ + ahead;
        if (at < entries.size() && !entries[at].value.empty()) __builtin_prefetch(entries[at].value.data());
    }
    // Removes the client's values and frees their objects.
    void forget(uint64_t client);

  private:
    // Entry position of each client, first entry wins; built on first use and
    // again when entries were added or removed since.
    mutable std::unordered_map<uint64_t, size_t> index_;
    mutable size_t indexed_ = 0;
    mutable bool index_valid_ = false;
    // Whether some client has more than one entry.
    mutable bool repeats_ = false;
    // Where the entry after the last one found lies: a recall asks for the
    // clients in the order their values were stored, so the next question
    // is most often answered there without a look-up.
    mutable size_t next_ = 0;
};

using PresetPtr = std::shared_ptr<Preset>;
using Presets = std::map<long, PresetPtr>;

// The atoms with every object atom replaced by a copy of its object (an
// object that cannot be copied becomes an empty atom). The caller owns the copies.
std::vector<orn_atom> copy_objects(long argc, const orn_atom *argv);
// Frees the objects of the object atoms (copies made by copy_objects).
void free_objects(std::vector<orn_atom> &v);

// ---- interpolation (vexilstorage_interp.cpp) ---------------------------------

// Interns the names of the interpolation curves; called once per class setup.
void interp_init();
// How far along the way from the first preset to the second a client is at
// fraction f (0 to 1), by its curve: the first atom of its default_interp
// (none: "linear") and the optional second atom, the curve's parameter.
double interp_weight(orn_symbol *mode, const orn_atom *parameter, double f);
// A value between a and b at weight w: numbers are blended atom by atom when
// both values are numbers of the same length; any other value is a's below
// the half-way weight and b's from there on.
std::vector<orn_atom> interp_value(const std::vector<orn_atom> &a, const std::vector<orn_atom> &b, double w);

// ---- saved data (vexilstorage_save.cpp) ---------------------------------------

// Writes the presets into a box's saved data under "presets", each value
// under the path path_of gives for its client; nothing when there are none.
void presets_write(const Presets &presets, const std::function<orn_symbol *(uint64_t)> &path_of,
                   orn_dictionary *saved);
// Reads presets from a box's saved data ("presets"), as presets_write wrote
// them; client_of gives the client entry for a path.
Presets presets_read(orn_dictionary *saved, const std::function<uint64_t(orn_symbol *)> &client_of);

} // namespace orn::rt::storage
