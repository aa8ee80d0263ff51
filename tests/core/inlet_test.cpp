// The inlet messages and the chunked restore.
#include "support/core_helpers.h"

namespace vexil_test {
namespace {

// The tests use either ready(), for an instance that can take messages, or make_probe() when
// chunks have to arrive before `load` has run.
class InletTest : public CoreTest {
  protected:
    static std::string waiting(vexil_object *x) {
        if (!x->restore_atoms) return "<none " + std::to_string(x->restore_count) + ">";
        return text_of(x->restore_count, x->restore_atoms);
    }
};

// A selector of its own becomes the first atom of the value, whereas list, int, float and assign
// drop theirs. Every case has a new instance, so a stored "0" is the start value and means that
// the message was ignored.
TEST_F(InletTest, EachMessageStoresItsValue) {
    struct Case {
        const char *selector, *args, *stored;
    } cases[] = {
        {"foo", "1 2", "foo 1 2"},
        {"bar", "", "bar"},
        {"list", "1 2", "1 2"},
        {"list", "", "0"}, // an empty list is ignored
        {"int", "5", "5"},
        {"float", "0.5", "0.5"},
        {"assign", "foo 3", "foo 3"}, // the arguments are the value
        {"assign", "3 4", "3 4"},
        {"assign", "", "0"},
    };
    for (const Case &k : cases) {
        Probe p = ready();
        send_selector(p.box, k.selector, k.args);
        EXPECT_EQ(value_text(p.x), k.stored) << k.selector << " " << k.args;
        // The from_inlet mark must be down again once the message is done.
        EXPECT_EQ(p.x->from_inlet, 0);
        free_probe(p);
    }
}

TEST_F(InletTest, LongMessagesAreAssembledWhole) {
    // The selector takes one atom as well: 255 arguments make 256 atoms and just fit the scratch
    // buffer, while 256 make 257 and do not.
    for (long args : {255L, 256L, 1000L}) {
        Probe p = ready(" @thru 0");
        std::vector<orn_atom> a(static_cast<size_t>(args));
        // Each argument holds its own index, so the last atom must be args - 1, for example 999 of
        // 1000. Together with the size check this shows up a lost or shifted tail.
        for (long i = 0; i < args; ++i)
            atom_setlong(&a[size_t(i)], i);
        orn::box_send(p.box, gensym("many"), args, a.data());
        std::vector<orn_atom> v = value_atoms(p.x);
        ASSERT_EQ(long(v.size()), args + 1) << args;
        EXPECT_EQ(atom_getsym(v.data()), gensym("many"));
        EXPECT_EQ(atom_getlong(&v.back()), args - 1) << args;
        free_probe(p);
    }
}

// The scratch buffer of 256 atoms costs nothing until a message with a
// selector of its own arrives; from then on every such message of up to 256
// atoms is assembled in that one buffer, and longer ones still take an array
// of their own.
TEST_F(InletTest, TheScratchBufferIsMadeByTheFirstMessageThatNeedsIt) {
    Probe p = ready(" @thru 0");
    EXPECT_EQ(p.x->inlet_buffer, nullptr);
    send_selector(p.box, "int", "5");
    send_selector(p.box, "list", "1 2");
    EXPECT_EQ(p.x->inlet_buffer, nullptr) << "int and list hand their atoms on as they are";
    std::vector<orn_atom> many(256);
    orn::box_send(p.box, gensym("many"), long(many.size()), many.data());
    EXPECT_EQ(p.x->inlet_buffer, nullptr) << "257 atoms do not fit the buffer";
    EXPECT_EQ(value_atoms(p.x).size(), 257u);
    send_selector(p.box, "foo", "1 2");
    orn_atom *buffer = p.x->inlet_buffer;
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(value_text(p.x), "foo 1 2");
    send_selector(p.box, "bar", "3");
    EXPECT_EQ(p.x->inlet_buffer, buffer) << "kept for the next message";
    EXPECT_EQ(value_text(p.x), "bar 3");
    free_probe(p);
}

TEST_F(InletTest, ARegisteredDictionaryIsStoredAndItsLookupReleased) {
    Probe p = ready(" @thru 0");
    orn_dictionary *d = dictionary_new();
    orn_atom one;
    atom_setlong(&one, 1);
    dictionary_appendatoms(d, gensym("a"), 1, &one);
    orn_symbol *name = nullptr;
    // The name goes in as null and the registry fills in one of its own choosing.
    dictobj_register(d, &name);
    ASSERT_NE(name, nullptr);

    send_selector(p.box, "dictionary", name->s_name);
    std::vector<orn_atom> v = value_atoms(p.x);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(atomisdictionary(v.data()));
    // The value holds a different object from d, so it does not depend on d staying alive.
    EXPECT_NE(atom_getobj(v.data()), d);

    // The registration's own reference is the last one left.
    dictobj_release(d);
    // Had the message kept the reference from its look-up, d would still be alive here.
    EXPECT_FALSE(orn::object_is_live(d));

    send_selector(p.box, "dictionary", "nosuch");
    EXPECT_TRUE(atomisdictionary(value_atoms(p.x).data()));
}

// Without an initial value, init neither stores nor prints. With one, it replaces the 9 and prints
// once; the 9 itself is not printed under @thru 2.
TEST_F(InletTest, InitStoresTheInitialValue) {
    Probe p = ready(" @thru 2");
    send(p.box, "init");
    EXPECT_EQ(value_text(p.x), "0");
    EXPECT_TRUE(printed().empty()); // no initial value: nothing
    set_attr(p.x, "initial", "3 4");
    send(p.box, "9");
    send(p.box, "init");
    EXPECT_EQ(value_text(p.x), "3 4");
    EXPECT_EQ(printed(), std::vector<std::string>{"3 4"});
}

// A chunk is the total, the index of its first atom, then the atoms. Here they fill slots 0 and 1,
// then 2 and 3, then 4 of an array of five, which `load` stores as the value and frees.
TEST_F(InletTest, ChunksAssembleTheSavedValueBeforeLoad) {
    Probe p = make_probe(top, "vexil foo");
    void *dump = orn::patcher_newbox(top, "print dump");
    // The cord has to be there before the queue runs `load`, or its "restore" message would be
    // missed.
    orn::patcher_connect(p.box, 2, dump, 0);
    send_selector(p.box, "prestore", "5 0 10 11");
    send_selector(p.box, "prestore", "5 2 12 13");
    send_selector(p.box, "prestore", "5 4 14");
    EXPECT_EQ(waiting(p.x), "10 11 12 13 14");
    run_queues();
    EXPECT_EQ(value_text(p.x), "10 11 12 13 14");
    EXPECT_EQ(printed(), std::vector<std::string>{"10 11 12 13 14"});
    EXPECT_EQ(printed("dump"), std::vector<std::string>{"restore"});
    EXPECT_EQ(p.x->restore_atoms, nullptr);
}

// The first chunk fixes the size at 3. The second claims 9, but its two atoms at index 1 end
// exactly at slot 3 and are accepted.
TEST_F(InletTest, ALaterTotalDoesNotResizeTheWaitingArray) {
    Probe p = make_probe(top, "vexil foo");
    send_selector(p.box, "prestore", "3 0 10");
    send_selector(p.box, "prestore", "9 1 11 12");
    EXPECT_EQ(p.x->restore_count, 3);
    EXPECT_EQ(waiting(p.x), "10 11 12");
}

// A chunk is taken whole or not at all. "3 2 7 8" would end at 4 in an array of 3, so even the 7,
// which has a slot, is not stored. The large numbers are picked to look valid when cut to 32 bits:
// 4294967297 would become index 1 and 4294967298 a total of 2. With index 2^63 - 1, adding the
// chunk's length would overflow.
TEST_F(InletTest, ChunksThatBreakTheLimitChangeNothing) {
    struct Case {
        const char *name;
        const char *first; // a chunk that makes the waiting array, "" for none
        const char *chunk;
        const char *waiting;
    } cases[] = {
        {"negative index", "3 0 1", "3 -1 7", "1 <none> <none>"},
        {"past the end", "3 0 1", "3 2 7 8", "1 <none> <none>"},
        {"far past the end", "3 0 1", "3 1000000 7", "1 <none> <none>"},
        {"no array: negative index", "", "3 -1 7", "<none 0>"},
        {"no array: past its own total", "", "2 1 7 8", "<none 0>"},
        {"no array: total zero", "", "0 0 7", "<none 0>"},
        {"no array: negative total", "", "-4 0 7", "<none 0>"},
        {"too few arguments", "", "3 0", "<none 0>"},
        // Index and total are the host's long: none is cut to 32 bits first.
        {"index 2^32 + 1", "3 0 1", "3 4294967297 7", "1 <none> <none>"},
        {"index -2^32", "3 0 1", "3 -4294967296 7", "1 <none> <none>"},
        {"index 2^63 - 1", "3 0 1", "3 9223372036854775807 7", "1 <none> <none>"},
        {"index -2^63", "3 0 1", "3 -9223372036854775808 7", "1 <none> <none>"},
        {"no array: index 2^32", "", "3 4294967296 7", "<none 0>"},
        {"no array: total 2^32 + 2", "", "4294967298 0 7 8", "<none 0>"},
        {"no array: total -2^32 + 3", "", "-4294967293 0 7", "<none 0>"},
    };
    for (const Case &k : cases) {
        Probe p = make_probe(top, "vexil foo");
        if (*k.first) send_selector(p.box, "prestore", k.first);
        send_selector(p.box, "prestore", k.chunk);
        EXPECT_EQ(waiting(p.x), k.waiting) << k.name;
        // The refused chunk must not disturb a later `load` or the round trip either.
        run_queues();
        expect_round_trip(top);
    }
}

} // namespace
} // namespace vexil_test
