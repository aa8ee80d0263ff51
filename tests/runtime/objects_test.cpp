// Objects: allocation, the extra store, creation by name, freeing, copies,
// class names and the value methods.
#include "runtime_fixture.h"

#include "core/internal.hpp"

#include <string>

namespace runtime_test {
namespace {

// The object header comes first so that one pointer serves both as a Thing and as an orn_object.
// Tests lean on the zeroed allocation: a field that nobody set, such as log, reads as null.
struct Thing {
    orn_object ob;
    long zeroed[4];
    // SetUp gives this field's offset to the class, and the allocation writes the extra-store
    // pointer here; nothing in this file assigns it.
    void *obex;
    void *seen_p, *seen_b; // what the constructor found in its extra store
    void *args[4];
    // Borrowed from the test, which must keep the string alive until the object is freed, because
    // the free method still appends to it. Null means nothing is logged.
    std::string *log;
};

// Set anew by SetUp before each test; the constructors and the clone routine are plain functions
// and reach the class through it.
orn_class *g_thing = nullptr;

// Reads the extra store straight after the allocation, so a test can tell that "#P" and "#B" were
// already there while the constructor ran and were not added afterwards.
void *thing_new_gimme(orn_symbol *, long, orn_atom *) {
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    object_obex_lookup(x, gensym("#P"), &x->seen_p);
    object_obex_lookup(x, gensym("#B"), &x->seen_b);
    return x;
}

// Keeps the four raw pointers as they came. The record is allocated from g_thing, so freeing it
// runs thing_free, which copes with the log left null here.
void *thing_new_code(void *a, void *b, void *c, void *d) {
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    x->args[0] = a;
    x->args[1] = b;
    x->args[2] = c;
    x->args[3] = d;
    return x;
}

void thing_free(Thing *x) {
    if (x->log) *x->log += "free method;";
}

// Carries over args[0] alone. The copy's log stays null, so freeing the copy adds nothing to the
// original's log.
void *thing_clone(void *x) {
    auto *copy = static_cast<Thing *>(object_alloc(g_thing));
    copy->args[0] = static_cast<Thing *>(x)->args[0];
    return copy;
}

// Overwrites *argv without looking at what it held and hands the new buffer to the caller, who
// releases it with sysmem_freeptr.
orn_err thing_getvalueof(Thing *, long *argc, orn_atom **argv) {
    *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
    *argc = 1;
    atom_setlong(*argv, 77);
    return ORN_ERR_NONE;
}

// Logs the atoms as text, so the values 1 and a symbol a give "setvalueof 1 'a';".
orn_err thing_setvalueof(Thing *x, long argc, orn_atom *argv) {
    if (x->log) *x->log += "setvalueof " + text_of(argc, argv) + ";";
    return ORN_ERR_NONE;
}

class ObjectsTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The argument type must match the constructor's signature: ORN_ARG_GIMME goes with
        // symbol, count and atoms, while "maker" below uses ORN_ARG_CODE for its four pointers.
        g_thing = class_new("thing", orn_method_cast(&thing_new_gimme), orn_method_cast(&thing_free),
                            sizeof(Thing), nullptr, ORN_ARG_GIMME, 0);
        class_obexoffset_set(g_thing, offsetof(Thing, obex));
        class_addmethod(g_thing, orn_method_cast(&thing_getvalueof), "getvalueof", ORN_ARG_CODE, 0);
        class_addmethod(g_thing, orn_method_cast(&thing_setvalueof), "setvalueof", ORN_ARG_CODE, 0);
        orn::rt::set_class_clone(g_thing, &thing_clone);
        class_register(cs->s_box, g_thing);
        orn_class *maker = class_new("maker", orn_method_cast(&thing_new_code), nullptr, sizeof(Thing),
                                     nullptr, ORN_ARG_CODE, 0);
        // Registered in the other namespace than "thing", so that looking up "maker" under s_box
        // has to fail.
        class_register(cs->s_nobox, maker);
    }
};

