// The storage class's client registry: its look-ups follow every change to
// the entries, and its check stops the process when one of them is stale.
#include "runtime_fixture.h"

#include "classes/vexilstorage.hpp"
#include "core/core.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace orn::rt::storage {

// Reaches into a registry to leave one of its look-ups stale, the way a
// change that bypassed the registry's operations would.
struct ClientRegistryPeer {
    // This shows up in the check only if some entry has an object, so the registry must hold one
    // before the call.
    static void drop_object_lookup(ClientRegistry &r) { r.by_object_.clear(); }
    // Removes a single id and leaves the others. The map must not be empty, as erasing begin() of
    // an empty map is undefined.
    static void drop_id_lookup(ClientRegistry &r) { r.by_id_.erase(r.by_id_.begin()); }
    // Needs two places or more, since with one the second iterator would be the end and could not
    // be dereferenced. The keys stay and only the values change hands, so each place still exists
    // but leads to the other's entry.
    static void swap_place_lookup(ClientRegistry &r) {
        auto first = r.by_place_.begin();
        auto second = std::next(first);
        std::swap(first->second, second->second);
    }
    static void drop_path_lookup(ClientRegistry &r) { r.lost_by_path_.clear(); }
    // Sets the flag directly on the first entry, so a list of members built earlier still holds an
    // entry that is now hidden. At least one entry is needed.
    static void hide_behind_members(ClientRegistry &r) { r.clients_.front().hidden = true; }
    // Picks the first entry that has a patcher but no object, meaning one found by name only. Its
    // name changes while the look-up by place keeps the old key. Without such an entry nothing is
    // changed.
    static void rename_behind_place_lookup(ClientRegistry &r) {
        for (Client &c : r.clients_)
            if (!c.object && c.patcher) {
                c.name = gensym("renamed");
                return;
            }
    }
};

} // namespace orn::rt::storage

namespace runtime_test {
namespace {

using orn::rt::storage::ClientRegistry;
using orn::rt::storage::ClientRegistryPeer;
using orn::rt::storage::Member;

// Keeps every probe a test makes, whether it plays a patcher or a client, so that TearDown can
// free those still alive.
class StorageClientsTest : public RuntimeTest {
  protected:
    void TearDown() override {
        for (Probe *p : probes)
            if (p) freeobject(p);
        RuntimeTest::TearDown();
    }
    // A live object to announce (or to announce from).
    Probe *object() { return probes.emplace_back(new_probe()); }
    // The slot is set to null first so that TearDown passes over it. A test that called freeobject
    // directly on such a probe would have it freed a second time there.
    void free_object(Probe *p) {
        for (Probe *&q : probes)
            if (q == p) q = nullptr;
        freeobject(p);
    }
    ClientRegistry::Announced announce(void *patcher, const char *name, const char *path, void *o) {
        return clients.announce(patcher, gensym(name), gensym(path), o);
    }
    // The ids of the members, in order.
    std::vector<uint64_t> member_ids() {
        std::vector<uint64_t> out;
        for (const Member &m : clients.members())
            out.push_back(m.id);
        return out;
    }
    // Symbols with the same text are the same pointer, so comparing the path with gensym's result
    // is enough. The search covers the members alone, so 0 also comes back for an entry that
    // exists but is not a member at the moment.
    uint64_t id_of(const char *path) {
        for (const Member &m : clients.members())
            if (const auto *c = clients.find(m.id); c && c->path == gensym(path)) return m.id;
        return 0;
    }

    std::vector<Probe *> probes;
    ClientRegistry clients;
};

// The check runs after nearly every step, so a look-up that goes stale is reported at the change
// that caused it and not at the end.
TEST_F(StorageClientsTest, TheLookUpsFollowEveryChange) {
    Probe *patcher = object();
    Probe *named_in = object();
    Probe *a = object();
    Probe *c = object();
    Probe *e = object();

    EXPECT_TRUE(announce(patcher, "a", "a", a).attach) << "a new entry for an object";
    clients.check();
    // This entry has no object and belongs to a second patcher, which lets the test free that
    // patcher later without touching the other entries.
    EXPECT_FALSE(announce(named_in, "b", "b", nullptr).attach) << "an entry found by name only";
    clients.check();
    uint64_t ida = id_of("a"), idb = id_of("b");
    ASSERT_NE(ida, 0u);
    ASSERT_NE(idb, 0u);
    EXPECT_FALSE(announce(patcher, "a", "a", a).attach) << "the object's own entry again";
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{ida, idb}));
    clients.check();

