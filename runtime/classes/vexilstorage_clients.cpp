// vexilstorage: the client registry (see vexilstorage_clients.hpp).
#include "classes/vexilstorage.hpp"

#include "core/core.hpp"
#include "patchers/patchers.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orn::rt::storage {

bool Client::gone() const {
    return object ? !still_live(object, serial) : !still_live(patcher, patcher_serial);
}

void *Client::object_now() const {
    if (gone()) return nullptr;
    return object ? object : named_object(patcher, name);
}

void *named_object(void *patcher, orn_symbol *name) {
    Box *b = find_named_box(as_patcher(patcher), name);
    return b ? jbox_get_object(b) : nullptr;
}

const Client *ClientRegistry::find(uint64_t id) const {
    verify();
    auto it = by_id_.find(id);
    return it != by_id_.end() ? &*it->second : nullptr;
}

uint64_t ClientRegistry::for_path(orn_symbol *path) {
    verify();
    // Presets are read before any client announces itself, so every entry
    // there is then is one of these, without object or patcher.
    ClientRef it = lost_with_path(path);
    return it != clients_.end() ? it->id
                                : push({next_id_++, nullptr, 0, nullptr, 0, nullptr, path, false})->id;
}

ClientRegistry::Announced ClientRegistry::announce(void *patcher, orn_symbol *name, orn_symbol *path,
                                                   void *object) {
    verify();
    Announced out;
    forget_gone_by_name();
    ClientRef it = clients_.end();
    if (object) {
        auto found = by_object_.find(object);
        if (found != by_object_.end()) {
            // An earlier object at the same address whose going away was not heard.
            if (found->second->gone())
                lose(found->second);
            else
                it = found->second;
        }
    } else {
        auto found = by_place_.find({patcher, name});
        if (found != by_place_.end()) it = found->second;
    }
    if (it == clients_.end()) {
        // An entry that has lost its object is taken over under its path; it
        // counts as announced now.
        it = lost_with_path(path);
        Client c =
            it != clients_.end() ? *it : Client{next_id_++, nullptr, 0, nullptr, 0, nullptr, path, false};
        if (it != clients_.end()) {
            unindex(it);
            by_id_.erase(it->id);
            clients_.erase(it);
        }
        c.object = object;
        c.serial = serial_of(object);
        it = push(c);
        out.attach = object != nullptr;
    }
    unindex(it);
    it->patcher = patcher;
    it->patcher_serial = serial_of(patcher);
    it->name = name;
    it->hidden = false;
    index(it);
    out.id = it->id;
    // An entry gone already (its patcher is no tracked object) is caught by the next check.
    if (it->gone()) frees_checked_ = frees_all_checked_ = UINT64_MAX;
    if (it->path == path) return out;
    it->path = path;
    // The client took the path of an entry that has lost its object: that
    // entry's values give way to the client's own.
    uint64_t id = it->id;
    auto found = lost_by_path_.find(path);
    if (found != lost_by_path_.end())
        for (ClientRef c : found->second)
            if (c->id != id) out.dropped.push_back(c->id);
    for (uint64_t d : out.dropped)
        drop(by_id_.at(d));
    return out;
}

void ClientRegistry::heard(void *sender, bool going_away) {
    verify();
    auto found = by_object_.find(sender);
    if (found == by_object_.end() || found->second->serial != serial_of(sender)) return;
    if (going_away)
        lose(found->second);
    else
        found->second->hidden = true;
    members_stale_ = true;
}

void ClientRegistry::forget_gone() {
    verify();
    lose_gone();
}

// The look at every entry is needed only when some object was freed since the last one.
const std::vector<Member> &ClientRegistry::members() {
    verify();
    if (untracked_count() != frees_all_checked_) lose_gone();
    if (!members_stale_) return members_;
    members_.clear();
    for (const Client &c : clients_)
        if (Member m{nullptr, 0, 0, nullptr}; member_of(c, &m)) members_.push_back(m);
    members_stale_ = false;
    ++members_built_;
    return members_;
}

