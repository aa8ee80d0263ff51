// vexilstorage: the storage class's presets, shared by its files.
//
// A preset is the list of values that "store N" read from the clients, each
// under the number of the client's entry in the storage object. A preset keeps copies of any objects its
// values hold and frees them with itself; a recall holds the presets it reads by reference, so a "store" or a
// free that happens during the recall cannot pull them away.
#pragma once

#include "classes/vexilstorage_clients.hpp"

#include "core/cache_epoch.hpp"

#include <host/host.h>

#include <cstdint>
#include <cstring>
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

class ORN_API Preset {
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
    // The values of client from become those of client to.
    void give(uint64_t from, uint64_t to);

    // The preset's name, or none; a storage object's presets have names of their own.
    orn_symbol *name() const { return name_; }
    void set_name(orn_symbol *name) { name_ = name && name->s_name[0] ? name : nullptr; }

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
    orn_symbol *name_ = nullptr;
    // Whether the entries are in the order of their clients' numbers, each
    // client once (a store makes them so when its clients announced
    // themselves in the order of their numbers): find then searches them by
    // halves. Worked out on first use and again when entries were added or
    // removed since.
    mutable bool sorted_ = false;
    // Otherwise the entry position of each client, first entry wins, built then.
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

// ---- managing presets (vexilstorage_presets.cpp) ------------------------------

// What the messages that manage a storage object's presets work on.
struct Shelf {
    void *object; // the storage object, for its console lines
    Presets &presets;
    ClientRegistry &clients;
    void *patcher; // the storage object's patcher, for paths and its modified flag
};

// Interns the messages' names; called once per class setup.
void presets_init();
// The selectors that preset_message handles, for the class's methods: one
// for each i from 0 on, then none.
const char *preset_message_name(size_t i);
// "presets", "delete N", "copy N M", "name N [NAME]", "clear", "diff N M",
// "write FILE", "read FILE [merge]" (s is the selector).
void preset_message(Shelf &shelf, orn_symbol *s, long argc, const orn_atom *argv);
// The number of the preset a message's atom names, by its number or (a
// symbol) its name; a console error when it names none (existing: a number
// must name a preset that exists).
bool preset_ref(const Shelf &shelf, orn_symbol *s, const orn_atom *a, bool existing, long *n);
// The client's path as the patch names it now; "?" for no client.
orn_symbol *entry_path(const Shelf &shelf, uint64_t client);
// Marks the patch changed: the storage object's patcher and its top-level patcher.
void mark_changed(void *patcher);
// The values of client from become client to's in every preset where to
// holds none of its own; elsewhere they are forgotten.
void hand_over(Presets &presets, uint64_t from, uint64_t to);
// For each entry that kept only its path and holds values, when a client
// has that path now (a client renamed to it): hands its values over to that
// client. True when some were handed over.
bool take_back(const Shelf &shelf);
// For a recall of a (and b, for an interpolated one) that did not find a
// client for every entry: warns once, naming their paths, of the entries
// whose client is missing (gone, or never there); their values stay for when
// it is back.
void report_missing(const Shelf &shelf, const Preset &a, const Preset *b);

// The presets as `orn presets` shows them: by number, each value as text,
// and the document "write" writes (docs/host-patchers.md).
struct PresetsView {
    struct One {
        long number;
        std::string name;
        std::vector<std::pair<std::string, std::string>> values; // client path, atoms as text
    };
    std::vector<One> presets;
    std::string document; // the file's text
};
PresetsView presets_view(const Shelf &shelf);

// ---- hints (vexilstorage_hints.cpp) --------------------------------------------
//
// A recall reads two hints of every client, default_active and
// default_priority, as object_attr_getlong reads them (with a fallback when
// the client has no such attribute). The member keeps where they lie, so that
// a recall of many clients reads each from the client's record without an
// attribute look-up; what is kept is found again when the cache epoch moved
// or the member is another object now.

// The hints' names, interned by hints_init (once per class setup).
struct HintNames {
    orn_symbol *active, *priority;
};
extern ORN_API HintNames g_hint_names;
void hints_init();
// Where attribute attr of object o lies, as HintRead tells it.
ORN_API HintRead hint_read_of(void *o, orn_symbol *attr);
// Finds where the hints of o lie and keeps it in the member, for o at this epoch.
ORN_API void find_hints(const Member &m, void *o);
// The check build: the records the member keeps for reading ahead against
// the ones its object's state gives now; ends the process when they differ.
ORN_API void check_apart(const Member &m);
// The member's kept hints, found again for o when they are not for o at this epoch.
inline void hints_for(const Member &m, void *o) {
    if (m.hints_of != o || m.hints_stamp != cache_epoch()) find_hints(m, o);
}
// The check build: the hint read as h tells against object_attr_getlong
// (fallback when o has no such attribute) and against h found again; ends
// the process with what differed.
ORN_API void check_hint(void *o, orn_symbol *attr, const HintRead &h, orn_long fallback, orn_long read);
// Attribute attr of o (fallback when it has none), read as h, kept for o, tells.
inline orn_long read_hint(void *o, orn_symbol *attr, const HintRead &h, orn_long fallback) {
    const char *at = static_cast<const char *>(o) + h.offset;
    orn_long v;
    switch (h.how) {
    case HintRead::None:
        v = fallback;
        break;
    case HintRead::Char:
        v = *reinterpret_cast<const unsigned char *>(at);
        break;
    case HintRead::Int32: {
        int32_t i;
        std::memcpy(&i, at, sizeof i);
        v = i;
        break;
    }
    case HintRead::Int64: {
        int64_t i;
        std::memcpy(&i, at, sizeof i);
        v = i;
        break;
    }
    default:
        return object_attr_get(o, attr) ? object_attr_getlong(o, attr) : fallback;
    }
    if constexpr (kCheckCaches) check_hint(o, attr, h, fallback, v);
    return v;
}

// ---- saved data (vexilstorage_save.cpp) ---------------------------------------

// Writes the presets into a box's saved data under "presets", each value
// under the path path_of gives for its client, and their names under
// "names"; nothing when there are none.
void presets_write(const Presets &presets, const std::function<orn_symbol *(uint64_t)> &path_of,
                   orn_dictionary *saved);
// Reads presets from a box's saved data ("presets", "names"), as
// presets_write wrote them; client_of gives the client entry for a path.
Presets presets_read(orn_dictionary *saved, const std::function<uint64_t(orn_symbol *)> &client_of);

} // namespace orn::rt::storage
