// Registration by name and hash tables.
#include "runtime_fixture.h"

#include "core/internal.hpp"

namespace runtime_test {
namespace {

// Checks that a name within a namespace holds one object at a time, and that hash tables keyed by
// symbols store, replace and remove entries. It also follows lifetimes: freeing an object ends its
// registration, the store flag and the way a table is disposed of decide whether its values
// survive, and a runtime shutdown ends a registered table.
class RegistryTest : public RuntimeTest {};

TEST_F(RegistryTest, RegisterFindUnregister) {
    Probe *a = new_probe();
    Probe *b = new_probe();
    orn_symbol *key = gensym("__exclude_1");
    EXPECT_EQ(object_register(cs->s_nobox, key, a), a);
    EXPECT_EQ(object_register(cs->s_nobox, key, a), a) << "again under the same name";
    EXPECT_EQ(object_register(cs->s_nobox, key, b), nullptr) << "the name is taken";
    EXPECT_EQ(object_register(cs->s_box, key, b), b) << "namespaces are separate";
    EXPECT_EQ(object_findregistered(cs->s_nobox, key), a);
    EXPECT_EQ(object_findregistered(cs->s_box, key), b);
    EXPECT_EQ(object_findregistered(cs->s_nobox, gensym("other")), nullptr);
    EXPECT_EQ(object_unregister(a), ORN_ERR_NONE);
    EXPECT_NE(object_unregister(a), ORN_ERR_NONE);
    EXPECT_EQ(object_findregistered(cs->s_nobox, key), nullptr);
    freeobject(b);
    EXPECT_EQ(object_findregistered(cs->s_box, key), nullptr) << "a freed object is unregistered";
    freeobject(a);
}

TEST_F(RegistryTest, HashTablesKeyedBySymbols) {
    orn_hashtab *t = hashtab_new(0);
    ASSERT_NE(t, nullptr);
    int one = 1, two = 2;
    orn_symbol *k = gensym("k");
    // Starts as a non-null pointer so that the failed lookup can be seen to set it to null.
    void *v = &two;
    EXPECT_NE(hashtab_lookup(t, k, &v), ORN_ERR_NONE);
    EXPECT_EQ(v, nullptr);
    // Flag 1 keeps the table from freeing its values, which matters here because they are local
    // integers.
    EXPECT_EQ(hashtab_storeflags(t, k, &one, 1), ORN_ERR_NONE);
    EXPECT_EQ(hashtab_storeflags(t, k, &two, 1), ORN_ERR_NONE);
    EXPECT_EQ(hashtab_getsize(t), 1);
    EXPECT_EQ(hashtab_lookup(t, k, &v), ORN_ERR_NONE);
    EXPECT_EQ(v, &two) << "a later store takes the place of the earlier entry";
    EXPECT_EQ(hashtab_chuckkey(t, k), ORN_ERR_NONE);
    EXPECT_EQ(hashtab_getsize(t), 0);
    EXPECT_NE(hashtab_chuckkey(t, k), ORN_ERR_NONE);
    EXPECT_EQ(object_free(t), ORN_ERR_NONE);
}

TEST_F(RegistryTest, OwnershipOfValues) {
    struct Case {
        const char *name;
        long flags;
        bool chuck;
        bool value_survives;
    } cases[] = {
        {"flag 1, freed table", 1, false, true},
        {"flag 0, freed table", 0, false, false},
        {"flag 0, chucked table", 0, true, true},
    };
    for (const Case &k : cases) {
        orn_hashtab *t = hashtab_new(4);
        Probe *value = new_probe();
        hashtab_storeflags(t, gensym("v"), value, k.flags);
        // hashtab_chuck gives up the table but not its values, so the value survives even with
        // flag 0, where object_free would take it along.
        if (k.chuck)
            hashtab_chuck(t);
        else
            object_free(t);
        EXPECT_EQ(orn::rt::live(value), k.value_survives) << k.name;
        // A value that outlived its table still belongs to the test.
        if (orn::rt::live(value)) freeobject(value);
    }
}

TEST_F(RegistryTest, ARegisteredTableOutlivesNothingButTheHost) {
    orn_hashtab *t = hashtab_new(0);
    object_register(cs->s_nobox, gensym("__exclude_2"), t);
    orn::runtime_shutdown();
    orn::runtime_init();
    // The symbols are made anew with gensym because cs was obtained before the shutdown.
    EXPECT_EQ(object_findregistered(gensym("nobox"), gensym("__exclude_2")), nullptr);
    EXPECT_FALSE(orn::rt::live(t));
    SetUp(); // the fixture's own state for TearDown
}

} // namespace
} // namespace runtime_test