bool ClientRegistry::member_of(const Client &c, Member *m) {
    if (c.hidden || c.lost()) return false;
    *m = c.object ? Member{c.object, c.serial, c.id, nullptr}
                  : Member{c.patcher, c.patcher_serial, c.id, c.name};
    return true;
}

ClientRegistry::ClientRef ClientRegistry::push(Client c) {
    c.order = next_order_++;
    auto it = clients_.insert(clients_.end(), c);
    by_id_[it->id] = it;
    index(it);
    return it;
}

// Puts the entry into the look-up it belongs in by its object, place or path.
void ClientRegistry::index(ClientRef it) {
    members_stale_ = true;
    if (it->object)
        by_object_[it->object] = it;
    else if (it->patcher)
        by_place_[{it->patcher, it->name}] = it;
    else
        lost_by_path_[it->path].push_back(it);
}

// Takes the entry out of the look-up it is in by its object, place or path;
// index puts it back after a change.
void ClientRegistry::unindex(ClientRef it) {
    members_stale_ = true;
    if (it->object) {
        by_object_.erase(it->object);
    } else if (it->patcher) {
        by_place_.erase({it->patcher, it->name});
    } else {
        auto found = lost_by_path_.find(it->path);
        if (found == lost_by_path_.end()) return;
        auto &v = found->second;
        v.erase(std::remove(v.begin(), v.end(), it), v.end());
        if (v.empty()) lost_by_path_.erase(found);
    }
}

void ClientRegistry::lose(ClientRef it) {
    unindex(it);
    it->object = it->patcher = nullptr;
    index(it);
}

void ClientRegistry::drop(ClientRef it) {
    unindex(it);
    by_id_.erase(it->id);
    clients_.erase(it);
}

// Entries whose object or patcher has gone keep only their path.
void ClientRegistry::lose_gone() {
    for (auto it = clients_.begin(); it != clients_.end(); ++it)
        if (!it->lost() && it->gone()) lose(it);
    frees_checked_ = frees_all_checked_ = untracked_count();
}

// lose_gone for an announcement, without walking every entry: an entry with
// an object loses it when the object tells it is going away (the storage
// object is attached to it), so only the entries found by name need a look,
// and only when some object has been freed since the last look.
void ClientRegistry::forget_gone_by_name() {
    uint64_t frees = untracked_count();
    if (frees == frees_checked_) return;
    std::vector<ClientRef> gone_now;
    for (auto &[place, it] : by_place_)
        if (it->gone()) gone_now.push_back(it);
    for (ClientRef it : gone_now)
        lose(it);
    frees_checked_ = frees;
}

// The entry that has lost its object and patcher with this path, the earliest
// in announcement order; none when there is none.
ClientRegistry::ClientRef ClientRegistry::lost_with_path(orn_symbol *path) {
    auto found = lost_by_path_.find(path);
    if (found == lost_by_path_.end() || found->second.empty()) return clients_.end();
    return *std::min_element(found->second.begin(), found->second.end(),
                             [](ClientRef l, ClientRef r) { return l->order < r->order; });
}

// ---- the check ------------------------------------------------------------------

void out_of_step(const char *record, const std::string &what) {
    std::fprintf(stderr, "vexilstorage: the %s is out of step with its entries: %s\n", record, what.c_str());
    std::abort();
}

namespace {

[[noreturn]] void fail(const std::string &what) { out_of_step("client registry", what); }

std::string entry_text(const Client *c) {
    if (!c) return "no entry";
    return "entry " + std::to_string(c->id) + " (" + (c->path ? c->path->s_name : "") + ")";
}

// A look-up kept against the one the entries give (sorted by key, each key
// once): the same keys, each leading to the same entry.
template <typename Kept, typename Key>
void compare_lookup(const char *lookup, const Kept &kept,
                    const std::vector<std::pair<Key, const Client *>> &fresh) {
    for (const auto &[key, it] : kept) {
        auto f = std::lower_bound(fresh.begin(), fresh.end(), key,
                                  [](const auto &entry, const Key &k) { return entry.first < k; });
        const Client *want = f != fresh.end() && f->first == key ? f->second : nullptr;
        if (&*it != want)
            fail(std::string("the look-up ") + lookup + " leads to " + entry_text(&*it) +
                 " where the entries give " + entry_text(want));
    }
    if (kept.size() != fresh.size())
        fail(std::string("the look-up ") + lookup + " holds " + std::to_string(kept.size()) +
             " entries where the entries give " + std::to_string(fresh.size()));
}

// Sorts the entries by key; the entry of the first key that two share, or none.
template <typename Key> const Client *sort_by_key(std::vector<std::pair<Key, const Client *>> &entries) {
    std::sort(entries.begin(), entries.end());
    auto twice = std::adjacent_find(entries.begin(), entries.end(),
                                    [](const auto &l, const auto &r) { return l.first == r.first; });
    return twice != entries.end() ? std::max(twice[0].second, twice[1].second,
                                             [](auto *l, auto *r) { return l->order < r->order; })
                                  : nullptr;
}

} // namespace

