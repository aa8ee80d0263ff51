// The address-keyed map behind the live-object table and the method and
// attribute indexes, and the delivery snapshots that rely on knowing when a
// cord went away.
#include "runtime_fixture.h"

#include "core/internal.hpp"
#include "core/ptrmap.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime_test {
namespace {

// Checks that map answers every key in keys as the reference map does, and
// that a walk over it finds exactly the reference's entries.
template <typename Map, typename Keys>
void expect_agrees(const Map &map, const std::map<const void *, int> &ref, const Keys &keys) {
    for (const auto &k : keys) {
        auto it = ref.find(&k);
        const int *v = map.get(&k);
        if (it == ref.end()) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, it->second);
    }
    size_t seen = 0;
    map.for_each([&](const void *key, int v) {
        ++seen;
        EXPECT_EQ(ref.at(key), v);
    });
    EXPECT_EQ(seen, ref.size());
}

// Runs a sequence of stores and erasures on the map and on a reference map,
// then checks that both hold the same entries and answer every key alike.
TEST(PtrMapTest, AgreesWithAReferenceMap) {
    struct Case {
        const char *name;
        int keys;     // distinct keys, taken from one array (neighbouring addresses)
        int steps;    // operations
        int erase_in; // one operation in erase_in is an erasure
    } cases[] = {
        {"a few keys, mostly stores", 5, 40, 4},
        {"growth past several sizes", 300, 2000, 5},
        {"heavy erasure", 200, 3000, 2},
        {"every key erased again", 64, 640, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<char> storage(size_t(k.keys));
        orn::rt::PtrMap<int> map;
        std::map<const void *, int> ref;
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffff;
        };
        for (int step = 0; step < k.steps; ++step) {
            const void *key = &storage[next() % storage.size()];
            if (int(next() % k.erase_in) == 0) {
                EXPECT_EQ(map.erase(key), ref.erase(key) == 1) << "step " << step;
            } else {
                map.assign(key, step);
                ref[key] = step;
            }
            ASSERT_EQ(map.size(), ref.size()) << "step " << step;
        }
        expect_agrees(map, ref, storage);
        for (const char &c : storage) {
            if (ref.count(&c)) continue;
            EXPECT_EQ(map.find(&c), map.end());
        }
    }
}

TEST(PtrMapTest, NoneIsNeverAKeyAndEraseIfAndClearEmpty) {
    orn::rt::PtrMap<int> map;
    EXPECT_EQ(map.get(nullptr), nullptr);
    EXPECT_FALSE(map.erase(nullptr));
    int a = 0, b = 0, c = 0;
    map.assign(&a, 1);
    map.assign(&b, 2);
    map.assign(&c, 1);
    map.assign(&b, 3); // in place of the earlier value
    EXPECT_EQ(map.size(), 3u);
    map.erase_if([](int v) { return v == 1; });
    EXPECT_EQ(map.size(), 1u);
    ASSERT_NE(map.get(&b), nullptr);
    EXPECT_EQ(*map.get(&b), 3);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.get(&b), nullptr);
    map.assign(&a, 4);
    EXPECT_EQ(*map.get(&a), 4);
}

