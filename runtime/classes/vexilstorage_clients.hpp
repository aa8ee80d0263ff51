// vexilstorage: the client registry. A storage object's clients are the
// objects that announced themselves to it ("vexil_new"); the registry keeps an
// entry for each, in the order of their announcement, with the look-ups that
// let an announcement, a notification and a recall find an entry without
// walking every one. The entries change only through the registry's
// operations, which keep the look-ups right; check() recomputes the look-ups
// from the entries and stops the process when they differ.
//
// An entry is kept as the object found at its announcement (told apart from a
// later object at the same address by its serial), the patcher it announced
// itself from and its name there, and its path. An entry whose object or
// patcher has gone keeps only its path, and its values in the presets: an
// object that announces itself under that path takes the entry over (a patch
// saved and opened again, an object made anew).
#pragma once

#include <host/host.h>

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orn::rt::storage {

struct Client {
    uint64_t id;     // what the presets refer to
    void *object;    // the announced object; none when it could not be found or has gone
    uint64_t serial; // of object
    void *patcher;   // where it announced itself, and its name there; none once gone
    uint64_t patcher_serial;
    orn_symbol *name;
    orn_symbol *path;
    bool hidden;        // it became invisible; it is back when it announces itself again
    uint64_t order = 0; // place in the announcement order, for choosing among entries of one path

    // Its object (or, for an entry found by name, its patcher) is no longer
    // the live one it was; always for an entry that has kept only its path.
    bool gone() const;
    // It has kept only its path.
    bool lost() const { return !object && !patcher; }
    // The object it is now, or none when it has gone.
    void *object_now() const;
};

// The object of the box with this scripting name in the patcher, or none.
void *named_object(void *patcher, orn_symbol *name);

// Where one of a client's hints (default_active, default_priority) is, as
// object_attr_getlong would read it: a field of the client's record that the
// host's default getter reads (an integer of 1, 4 or 8 bytes at an offset),
// no such attribute, or an attribute that only object_attr_getlong reads
// right (a getter of its own, a dynamic attribute, another type).
struct HintRead {
    enum How : uint8_t { None, Char, Int32, Int64, ByName };
    How how = ByName;
    int32_t offset = 0;
    bool operator==(const HintRead &) const = default;
};

// A client that takes part in a store or a recall, as a recall reads it: the
// entries that are neither hidden nor lost, in announcement order, in one
// array, each with what the recall reads of it, so that a recall walks one
// array of two cache lines per client. For an entry found by its object,
// object and serial are the object's and name is none; for one found by
// name, they are its patcher's and name is its name there.
struct Member {
    Member(void *o, uint64_t s, uint64_t i, orn_symbol *n) : object(o), serial(s), id(i), name(n) {}

    void *object;
    uint64_t serial;
    uint64_t id;
    orn_symbol *name;
    // Where the hints of the object hints_of lie (see read_hint,
    // vexilstorage.hpp): found for that object while the cache epoch was
    // hints_stamp, and right while it still is, since every change to what
    // an attribute look-up finds (an attribute added or removed, a getter
    // replaced, an object freed) moves the epoch on.
    mutable const void *hints_of = nullptr;
    mutable uint64_t hints_stamp = 0;
    mutable HintRead active, priority;
    // The records apart from the object's own that a write into hints_of
    // reads, for reading ahead; found with the hints and kept under the same
    // stamp, while no object was freed, no box given or taken and no attribute
    // added or removed: its host state, its box and the box's state (none: no box), its
    // first two dynamic attributes and their states (none: it has fewer);
    // and the size of its own record (its class's).
    mutable const void *state = nullptr, *box = nullptr, *box_state = nullptr;
    mutable const void *attrs[2] = {}, *attr_states[2] = {};
    mutable uint32_t size = 0;

    // The object the member is now, or none; only while no object has been
    // freed since members() (an entry found by name is looked up in its patcher).
    void *object_now() const { return name ? named_object(object, name) : object; }
    // The same client (what the hints hold is not compared).
    bool operator==(const Member &o) const {
        return object == o.object && serial == o.serial && id == o.id && name == o.name;
    }
};

class ORN_API ClientRegistry {
  public:
    ClientRegistry() = default;
    ClientRegistry(const ClientRegistry &) = delete;
    ClientRegistry &operator=(const ClientRegistry &) = delete;

    // The entry with this id, or none.
    const Client *find(uint64_t id) const;
    // The entry for a path read from saved data: the one with that path, or a new one.
    uint64_t for_path(orn_symbol *path);

    // What an announcement changed beyond the registry.
    struct Announced {
        // The announcing client's entry.
        uint64_t id = 0;
        // A new entry was made for the object: the storage object attaches to
        // it, to hear its "invisible" notification and its going away.
        bool attach = false;
        // The entries that gave way to the announcing client, whose values the
        // presets hand to it (where it has none) or forget.
        std::vector<uint64_t> dropped;
    };
    // An object (none when it could not be found) announced itself from the
    // patcher under the name, with this path. Entries whose patcher has gone
    // keep only their path first; then the entry of the object (or of the
    // patcher and name) is updated, or else the entry that kept only this path
    // is taken over, or else a new one made, and it counts as announced now.
    Announced announce(void *patcher, orn_symbol *name, orn_symbol *path, void *object);
    // A notification from an object: one going away keeps only its path, one
    // that became invisible is left out until it announces itself again.
    void heard(void *sender, bool going_away);
    // Every entry whose object or patcher has gone keeps only its path.
    void forget_gone();
    // Every entry, in announcement order.
    const std::list<Client> &entries() const { return clients_; }
    // Whether some entry has kept only its path.
    bool has_lost() const { return !lost_by_path_.empty(); }
    // The members, with every entry whose object or patcher has gone lost first.
    const std::vector<Member> &members();
    // How many times the members were rebuilt: while it is unchanged, the
    // array members() gave is the same, member for member.
    uint64_t members_built() const { return members_built_; }

    // Recomputes the look-ups from the entries and, when they differ from the
    // ones kept, writes what differed to the standard error and aborts.
    void check() const;

  private:
    friend struct ClientRegistryPeer; // tests
    using ClientList = std::list<Client>;
    using ClientRef = ClientList::iterator;

    ClientRef push(Client c);
    void index(ClientRef it);
    void unindex(ClientRef it);
    void lose(ClientRef it);
    void drop(ClientRef it);
    void forget_gone_by_name();
    void lose_gone();
    // Whether the entry takes part in a store or a recall, and as what member.
    static bool member_of(const Client &c, Member *m);
    ClientRef lost_with_path(orn_symbol *path);
    // check() at the points where the look-ups are used, in a build that checks
    // its caches: at every one while the registry holds up to 256 entries, and
    // past that once in n / 16 operations for n entries, so that a check build
    // of a patch of thousands of clients stays linear (a stale look-up is still
    // caught, a few operations later).
    void verify() const {
#ifdef ORN_CHECK_CACHES
        if (++verifies_ < next_check_) return;
        check();
        size_t n = clients_.size();
        next_check_ = verifies_ + (n <= kCheckEveryOperationUpTo ? 1 : n / 16);
#endif
    }
    static constexpr size_t kCheckEveryOperationUpTo = 256;
    mutable uint64_t verifies_ = 0;
    mutable uint64_t next_check_ = 0;
    // What check() works the look-ups out into, sorted by key: kept from
    // check to check, so that a check allocates nothing once they have room.
    struct CheckRoom {
        std::vector<std::pair<uint64_t, const Client *>> ids;
        std::vector<std::pair<void *, const Client *>> objects;
        std::vector<std::pair<std::pair<void *, orn_symbol *>, const Client *>> places;
        std::vector<std::pair<orn_symbol *, const Client *>> lost;
        std::vector<const Client *> kept_lost;
        std::vector<Member> members;
    };
    mutable CheckRoom check_room_;

    // In the order of their announcement; an entry that lost its object keeps its place.
    ClientList clients_;
    uint64_t next_id_ = 1;
    uint64_t next_order_ = 1;
    // Look-ups of the entries: by id; by object (entries with an object); by
    // patcher and name (entries found by name only); by path (entries that
    // lost both).
    std::unordered_map<uint64_t, ClientRef> by_id_;
    std::unordered_map<void *, ClientRef> by_object_;
    std::map<std::pair<void *, orn_symbol *>, ClientRef> by_place_;
    std::unordered_map<orn_symbol *, std::vector<ClientRef>> lost_by_path_;
    // The host's count of freed objects when the entries found by name were
    // last checked; while it is unchanged none of them can have gone.
    uint64_t frees_checked_ = UINT64_MAX;
    // The same for every entry: while it is unchanged, every member's object
    // (or patcher) is the live one it was.
    uint64_t frees_all_checked_ = UINT64_MAX;
    // The members, rebuilt when an entry was added, changed or removed since.
    std::vector<Member> members_;
    bool members_stale_ = true;
    uint64_t members_built_ = 0;
};

} // namespace orn::rt::storage
