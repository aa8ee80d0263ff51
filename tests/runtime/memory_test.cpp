// Host memory, atoms, atom buffers and the console.
#include "runtime_fixture.h"

#include "core/internal.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace runtime_test {
namespace {

// These tests cover the host services that objects build on: counted memory blocks, object
// records, atoms and their text form, atom buffers, the console and the checks on callers'
// arguments. Memory tests take a snapshot of the counters and compare differences, because other
// allocations may already be live. To expose stale bytes they fill blocks with a nonzero value
// before freeing them. Table-driven tests run one scenario per row and name it on failure.
class MemoryTest : public RuntimeTest {};

TEST_F(MemoryTest, CountersFollowAllocations) {
    orn::MemoryCounters before = orn::memory_counters();
    char *p = static_cast<char *>(sysmem_newptr(10));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0);
    std::memset(p, 7, 10);
    p = static_cast<char *>(sysmem_resizeptr(p, 20));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 7) << "kept";
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(p[i], 0) << "the grown part is zeroed";
    orn::MemoryCounters mid = orn::memory_counters();
    // Growing from 10 to 20 bytes is no second allocation: the count has risen by one since the
    // snapshot, while the live bytes follow the new size.
    EXPECT_EQ(mid.allocations - before.allocations, 1u);
    EXPECT_EQ(mid.bytes_live - before.bytes_live, 20);
    char q[20];
    sysmem_copyptr(p, q, 20);
    EXPECT_EQ(std::memcmp(p, q, 20), 0);
    sysmem_freeptr(p);
    // Freeing null is allowed and not counted, so the frees below rise by one, not two.
    sysmem_freeptr(nullptr);
    orn::MemoryCounters after = orn::memory_counters();
    EXPECT_EQ(after.frees - before.frees, 1u);
    EXPECT_EQ(after.bytes_live, before.bytes_live);
}