void ClientRegistry::check() const {
    CheckRoom &room = check_room_;
    room.ids.clear();
    room.objects.clear();
    room.places.clear();
    room.lost.clear();
    room.members.clear();
    uint64_t order = 0;
    uint64_t frees = untracked_count();
    for (const Client &c : clients_) {
        if (c.id == 0 || c.id >= next_id_) fail(entry_text(&c) + " has an id that is not its own");
        room.ids.emplace_back(c.id, &c);
        if (c.order <= order || c.order >= next_order_)
            fail(entry_text(&c) + " is out of the announcement order");
        order = c.order;
        if (c.object)
            room.objects.emplace_back(c.object, &c);
        else if (c.patcher)
            room.places.emplace_back(std::pair{c.patcher, c.name}, &c);
        else
            room.lost.emplace_back(c.path, &c);
        if (Member m{nullptr, 0, 0, nullptr}; member_of(c, &m)) room.members.push_back(m);
        // While no object has been freed since the entries were last looked
        // at, none of them has gone.
        if (!c.lost() && (frees == frees_all_checked_ || (!c.object && frees == frees_checked_)) && c.gone())
            fail(entry_text(&c) + " has gone, though no object was freed since the entries were looked at");
    }
    // Entries come in announcement order: of two that share a key, the later
    // one is named.
    if (const Client *c = sort_by_key(room.ids)) fail(entry_text(c) + " has an id that is not its own");
    if (const Client *c = sort_by_key(room.objects)) fail(entry_text(c) + " shares its object");
    if (const Client *c = sort_by_key(room.places)) fail(entry_text(c) + " shares its patcher and name");
    std::sort(room.lost.begin(), room.lost.end());
    compare_lookup("by id", by_id_, room.ids);
    compare_lookup("by object", by_object_, room.objects);
    compare_lookup("by patcher and name", by_place_, room.places);
    size_t paths = 0;
    for (auto at = room.lost.begin(); at != room.lost.end(); ++paths)
        at = std::find_if(at, room.lost.end(), [&](const auto &e) { return e.first != at->first; });
    for (const auto &[path, kept] : lost_by_path_) {
        room.kept_lost.clear();
        for (ClientRef it : kept)
            room.kept_lost.push_back(&*it);
        std::sort(room.kept_lost.begin(), room.kept_lost.end());
        auto want = std::equal_range(room.lost.begin(), room.lost.end(),
                                     std::pair<orn_symbol *, const Client *>{path, nullptr},
                                     [](const auto &l, const auto &r) { return l.first < r.first; });
        if (!std::equal(room.kept_lost.begin(), room.kept_lost.end(), want.first, want.second,
                        [](const Client *k, const auto &w) { return k == w.second; }))
            fail(std::string("the look-up by path holds ") + std::to_string(room.kept_lost.size()) +
                 " entries for \"" + path->s_name + "\" where the entries give " +
                 std::to_string(want.second - want.first));
    }
    if (lost_by_path_.size() != paths)
        fail("the look-up by path holds " + std::to_string(lost_by_path_.size()) +
             " paths where the entries give " + std::to_string(paths));
    if (!members_stale_ && members_ != room.members)
        fail("the members hold " + std::to_string(members_.size()) + " clients where the entries give " +
             std::to_string(room.members.size()));
}

} // namespace orn::rt::storage
