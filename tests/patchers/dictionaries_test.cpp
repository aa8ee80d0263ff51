// Dictionaries, atom arrays, strings and their registries.
#include "patchers/probe.h"

#include <cstring>

namespace {

using probe::HostFixture;
using namespace probe::short_names;

// Fails the running test when the keys cannot be had. The key array belongs to the caller, so it
// is freed here, after the names have been copied out of its symbols.
std::vector<std::string> keys(orn_dictionary *d) {
    long n = 0;
    orn_symbol **k = nullptr;
    EXPECT_EQ(dictionary_getkeys(d, &n, &k), ORN_ERR_NONE);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i)
        out.push_back(k[i]->s_name);
    sysmem_freeptr(k);
    return out;
}

// Gives an entry's atoms as text, such as "b 2" for a symbol and a number. A missing key returns
// early, before there is an array to free.
std::string entry(orn_dictionary *d, const char *key) {
    long n = 0;
    orn_atom *a = nullptr;
    if (dictionary_copyatoms(d, gensym(key), &n, &a) != ORN_ERR_NONE) return "<missing>";
    std::string out = probe::text(n, a);
    sysmem_freeptr(a);
    return out;
}

using Dictionaries = HostFixture;

TEST_F(Dictionaries, EntriesKeepInsertionOrderAndReplaceInPlace) {
    orn_dictionary *d = dictionary_new();
    orn_atom one[] = {lng(1)}, two[] = {sym("b"), lng(2)}, three[] = {lng(3)};
    dictionary_appendatoms(d, gensym("zeta"), 1, one);
    dictionary_appendatoms(d, gensym("alpha"), 2, two);
    dictionary_appendatoms(d, gensym("mid"), 1, three);
    // zeta is written a second time: it takes the value 3 but keeps its place ahead of alpha, so
    // four appends leave three entries.
    dictionary_appendatoms(d, gensym("zeta"), 1, three);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(entry(d, "zeta"), "3");
    EXPECT_EQ(entry(d, "alpha"), "b 2");
    EXPECT_EQ(dictionary_getentrycount(d), 3);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("mid")));
    EXPECT_EQ(dictionary_deleteentry(d, gensym("alpha")), ORN_ERR_NONE);
    EXPECT_NE(dictionary_deleteentry(d, gensym("alpha")), ORN_ERR_NONE);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"zeta", "mid"}));
    EXPECT_EQ(entry(d, "nothing"), "<missing>");
    object_free(d);
}

TEST_F(Dictionaries, OwnershipFollowsTheFlags) {
    orn_dictionary *d = dictionary_new();
    orn_dictionary *owned = dictionary_new(), *kept = dictionary_new(), *replaced = dictionary_new();
    orn_atom a[] = {obj(owned)}, b[] = {obj(kept)}, c[] = {obj(replaced)};
    // With flag 0 the dictionary owns the object and frees it with the entry; with flag 1 the
    // object stays the caller's. So owned goes with d, replaced goes with its entry, and kept has
    // to be freed by the test.
    dictionary_appendatoms_flags(d, gensym("owned"), 1, a, 0);
    dictionary_appendatoms_flags(d, gensym("kept"), 1, b, 1);
    dictionary_appendatoms_flags(d, gensym("replaced"), 1, c, 0);

    // The same object handed in again under its key stays alive.
    dictionary_appendatoms_flags(d, gensym("owned"), 1, a, 0);
    EXPECT_TRUE(orn::object_is_live(owned));
    // A replaced entry frees what it owned.
    dictionary_appendatoms_flags(d, gensym("replaced"), 1, b, 1);
    // kept now stands under two keys, both with flag 1, so freeing d touches it through neither.
    EXPECT_FALSE(orn::object_is_live(replaced));

    // A copy of the atoms points at the dictionary's own object.
    long n = 0;
    orn_atom *copy = nullptr;
    ASSERT_EQ(dictionary_copyatoms(d, gensym("owned"), &n, &copy), ORN_ERR_NONE);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(copy), owned);
    sysmem_freeptr(copy);

    object_free(d);
    EXPECT_FALSE(orn::object_is_live(owned));
    EXPECT_TRUE(orn::object_is_live(kept));
    object_free(kept);
}