// Resizing keeps the bytes up to the smaller size and zeroes what grows,
// between small blocks (kept for reuse) and larger ones, either way.
TEST_F(MemoryTest, ResizingKeepsTheBytesAcrossBlockSizes) {
    struct Case {
        const char *name;
        long from, to;
    };
    const Case cases[] = {
        {"small to small", 8, 40},      {"small to large", 40, 300}, {"large to larger", 300, 5000},
        {"large to smaller", 5000, 65}, {"large to small", 300, 24}, {"large to empty", 200, 0},
        {"empty to large", 0, 130},
    };
    // Because 7 is odd, the byte values repeat only after 256 positions, so bytes that were moved
    // to a wrong offset show up, which a constant fill would hide.
    auto pattern = [](long i) { return static_cast<unsigned char>(i * 7 + 1); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::MemoryCounters before = orn::memory_counters();
        auto *p = static_cast<unsigned char *>(sysmem_newptr(c.from));
        ASSERT_NE(p, nullptr);
        for (long i = 0; i < c.from; ++i)
            p[i] = pattern(i);
        // Resizing to 0 must still return a block, which the "large to empty" case then frees like
        // the others.
        p = static_cast<unsigned char *>(sysmem_resizeptr(p, c.to));
        ASSERT_NE(p, nullptr);
        for (long i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(p[i], pattern(i)) << "byte " << i;
        // Runs only for cases that grow: "small to large" keeps bytes 0 to 39 and expects zeros
        // from 40 to 299.
        for (long i = c.from; i < c.to; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i;
        // The counter follows the size asked for, not the room a block may have: after a resize
        // from 200 to 0 the difference is 0, though the block is still held.
        EXPECT_EQ(orn::memory_counters().bytes_live - before.bytes_live, c.to);
        sysmem_freeptr(p);
        EXPECT_EQ(orn::memory_counters().bytes_live, before.bytes_live);
    }
}

// A block handed out again after a free starts zeroed, whatever size it is
// taken at and however far it grows in place.
TEST_F(MemoryTest, ReusedBlocksStartZeroed) {
    struct Case {
        const char *name;
        long first, again, grown;
    };
    // In "fewer, then grown", 48 bytes are filled and freed, 4 are taken and then grown to 64. If
    // the same block comes back, bytes 4 to 47 still held the old fill, so zeroing only the 4
    // bytes asked for would not be enough.
    const Case cases[] = {
        {"same size", 16, 16, 16},        {"fewer bytes", 48, 1, 1}, {"fewer, then grown", 48, 4, 64},
        {"empty, then grown", 32, 0, 40}, {"more bytes", 8, 60, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *p = static_cast<unsigned char *>(sysmem_newptr(c.first));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xa5, static_cast<size_t>(c.first));
        sysmem_freeptr(p);
        auto *q = static_cast<unsigned char *>(sysmem_newptr(c.again));
        ASSERT_NE(q, nullptr);
        for (long i = 0; i < c.again; ++i)
            ASSERT_EQ(q[i], 0) << "byte " << i;
        q = static_cast<unsigned char *>(sysmem_resizeptr(q, c.grown));
        ASSERT_NE(q, nullptr);
        for (long i = 0; i < c.grown; ++i)
            ASSERT_EQ(q[i], 0) << "byte " << i;
        sysmem_freeptr(q);
    }
}

// Objects' records: counted as host memory, zeroed however often a record
// is handed out again, and the address of a freed object given to no object
// made before 32 more have been freed (so that an address freed a moment
// ago does not name the next object).
TEST_F(MemoryTest, ObjectRecordsStartZeroedAndFreedAddressesRest) {
    // The record size includes the orn_object header, so 40 live objects count as 8000 bytes.
    constexpr long kSize = 200;
    constexpr size_t kResting = 32;
    orn_class *c = class_new("memtest.record", nullptr, nullptr, kSize, nullptr, 0);
    ASSERT_NE(c, nullptr);
    orn::MemoryCounters before = orn::memory_counters();
    std::vector<unsigned char *> freed; // in the order freed
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<unsigned char *> made;
        for (int i = 0; i < 40; ++i) {
            auto *x = static_cast<unsigned char *>(object_alloc(c));
            ASSERT_NE(x, nullptr);
            // The search runs from the newest free backwards, so the distance equals the number of
            // objects freed after this address: 0 for the last one freed, and at least 32 before
            // it may come back. It also finds the latest free of an address used in several
            // rounds.
            auto at = std::find(freed.rbegin(), freed.rend(), x);
            if (at != freed.rend()) {
                EXPECT_GE(size_t(at - freed.rbegin()), kResting) << "object " << i;
            }
            for (long b = sizeof(orn_object); b < kSize; ++b)
                ASSERT_EQ(x[b], 0) << "object " << i << ", byte " << b;
            // The fill starts after the header, because object_free still needs that to be intact
            // at the end of the round.
            std::memset(x + sizeof(orn_object), 0xa5, kSize - sizeof(orn_object));
            made.push_back(x);
        }
        EXPECT_EQ(orn::memory_counters().bytes_live - before.bytes_live, 40 * kSize);
        for (unsigned char *x : made) {
            object_free(x);
            freed.push_back(x);
        }
        EXPECT_EQ(orn::memory_counters().bytes_live, before.bytes_live);
    }
}

TEST_F(MemoryTest, AtomAccessors) {
    Probe *obj = new_probe();
    orn_atom none{};
    // A float read as a long is cut toward zero, so -2.75 gives -2, and 1e300 is held at
    // INT64_MAX. Reading the wrong type is no error: a symbol gives 0 as a number, a non-symbol
    // gives the empty symbol rather than null, and a non-object gives null.
    struct Case {
        const char *name;
        orn_atom a;
        long type;
        orn_long as_long;
        double as_float;
        orn_symbol *as_sym;
        void *as_obj;
    } cases[] = {
        {"long", long_atom(-5), ORN_ATOM_LONG, -5, -5.0, cs->s_empty, nullptr},
        {"float", float_atom(2.75), ORN_ATOM_FLOAT, 2, 2.75, cs->s_empty, nullptr},
        {"negative float", float_atom(-2.75), ORN_ATOM_FLOAT, -2, -2.75, cs->s_empty, nullptr},
        {"huge float", float_atom(1e300), ORN_ATOM_FLOAT, INT64_MAX, 1e300, cs->s_empty, nullptr},
        {"symbol", sym_atom("s"), ORN_ATOM_SYM, 0, 0.0, gensym("s"), nullptr},
        {"empty", none, ORN_ATOM_NONE, 0, 0.0, cs->s_empty, nullptr},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(atom_gettype(&k.a), k.type) << k.name;
        EXPECT_EQ(atom_getlong(&k.a), k.as_long) << k.name;
        EXPECT_EQ(atom_getfloat(&k.a), k.as_float) << k.name;
        EXPECT_EQ(atom_getsym(&k.a), k.as_sym) << k.name;
        EXPECT_EQ(atom_getobj(&k.a), k.as_obj) << k.name;
        EXPECT_FALSE(atomisdictionary(&k.a)) << k.name;
    }
    orn_atom o{};
    atom_setobj(&o, obj);
    EXPECT_EQ(atom_gettype(&o), ORN_ATOM_OBJ);
    EXPECT_EQ(atom_getobj(&o), obj);
    // Holding an object is not enough for these three: the probe is none of the kinds they ask
    // about.
    EXPECT_FALSE(atomisdictionary(&o) || atomisatomarray(&o) || atomisstring(&o));

    orn_atom args[] = {sym_atom("name"), long_atom(1)};
    orn_symbol *s = nullptr;
    EXPECT_EQ(atom_arg_getsym(&s, 0, 2, args), ORN_ERR_NONE);
    EXPECT_EQ(s, gensym("name"));
    // Reset so that the null check below proves that neither failed read wrote to it: index 1
    // holds a long, and index 2 lies past the count of 2.
    s = nullptr;
    EXPECT_NE(atom_arg_getsym(&s, 1, 2, args), ORN_ERR_NONE);
    EXPECT_NE(atom_arg_getsym(&s, 2, 2, args), ORN_ERR_NONE);
    EXPECT_EQ(s, nullptr);

    orn_atombuf *b = atombuf_new(2, args);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->a_argc, 2);
    EXPECT_EQ(text_of(b->a_argc, b->a_argv), "'name' 1");
    atombuf_free(b);
    // A count of 0 with no atoms still gives a buffer, which has to be freed like any other.
    b = atombuf_new(0, nullptr);
    EXPECT_EQ(b->a_argc, 0);
    atombuf_free(b);
    freeobject(obj);
}