    // Hearing of a client with false hides it but keeps its entry: once announced again it has the
    // same id and its old place before idb.
    clients.heard(a, false);
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{idb})) << "an invisible client is left out";
    clients.check();
    announce(patcher, "a", "a", a);
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{ida, idb})) << "back once announced";
    clients.check();

    // With true the client's object is gone for good, yet the entry still waits under its path.
    // The next announcement of path "a" with object c therefore gets ida again, this time behind
    // idb.
    clients.heard(a, true);
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{idb})) << "a client going away keeps only its path";
    clients.check();
    EXPECT_TRUE(announce(patcher, "a", "a", c).attach);
    EXPECT_EQ(clients.find(ida)->object, c) << "a new object under the path takes the entry over";
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{idb, ida})) << "and counts as announced now";
    clients.check();

    uint64_t saved = clients.for_path(gensym("p"));
    EXPECT_EQ(clients.for_path(gensym("p")), saved) << "one entry for a path read from saved data";
    clients.check();
    announce(patcher, "e", "q", e);
    uint64_t ide = id_of("q");
    clients.check();
    // Here two entries meet: e already owns ide under path "q", and path "p" belongs to the entry
    // made by for_path. The object's entry survives with its id, and the other id is reported in
    // dropped.
    ClientRegistry::Announced moved = announce(patcher, "e", "p", e);
    EXPECT_EQ(moved.dropped, (std::vector<uint64_t>{saved})) << "the entry of the path taken gives way";
    EXPECT_EQ(clients.find(saved), nullptr);
    EXPECT_EQ(id_of("p"), ide);
    clients.check();

    // The registry gets no call about this free. It has to notice by itself that the patcher of
    // entry b no longer lives.
    free_object(named_in);
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{ida, ide})) << "an entry whose patcher went is lost";
    clients.check();
    // c has held entry ida since it took path "a" over, so once it is freed and forgotten only e's
    // entry remains.
    free_object(c);
    clients.forget_gone();
    EXPECT_EQ(member_ids(), (std::vector<uint64_t>{ide}));
    clients.check();
}

TEST_F(StorageClientsTest, TheCheckCatchesAStaleLookUp) {
    // In this style the child process starts the test program anew and runs up to the death
    // statement, instead of continuing from a bare fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *what;
        std::function<void(ClientRegistry &)> stale;
        const char *message;
    };
    // Each message is a pattern looked for in what the dying process writes to stderr, so a case
    // passes only if the check names the look-up that was spoilt. An unrelated crash would not
    // match.
    const std::vector<Case> cases = {
        {"an entry missing from the look-up by object", ClientRegistryPeer::drop_object_lookup, "by object"},
        {"an entry missing from the look-up by id", ClientRegistryPeer::drop_id_lookup, "by id"},
        {"two places leading to each other's entry", ClientRegistryPeer::swap_place_lookup,
         "by patcher and name leads to entry"},
        {"a name changed behind the look-up by place", ClientRegistryPeer::rename_behind_place_lookup,
         "by patcher and name"},
        {"a lost entry missing from the look-up by path", ClientRegistryPeer::drop_path_lookup, "by path"},
        {"an entry hidden behind the members", ClientRegistryPeer::hide_behind_members, "the members hold"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The damage is done in the parent process as well, since only the check itself runs
        // inside EXPECT_DEATH. Each case therefore needs a registry of its own.
        ClientRegistry r;
        Probe *patcher = object();
        // One entry with an object, two found by name and one known by path alone give each of the
        // peer's functions something to spoil, including the two places that the swap needs.
        r.announce(patcher, gensym("a"), gensym("a"), object());
        r.announce(patcher, gensym("b"), gensym("b"), nullptr);
        r.announce(patcher, gensym("c"), gensym("c"), nullptr);
        r.for_path(gensym("lost"));
        // Called for its effect, not its result: the members are collected now, so that hiding an
        // entry afterwards contradicts them.
        r.members();
        // Must pass before the damage, so that the death below can be put down to k.stale.
        r.check();
        k.stale(r);
        EXPECT_DEATH(r.check(), k.message);
    }
}