TEST_F(Dictionaries, CloneToExistingCopiesNestedObjects) {
    orn_dictionary *inner = dictionary_new();
    orn_atom v[] = {lng(7)};
    dictionary_appendatoms(inner, gensym("x"), 1, v);
    orn_string *s = string_new("hello world");
    orn_atom arr_atoms[] = {lng(1), sym("two")};
    orn_atomarray *arr = atomarray_new(2, arr_atoms);
    orn_dictionary *src = dictionary_new();
    orn_atom nested[] = {obj(inner), obj(s), obj(arr)};
    // One entry can own several objects: flag 0 hands inner, s and arr to src together, so the
    // test does not free them itself.
    dictionary_appendatoms_flags(src, gensym("nested"), 3, nested, 0);

    orn_dictionary *dst = dictionary_new();
    orn_atom old[] = {lng(1)};
    // The target starts with an entry of its own, to show that cloning empties it first and does
    // not merge.
    dictionary_appendatoms(dst, gensym("old"), 1, old);
    ASSERT_EQ(dictionary_clone_to_existing(src, dst), ORN_ERR_NONE);
    EXPECT_EQ(keys(dst), (std::vector<std::string>{"nested"}));

    long n = 0;
    orn_atom *copy = nullptr;
    ASSERT_EQ(dictionary_copyatoms(dst, gensym("nested"), &n, &copy), ORN_ERR_NONE);
    ASSERT_EQ(n, 3);
    for (long i = 0; i < 3; ++i)
        EXPECT_NE(atom_getobj(&copy[i]), atom_getobj(&nested[i])) << "atom " << i;
    EXPECT_TRUE(atomisdictionary(&copy[0]));
    EXPECT_TRUE(atomisstring(&copy[1]));
    EXPECT_TRUE(atomisatomarray(&copy[2]));
    EXPECT_EQ(entry(static_cast<orn_dictionary *>(atom_getobj(&copy[0])), "x"), "7");
    EXPECT_STREQ(string_getptr(static_cast<orn_string *>(atom_getobj(&copy[1]))), "hello world");
    sysmem_freeptr(copy);

    // object_clone makes an independent dictionary too.
    auto *clone = static_cast<orn_dictionary *>(object_clone(src));
    // src goes before the clone is looked at, so a clone that shared the nested objects would be
    // left with freed ones.
    object_free(src);
    EXPECT_FALSE(orn::object_is_live(inner));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(keys(clone), (std::vector<std::string>{"nested"}));
    object_free(clone);
    object_free(dst);
}

TEST_F(Dictionaries, AtomArraysAndStrings) {
    orn_atom atoms[] = {lng(1), sym("a")};
    orn_atomarray *a = atomarray_new(2, atoms);
    long n = 0;
    orn_atom *got = nullptr;
    // got points into the array's own storage, unlike the copy that dictionary_copyatoms makes, so
    // it is not freed.
    ASSERT_EQ(atomarray_getatoms(a, &n, &got), ORN_ERR_NONE);
    EXPECT_EQ(probe::text(n, got), "1 a");
    // Setting from its own atoms works.
    ASSERT_EQ(atomarray_setatoms(a, 1, got + 1), ORN_ERR_NONE);
    // got is fetched again because setting the atoms may have moved the storage it pointed into.
    atomarray_getatoms(a, &n, &got);
    EXPECT_EQ(probe::text(n, got), "a");

    orn_atomarray *b = atomarray_new(0, nullptr);
    ASSERT_EQ(atomarray_clone_to_existing(a, b), ORN_ERR_NONE);
    atomarray_getatoms(b, &n, &got);
    EXPECT_EQ(probe::text(n, got), "a");
    auto *c = static_cast<orn_atomarray *>(object_clone(a));
    atomarray_getatoms(c, &n, &got);
    EXPECT_EQ(probe::text(n, got), "a");

    orn_string *s = string_new("caf\xc3\xa9 \"quoted\"");
    orn_string *t = string_new(nullptr);
    EXPECT_STREQ(string_getptr(t), "");
    string_clone_to_existing(s, t);
    EXPECT_STREQ(string_getptr(t), "caf\xc3\xa9 \"quoted\"");
    auto *u = static_cast<orn_string *>(object_clone(s));
    EXPECT_STREQ(string_getptr(u), string_getptr(s));
    EXPECT_NE(u, s);

    for (void *x : {static_cast<void *>(a), static_cast<void *>(b), static_cast<void *>(c),
                    static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(u)})
        object_free(x);
}