TEST_F(MemoryTest, TextParsesIntoAtoms) {
    // In the expected text, symbols stand in single quotes and floats end in f. A word becomes a
    // number only if all of it reads as one, so "-", "1-2", "inf" and "nan" stay symbols, while
    // 1e3 is the float 1000. An empty pair of quotes gives one empty symbol, but empty text gives
    // no atoms at all.
    struct Case {
        const char *text;
        const char *atoms;
    } cases[] = {
        {"vexil foo bar @thru 2", "'vexil' 'foo' 'bar' '@thru' 2"},
        {"  1 -2 2.5 1e3 .5 -", "1 -2 2.5f 1000f 0.5f '-'"},
        {"\"quoted words\" x", "'quoted words' 'x'"},
        {"\"say \\\"hi\\\"\"", "'say \"hi\"'"},
        {"\"\"", "''"},
        {"inf nan 1-2", "'inf' 'nan' '1-2'"},
        {"", ""},
    };
    for (const Case &k : cases) {
        std::vector<orn_atom> a;
        ASSERT_TRUE(orn::text_atoms(k.text, orn::TextForm::Box, &a, nullptr)) << k.text;
        EXPECT_EQ(text_of(static_cast<long>(a.size()), a.data()), k.atoms) << k.text;
    }
}