// A preset answers with the first value stored for a client, whatever the
// order of the entries and of the questions.
TEST_F(StorageClientsTest, APresetFindsEachClientsFirstValue) {
    struct Case {
        const char *what;
        std::vector<uint64_t> stored; // the clients, in the order their values were added
        std::vector<uint64_t> asked;
    };
    // The second case also asks for numbers before (0), between (4) and after (6) the stored ones,
    // and goes backwards, so an answer may not rely on the previous question.
    const std::vector<Case> cases = {
        {"in the order of their numbers, asked in order", {1, 2, 3, 5}, {1, 2, 3, 5}},
        {"in the order of their numbers, asked otherwise", {1, 2, 3, 5}, {4, 5, 1, 6, 3, 3, 0, 2}},
        {"out of order", {3, 1, 2}, {3, 1, 2, 1, 4, 2}},
        {"a client twice", {1, 2, 1, 3}, {1, 2, 1, 3, 2}},
        {"none", {}, {1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        orn::rt::storage::Preset p;
        // The value stored is its own position. With {1, 2, 1, 3}, client 1 has the values 0 and
        // 2, and the answer must be 0.
        for (size_t i = 0; i < k.stored.size(); ++i)
            p.add(k.stored[i], {long_atom(orn_long(i))});
        for (uint64_t c : k.asked) {
            // A plain linear search serves as the reference that Preset's answer is compared with.
            auto first = std::find(k.stored.begin(), k.stored.end(), c);
            const std::vector<orn_atom> *v = p.find(c);
            if (first == k.stored.end()) {
                EXPECT_EQ(v, nullptr) << "client " << c;
                continue;
            }
            ASSERT_NE(v, nullptr) << "client " << c;
            EXPECT_EQ(text_of(long(v->size()), v->data()), std::to_string(first - k.stored.begin()))
                << "client " << c;
        }
    }
}

// A hint kept as a field of the client's record, where the look-up now finds
// an attribute of the client's own, and a record kept for reading ahead that
// is not the client's: the check build stops at their use.
TEST_F(StorageClientsTest, TheCheckCatchesAStaleHintOrRecord) {
    // Without the check build a stale hint would not stop the process, and the death tests would
    // fail.
    if (!orn::rt::kCheckCaches) GTEST_SKIP() << "the caches are checked in the check build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Probe *x = object();
    orn_symbol *priority = orn::rt::storage::g_hint_names.priority;
    // The attribute is added to this one object, not to the probe class, so the hint has to be
    // found on x itself.
    ASSERT_EQ(object_addattr(x, attribute_new("default_priority", common_symbols_gettable()->s_long, 0,
                                              nullptr, nullptr)),
              ORN_ERR_NONE);
    object_attr_setlong(x, priority, 4);
    Member m{x, orn::rt::serial_of(x), 1, nullptr};
    orn::rt::storage::find_hints(m, x);
    EXPECT_EQ(orn::rt::storage::read_hint(x, priority, m.priority, 0), 4) << "kept as the look-up finds it";
    // Replaces what find_hints kept with a different kind of read, while the attribute still
    // belongs to the object. The check in read_hint must see that the two disagree.
    m.priority = {orn::rt::storage::HintRead::Int64, 0};
    EXPECT_DEATH(orn::rt::storage::read_hint(x, priority, m.priority, 0),
                 "cache check: storage hints: .*default_priority: kept as read");

    // The records kept for reading ahead, one of them another's.
    orn::rt::storage::find_hints(m, x);
    orn::rt::storage::check_apart(m);
    ASSERT_NE(m.attrs[0], nullptr) << "the attribute added is kept";
    // Makes the attribute's state the same as the client's own state, which the check must refuse.
    m.attr_states[0] = m.state;
    EXPECT_DEATH(orn::rt::storage::check_apart(m), "cache check: storage read-ahead: an attribute's state");
    orn::rt::storage::find_hints(m, x);
    EXPECT_EQ(m.size, sizeof(Probe)) << "the record's size is its class's";
    // This cannot be the size of a Probe on a 64-bit platform, where its two pointers alone take
    // 16 bytes.
    m.size = 8;
    EXPECT_DEATH(orn::rt::storage::check_apart(m), "cache check: storage read-ahead: the record's size");
}

} // namespace
} // namespace runtime_test