// True for a name of the form the registries make up: a u and nine digits, ten characters in all,
// as in u123456789. A null symbol gives false, so a registration that wrote no name shows as a
// failed check.
bool generated(orn_symbol *s) {
    if (!s || std::strlen(s->s_name) != 10 || s->s_name[0] != 'u') return false;
    for (int i = 1; i < 10; ++i)
        if (s->s_name[i] < '0' || s->s_name[i] > '9') return false;
    return true;
}

TEST_F(Dictionaries, RegistrationNames) {
    orn_dictionary *first = dictionary_new(), *second = dictionary_new(), *third = dictionary_new();
    orn_symbol *name = gensym("shared");
    // The name is passed by address: it brings the wish in and takes the name given out. The call
    // returns the object itself, or null when it refuses.
    EXPECT_EQ(dictobj_register(first, &name), first);
    EXPECT_EQ(name, gensym("shared"));
    // Taken: a fresh name.
    orn_symbol *again = gensym("shared");
    // first holds shared already, so second is registered all the same but under a made-up name
    // written into again.
    EXPECT_EQ(dictobj_register(second, &again), second);
    EXPECT_TRUE(generated(again)) << again->s_name;
    // None requested: a fresh name.
    orn_symbol *none = nullptr;
    dictobj_register(third, &none);
    EXPECT_TRUE(generated(none));
    EXPECT_NE(none, again);
    // Registering again keeps the name it has.
    orn_symbol *other = gensym("other");
    dictobj_register(first, &other);
    EXPECT_EQ(other, gensym("shared"));

    // Each kind has its own names.
    orn_atomarray *arr = atomarray_new(0, nullptr);
    orn_symbol *arr_name = gensym("shared");
    arrayobj_register(arr, &arr_name);
    EXPECT_EQ(arr_name, gensym("shared"));
    // The look-up takes a reference, so it is given back at once to leave first with the one from
    // its registration.
    EXPECT_EQ(dictobj_findregistered_retain(gensym("shared")), first);
    dictobj_release(first);
    EXPECT_EQ(stringobj_findregistered_retain(gensym("shared")), nullptr);
    // Only objects of the kind can be registered.
    orn_symbol *wrong = nullptr;
    // The cast hides an atom array behind a string pointer; registration has to look at the
    // object's real class and refuse it.
    EXPECT_EQ(stringobj_register(reinterpret_cast<orn_string *>(arr), &wrong), nullptr);
}

TEST_F(Dictionaries, ReferencesAndFreeing) {
    struct Case {
        const char *name;
        // Registration counts as one reference and each look-up adds one. With one retain and two
        // releases the count goes 1, 2, 1, 0, and the object is freed; with one release it stops
        // at 1.
        int retains, releases;
        bool free_directly;
        bool live_after;
    };
    const Case cases[] = {
        {"registration alone keeps it", 0, 0, false, true},
        {"a retain given back keeps it", 1, 1, false, true},
        {"the last release frees it", 1, 2, false, false},
        {"object_free frees a retained object", 1, 0, true, false},
    };
    for (const Case &c : cases) {
        orn_dictionary *d = dictionary_new();
        orn_symbol *name = nullptr;
        dictobj_register(d, &name);
        for (int i = 0; i < c.retains; ++i)
            EXPECT_EQ(dictobj_findregistered_retain(name), d) << c.name;
        for (int i = 0; i < c.releases; ++i)
            EXPECT_EQ(dictobj_release(d), ORN_ERR_NONE) << c.name;
        if (c.free_directly) object_free(d);
        EXPECT_EQ(orn::object_is_live(d), c.live_after) << c.name;
        // For a live object this check itself takes a reference, which the release below gives
        // back before the object is freed.
        EXPECT_EQ(dictobj_findregistered_retain(name) != nullptr, c.live_after) << c.name;
        if (c.live_after) {
            dictobj_release(d);
            object_free(d);
        } else {
            // The registry no longer knows it: a late release is refused, nothing is touched.
            EXPECT_NE(dictobj_release(d), ORN_ERR_NONE) << c.name;
        }
    }
    // Strings and arrays follow the same counts.
    orn_string *s = string_new("x");
    orn_symbol *sname = nullptr;
    stringobj_register(s, &sname);
    EXPECT_EQ(stringobj_findregistered_retain(sname), s);
    stringobj_release(s);
    // The first release undoes the look-up; the second gives up the registration's own reference
    // and so frees the string.
    stringobj_release(s);
    EXPECT_FALSE(orn::object_is_live(s));
}