TEST_F(MemoryTest, ConsoleLinesKeepKindObjectAndLabel) {
    Probe *x = new_probe();
    post("plain %d", 1);
    error("bad %s", "thing");
    object_post(x, "hello");
    object_warn(x, "careful");
    object_error(nullptr, "no object");
    object_error_obtrusive(nullptr, "given no object");
    // The label is the name of the object's class, and stays empty both for calls that take no
    // object and for those given null.
    struct Expect {
        orn::ConsoleKind kind;
        void *object;
        const char *label;
        const char *text;
    } expected[] = {
        {orn::ConsoleKind::Post, nullptr, "", "plain 1"},
        {orn::ConsoleKind::Error, nullptr, "", "bad thing"},
        {orn::ConsoleKind::Post, x, "probe", "hello"},
        {orn::ConsoleKind::Warn, x, "probe", "careful"},
        {orn::ConsoleKind::Error, nullptr, "", "no object"},
        {orn::ConsoleKind::Obtrusive, nullptr, "", "given no object"},
    };
    const auto &lines = orn::console_lines();
    // Must stop the test on a mismatch, since the loop indexes the expected rows by the number of
    // console lines.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].kind, expected[i].kind) << i;
        EXPECT_EQ(lines[i].object, expected[i].object) << i;
        EXPECT_EQ(lines[i].label, expected[i].label) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
    orn::console_clear();
    EXPECT_TRUE(orn::console_lines().empty());
    freeobject(x);
}

// Contract breaks by the caller are console errors naming the call, not crashes.
TEST_F(MemoryTest, BoundaryChecksReportTheCall) {
    Probe *x = new_probe();
    // Seven entries, to match the count of 7 that one case passes.
    void *args[7] = {};
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas cannot capture anything; the probe and the
        // argument array are handed to them as parameters.
        void (*run)(Probe *, void **);
        const char *error;
    } cases[] = {
        {"null class",
         [](Probe *, void **) { class_addmethod(nullptr, orn_method_cast(&method_true), "m", 0); },
         "class_addmethod: null class"},
        {"seven arguments", [](Probe *p, void **a) { object_method_imp(p, gensym("notify"), 7, a); },
         "object_method_imp: argument count outside 0..6"},
        {"negative count",
         [](Probe *p, void **) { object_method_typed(p, gensym("x"), -1, nullptr, nullptr); },
         "object_method_typed: negative count"},
        {"negative size", [](Probe *, void **) { sysmem_newptr(-1); }, "sysmem_newptr: negative size"},
        {"negative buffer", [](Probe *, void **) { atombuf_new(-2, nullptr); },
         "atombuf_new: negative count"},
        {"empty chain", [](Probe *, void **) { eventcontext_end(); }, "eventcontext_end: no frame to end"},
        {"null class alloc", [](Probe *, void **) { object_alloc(nullptr); }, "object_alloc: null class"},
        {"not a table", [](Probe *p, void **) { hashtab_getsize(reinterpret_cast<orn_hashtab *>(p)); },
         "hashtab_getsize: not a hash table"},
        {"unknown codes",
         [](Probe *, void **) {
             // The codes are checked when the class is made: a pair of longs is refused here, with
             // the class named in the error.
             class_new("bad", nullptr, nullptr, sizeof(orn_object), nullptr, ORN_ARG_LONG, ORN_ARG_LONG, 0);
         },
         "class_new: unsupported argument codes for 'bad'"},
    };
    for (const Case &k : cases) {
        orn::console_clear();
        k.run(x, args);
        // Exactly one line: a call that reported twice, or went on and failed again further in,
        // would not pass.
        ASSERT_EQ(orn::console_lines().size(), 1u) << k.name;
        EXPECT_EQ(orn::console_lines()[0].text, k.error) << k.name;
    }
    freeobject(x);
}

} // namespace
} // namespace runtime_test