TEST_F(ObjectsTest, AllocGivesAZeroedRecordWithItsExtraStore) {
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    EXPECT_EQ(x->ob.o_class, g_thing);
    EXPECT_NE(x->ob.o_host, nullptr);
    for (long v : x->zeroed)
        EXPECT_EQ(v, 0);
    EXPECT_NE(x->obex, nullptr) << "the extra-store pointer is written at the class's offset";
    EXPECT_EQ(object_obex_lookup(x, gensym("#P"), nullptr), nullptr) << "no creation context: no #P";
    int value = 0;
    EXPECT_EQ(object_obex_store(x, gensym("key"), &value), ORN_ERR_NONE);
    void *got = nullptr;
    EXPECT_EQ(object_obex_lookup(x, gensym("key"), &got), &value);
    EXPECT_EQ(got, &value);
    // got still holds &value from the lookup before, so reading null afterwards shows that a miss
    // clears the output and does not leave it untouched.
    EXPECT_EQ(object_obex_lookup(x, gensym("other"), &got), nullptr);
    EXPECT_EQ(got, nullptr);
    freeobject(x);
}

TEST_F(ObjectsTest, TheCreationContextFillsHashPAndHashBBeforeTheConstructorRuns) {
    int patcher = 0, box = 0;
    orn::rt::set_creation_context(&patcher, &box);
    auto *x = static_cast<Thing *>(orn::rt::class_construct(g_thing, 0, nullptr));
    orn::rt::clear_creation_context();
    EXPECT_EQ(x->seen_p, &patcher);
    EXPECT_EQ(x->seen_b, &box);
    // Built after the context was cleared: a context that outlived its clearing would show up here
    // as &patcher.
    auto *y = static_cast<Thing *>(orn::rt::class_construct(g_thing, 0, nullptr));
    EXPECT_EQ(y->seen_p, nullptr);
    freeobject(x);
    freeobject(y);
}

// Every object has an extra store, whether or not its class has a field for
// it: an object made in a creation context (an attribute an instance makes in
// its constructor, too) holds "#P" and "#B", and any key can be stored,
// replaced and stored as none.
TEST_F(ObjectsTest, EveryObjectsExtraStoreHoldsWhatWasStored) {
    orn_class *plain = class_new("plain", nullptr, nullptr, sizeof(orn_object), nullptr, 0);
    int patcher = 0, box = 0, other = 0, value = 0;
    for (orn_class *c : {g_thing, plain}) {
        SCOPED_TRACE(c == plain ? "no extra-store field" : "an extra-store field");
        orn::rt::set_creation_context(&patcher, &box);
        void *x = object_alloc(c);
        orn::rt::clear_creation_context();
        // The counterpart to x, allocated outside the context: it starts without "#P" and "#B" but
        // must take stored values just the same.
        void *y = object_alloc(c);
        struct Step {
            const char *key;
            void *stored; // stored first, when given
            void *x_reads, *y_reads;
        } steps[] = {
            {"#P", nullptr, &patcher, nullptr}, {"#B", nullptr, &box, nullptr},
            {"key", nullptr, nullptr, nullptr}, {"#B", &other, &other, &other},
            {"key", &value, &value, &value},    {"#P", &value, &value, &value},
            {"key", &other, &other, &other},
        };
        // The steps build on each other. "#B" in x, for example, first reads &box, then &other
        // once that is stored, while y goes from none to &other.
        for (const Step &k : steps) {
            SCOPED_TRACE(k.key);
            if (k.stored) {
                EXPECT_EQ(object_obex_store(x, gensym(k.key), k.stored), ORN_ERR_NONE);
                EXPECT_EQ(object_obex_store(y, gensym(k.key), k.stored), ORN_ERR_NONE);
            }
            // Starts as a non-null address that no step expects, so a lookup that finds nothing
            // must write null to pass.
            void *got = &got;
            EXPECT_EQ(object_obex_lookup(x, gensym(k.key), &got), k.x_reads);
            EXPECT_EQ(got, k.x_reads);
            EXPECT_EQ(object_obex_lookup(y, gensym(k.key), nullptr), k.y_reads);
        }
        EXPECT_EQ(object_obex_lookup(x, gensym("#B"), nullptr), &other) << "each key keeps its own value";
        object_obex_store(x, gensym("#B"), nullptr);
        EXPECT_EQ(object_obex_lookup(x, gensym("#B"), nullptr), nullptr) << "none stored reads as none";
        EXPECT_EQ(object_obex_lookup(x, gensym("#P"), nullptr), &value);
        freeobject(x);
        freeobject(y);
    }
}