// A release names its object by address alone: one that comes after the
// object was freed is refused, also when an object made since is registered
// (and would most often have been given the freed address).
TEST_F(Dictionaries, AReleaseAfterFreeingIsRefused) {
    // One loop serves three typed interfaces: each is wrapped in functions that take plain
    // pointers. The lambdas capture nothing, which is what lets them become function pointers.
    struct Kind {
        const char *name;
        void *(*make)();
        void *(*reg)(void *, orn_symbol **);
        void *(*find)(orn_symbol *);
        orn_err (*release)(void *);
    };
    const Kind kinds[] = {
        {"dictionary", [] { return static_cast<void *>(dictionary_new()); },
         [](void *x, orn_symbol **n) -> void * {
             return dictobj_register(static_cast<orn_dictionary *>(x), n);
         },
         [](orn_symbol *n) -> void * { return dictobj_findregistered_retain(n); },
         [](void *x) { return dictobj_release(static_cast<orn_dictionary *>(x)); }},
        {"atom array", [] { return static_cast<void *>(atomarray_new(0, nullptr)); },
         [](void *x, orn_symbol **n) -> void * {
             return arrayobj_register(static_cast<orn_atomarray *>(x), n);
         },
         [](orn_symbol *n) -> void * { return arrayobj_findregistered_retain(n); },
         [](void *x) { return arrayobj_release(static_cast<orn_atomarray *>(x)); }},
        {"string", [] { return static_cast<void *>(string_new("s")); },
         [](void *x, orn_symbol **n) -> void * {
             return stringobj_register(static_cast<orn_string *>(x), n);
         },
         [](orn_symbol *n) -> void * { return stringobj_findregistered_retain(n); },
         [](void *x) { return stringobj_release(static_cast<orn_string *>(x)); }},
    };
    for (const Kind &k : kinds) {
        // Run without and with a reference still held when the object is freed, since a leftover
        // count must not keep its old address known.
        for (int retains : {0, 1}) {
            void *first = k.make();
            orn_symbol *first_name = nullptr;
            k.reg(first, &first_name);
            for (int i = 0; i < retains; ++i)
                k.find(first_name);
            object_free(first);
            void *later = k.make();
            EXPECT_NE(later, first) << k.name << ": the freed address is withheld";
            orn_symbol *later_name = nullptr;
            k.reg(later, &later_name);
            // The condition is <=, so there is one release more than there were retains: as many
            // as the object's whole count, with that of its registration.
            for (int i = 0; i <= retains; ++i)
                EXPECT_NE(k.release(first), ORN_ERR_NONE) << k.name << ", retains " << retains;
            EXPECT_TRUE(orn::object_is_live(later)) << k.name << ", retains " << retains;
            EXPECT_EQ(k.find(later_name), later) << k.name << ", retains " << retains;
            // later holds two references, one from registration and one from find, so the first
            // release leaves it alive and the second frees it.
            EXPECT_EQ(k.release(later), ORN_ERR_NONE);
            EXPECT_EQ(k.release(later), ORN_ERR_NONE);
            EXPECT_FALSE(orn::object_is_live(later)) << k.name << ": its own releases free it";
        }
    }
}

TEST_F(Dictionaries, RegisteredObjectsGoAtShutdown) {
    orn_dictionary *d = dictionary_new();
    orn_symbol *name = nullptr;
    dictobj_register(d, &name);
    // Nobody releases d, so shutdown itself has to free what is registered. The runtime is started
    // again before the look-up, which then finds no trace of the old name.
    orn::runtime_shutdown();
    EXPECT_FALSE(orn::object_is_live(d));
    orn::runtime_init();
    EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
}

} // namespace