// The small map keeps a few entries in itself and moves them all to a table
// past its inline room: it answers like a reference map on both sides of
// that line, after erasures in the middle, and after going back to empty.
TEST(PtrMapTest, SmallMapAgreesWithAReferenceMapAcrossItsInlineRoom) {
    struct Op {
        char what; // 'a' assign, 'e' erase, 'x' erase every even value, 'c' clear
        int key;
        int value;
    };
    struct Case {
        const char *name;
        std::vector<Op> ops;
    } cases[] = {
        {"within the inline room", {{'a', 0, 1}, {'a', 1, 2}, {'a', 0, 3}, {'e', 0, 0}, {'a', 2, 4}}},
        {"erased from the middle keeps the rest",
         {{'a', 0, 1}, {'a', 1, 2}, {'a', 2, 3}, {'e', 1, 0}, {'a', 3, 5}}},
        {"past the inline room",
         {{'a', 0, 1}, {'a', 1, 2}, {'a', 2, 3}, {'a', 3, 4}, {'a', 4, 5}, {'a', 5, 6}}},
        {"erased past the room",
         {{'a', 0, 1}, {'a', 1, 2}, {'a', 2, 3}, {'a', 3, 4}, {'a', 4, 5}, {'e', 2, 0}, {'e', 7, 0}}},
        {"erase by value, inline", {{'a', 0, 2}, {'a', 1, 3}, {'a', 2, 4}, {'x', 0, 0}, {'a', 5, 8}}},
        {"erase by value, past the room",
         {{'a', 0, 2}, {'a', 1, 3}, {'a', 2, 4}, {'a', 3, 6}, {'a', 4, 7}, {'x', 0, 0}}},
        {"cleared and used again",
         {{'a', 0, 1}, {'a', 1, 2}, {'a', 2, 3}, {'a', 3, 4}, {'a', 4, 5}, {'c', 0, 0}, {'a', 6, 7}}},
    };
    int keys[8] = {};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        orn::rt::SmallPtrMap<int, 4> map;
        std::map<const void *, int> ref;
        for (const Op &op : k.ops) {
            const void *key = &keys[op.key];
            if (op.what == 'a') {
                map.assign(key, op.value);
                ref[key] = op.value;
            } else if (op.what == 'e') {
                EXPECT_EQ(map.erase(key), ref.erase(key) == 1) << "key " << op.key;
            } else if (op.what == 'x') {
                map.erase_if([](int v) { return v % 2 == 0; });
                std::erase_if(ref, [](const auto &e) { return e.second % 2 == 0; });
            } else {
                map.clear();
                ref.clear();
            }
            ASSERT_EQ(map.size(), ref.size());
        }
        expect_agrees(map, ref, keys);
        for (const int &slot : keys)
            EXPECT_EQ(map.contains(&slot), ref.count(&slot) == 1);
        EXPECT_EQ(map.get(nullptr), nullptr);
        EXPECT_FALSE(map.erase(nullptr));
    }
}

// A destination that removes (and may draw again) a cord of the outlet that
// is delivering to it.
struct Cutter {
    orn_object ob;
    std::string *log;
};

orn_outlet *g_outlet = nullptr;
void *g_cut = nullptr;
bool g_redraw = false;

void cutter_int(Cutter *x, orn_long v) {
    *x->log += "cutter " + std::to_string(v) + ";";
    orn::rt::outlet_disconnect(g_outlet, g_cut, 0);
    if (g_redraw) orn::rt::outlet_connect(g_outlet, g_cut, 0);
}

void listener_int(Cutter *x, orn_long v) { *x->log += "listener " + std::to_string(v) + ";"; }

TEST_F(RuntimeTest, ACordRemovedDuringDeliveryIsSkipped) {
    struct Case {
        const char *name;
        bool redraw;
        const char *log;
    } cases[] = {
        {"removed", false, "cutter 7;"},
        {"removed and drawn again", true, "cutter 7;listener 7;"},
    };
    orn_class *cutter = class_new("cutter", nullptr, nullptr, sizeof(Cutter), nullptr, 0);
    class_addmethod(cutter, orn_method_cast(&cutter_int), "int", ORN_ARG_LONG, 0);
    orn_class *listener = class_new("listener", nullptr, nullptr, sizeof(Cutter), nullptr, 0);
    class_addmethod(listener, orn_method_cast(&listener_int), "int", ORN_ARG_LONG, 0);
    for (const Case &k : cases) {
        std::string log;
        auto *src = static_cast<Cutter *>(object_alloc(cutter));
        auto *first = static_cast<Cutter *>(object_alloc(cutter));
        auto *second = static_cast<Cutter *>(object_alloc(listener));
        first->log = second->log = &log;
        g_outlet = outlet_new(src, nullptr);
        g_cut = second;
        g_redraw = k.redraw;
        orn::rt::outlet_connect(g_outlet, first, 0);
        orn::rt::outlet_connect(g_outlet, second, 0);
        outlet_int(g_outlet, 7);
        EXPECT_EQ(log, k.log) << k.name;
        for (Cutter *c : {src, first, second})
            freeobject(c);
    }
}

} // namespace
} // namespace runtime_test