TEST_F(ObjectsTest, NewImpHandsTheArgumentsToACodeNineConstructor) {
    // The null in second place checks that an empty argument keeps its position and does not end
    // the list.
    void *args[4] = {reinterpret_cast<void *>(1), nullptr, gensym("b"), reinterpret_cast<void *>(4)};
    auto *x = static_cast<Thing *>(object_new_imp(cs->s_nobox, gensym("maker"), 4, args));
    ASSERT_NE(x, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(x->args[i], args[i]) << i;
    freeobject(x);
    EXPECT_EQ(object_new_imp(cs->s_box, gensym("maker"), 0, nullptr), nullptr) << "wrong namespace";
    EXPECT_EQ(object_new_imp(cs->s_nobox, gensym("maker"), 7, args), nullptr);
}

TEST_F(ObjectsTest, FreeRunsTheFreeMethodThenTellsClients) {
    std::string log;
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    x->log = &log;
    Probe *client = new_probe();
    // The probe and the free method append to the same string, which makes their order visible.
    // The hook captures nothing, so the string travels through user.
    client->on_notify = [](Probe *self, const Notice &) {
        *static_cast<std::string *>(self->user) += "notified;";
    };
    client->user = &log;
    object_attach_byptr(client, x);
    // The object owns an attribute when it is freed; the exact log below shows that the client
    // still hears just one notice.
    object_addattr(x, attribute_new("dyn", cs->s_long, 0, nullptr, nullptr));
    EXPECT_EQ(object_free(x), ORN_ERR_NONE);
    EXPECT_EQ(log, "free method;notified;");
    EXPECT_FALSE(orn::rt::live(x));
    object_free(x); // a second free is refused, not a crash
    EXPECT_TRUE(console_has("object_free: not a live object"));
    // Null counts as nothing to free and succeeds.
    EXPECT_EQ(object_free(nullptr), ORN_ERR_NONE);
    freeobject(nullptr);
}

TEST_F(ObjectsTest, FreeRunsOnAHalfBuiltRecord) {
    // A constructor that gives up frees its own record before returning it.
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    // x was never attached to itself, so this detach finds nothing to remove, and the free that
    // follows must still go through.
    object_detach_byptr(x, x);
    freeobject(x);
    EXPECT_FALSE(orn::rt::live(x));
}

TEST_F(ObjectsTest, ClassNamesAndClones) {
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    // The address is just a recognisable value to compare in the copy; it is not dereferenced.
    x->args[0] = &x;
    EXPECT_EQ(object_classname(x), gensym("thing"));
    EXPECT_TRUE(object_classname_compare(x, gensym("thing")));
    EXPECT_FALSE(object_classname_compare(x, gensym("Thing")));
    EXPECT_EQ(class_nameget(g_thing), gensym("thing"));
    auto *copy = static_cast<Thing *>(object_clone(x));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, x);
    EXPECT_EQ(copy->args[0], x->args[0]);
    Probe *p = new_probe();
    EXPECT_EQ(object_clone(p), nullptr) << "a class without a clone routine cannot be copied";
    for (void *o : {static_cast<void *>(x), static_cast<void *>(copy), static_cast<void *>(p)})
        freeobject(o);
}

TEST_F(ObjectsTest, ValueMethods) {
    std::string log;
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    x->log = &log;
    long n = 0;
    orn_atom *v = nullptr;
    EXPECT_EQ(object_getvalueof(x, &n, &v), ORN_ERR_NONE);
    EXPECT_EQ(text_of(n, v), "77");
    sysmem_freeptr(v);
    orn_atom in[] = {long_atom(1), sym_atom("a")};
    EXPECT_EQ(object_setvalueof(x, 2, in), ORN_ERR_NONE);
    EXPECT_EQ(log, "setvalueof 1 'a';");
    // A probe's class has neither value method, so both calls must report an error.
    Probe *p = new_probe();
    EXPECT_NE(object_getvalueof(p, &n, &v), ORN_ERR_NONE);
    EXPECT_NE(object_setvalueof(p, 2, in), ORN_ERR_NONE);
    freeobject(x);
    freeobject(p);
}

TEST_F(ObjectsTest, DumpoutSendsFromTheStoredOutlet) {
    auto *x = static_cast<Thing *>(object_alloc(g_thing));
    orn_outlet *o = outlet_new(x, nullptr);
    // object_obex_dumpout is given no outlet; it finds this one in the extra store under
    // s_dumpout.
    object_obex_store(x, cs->s_dumpout, o);
    Probe *dest = new_probe(); // no methods beyond notify: the message ends in an error line
    orn::rt::outlet_connect(o, dest, 0);
    object_obex_dumpout(x, gensym("restore"), 0, nullptr);
    // The error line is the proof of arrival: it can name 'restore' only if the message went
    // through the stored outlet to dest.
    EXPECT_TRUE(console_has("no method for 'restore'"));
    freeobject(x);
    freeobject(dest);
}

} // namespace
} // namespace runtime_test
