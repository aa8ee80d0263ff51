// vexilstorage: the storage class's presets, shared by its files.
//
// A preset is the list of values that "store N" read from the clients, each
// under the number of the client's entry in the storage object. A preset keeps copies of any objects its
// values hold and frees them with itself; a recall holds the presets it reads by reference, so a "store" or a
// free that happens during the recall cannot pull them away.
#pragma once

#include "classes/vexilstorage_clients.hpp"

#include <host/host.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orn::rt::storage {

struct Entry {
    uint64_t client;
    std::vector<orn_atom> value; // object atoms point to the preset's own copies
};

class Preset {
  public:
    Preset() = default;
    Preset(const Preset &) = delete;
    Preset &operator=(const Preset &) = delete;
    ~Preset();
    // The entries, in the order they were stored.
    const std::vector<Entry> &entries() const { return entries_; }
    // Adds the client's value (whose objects the preset now owns) after the others.
    void add(uint64_t client, std::vector<orn_atom> value) {
        entries_.push_back({client, std::move(value)});
        index_valid_ = false;
    }
    // The value stored for the client, or none.
    const std::vector<orn_atom> *find(uint64_t client) const;
    // Asks the processor to load the value that the find after the next
    // `ahead` ones most likely answers (they come in the order stored).
    void prefetch(size_t ahead) const {
        size_t at = next_ + ahead;
        if (at < entries_.size() && !entries_[at].value.empty())
            __builtin_prefetch(entries_[at].value.data());
    }
    // Removes the client's values and frees their objects.
    void forget(uint64_t client);

    // Recomputes the answer of find (the position of the client's first entry;
    // entries().size() for none) from the entries and, when the index gave
    // another, writes what differed to the standard error and aborts.
    void check_found(uint64_t client, size_t at) const;

  private:
    // check_found, in a build that checks its caches.
    void verify_found([[maybe_unused]] uint64_t client, [[maybe_unused]] size_t at) const {
#ifdef ORN_CHECK_CACHES
        check_found(client, at);
#endif
    }

    std::vector<Entry> entries_;
    // Entry position of each client, first entry wins; built on first use and
    // again when entries were added or removed since.
    mutable std::unordered_map<uint64_t, size_t> index_;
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

// Writes that one of the storage class's records is out of step with the
// data it is kept from, and what differed, to the standard error and aborts.
[[noreturn]] void out_of_step(const char *record, const std::string &what);

// ---- paths (vexilstorage_paths.cpp) -------------------------------------------
//
// A client's path is the names from the storage object's patcher down to the
// client, joined by "::" ("osc::pitch", "poly.1::level").

// Interns the names the paths are read with; called once per class setup.
void paths_init();
// The announced path as seen from the storage object: names[count-2] down to
// names[0] (names[count-1] names the storage object's own patcher).
orn_symbol *announced_path(orn_symbol **names, long count);
// The object that announced itself from patcher under name: the object of
// the box with that scripting name when it answers "getn" with that name and
// "getp" with that patcher, else the first object there that answers so,
// else the object of the box with that scripting name.
void *announcing_object(void *patcher, orn_symbol *name);
// The client's path as the patch names it now, from top (the storage
// object's patcher); its last known path when the patch does not lead from
// top down to it by names.
orn_symbol *current_path(void *top, const Client &c);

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
