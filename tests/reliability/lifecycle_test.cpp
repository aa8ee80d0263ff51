// Lifecycle faults: instances made, bound and freed in seeded random order,
// freed while they are bound, while work for them waits in the queue and
// while a storage recall writes into them; whole patchers freed with bound
// instances and queued work; rings of instances bound by value; patchers
// nested 300 deep; a message of 100,000 atoms. Nothing may crash, break a
// host contract or leave host memory behind.
#include "support/core_helpers.h"
#include "support/patch_tools.h"
#include "support/reliability_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vexil_test {
namespace {

class LifecycleFaults : public ReliabilityTest {};

// ---- seeded create, bind and free cycles --------------------------------------------

// A patch with targets that stay (numbers, an attribute box, a subpatcher
// with a number, a storage object) and instances that come and go.
class Cycles {
  public:
    explicit Cycles(uint64_t seed) : rng_(seed) { build(); }
    ~Cycles() { free_patch(); }

    // Returns how many times an instance freed something in the middle of a recall.
    int run(int cycles) {
        for (int i = 0; i < cycles; ++i) {
            while (live().size() < 8)
                make_instance();
            step();
            if (below(3) == 0) orn::service_queues();
            check_values();
        }
        return fired_;
    }

  private:
    size_t below(size_t n) { return size_t(rng_() % n); }

    void build() {
        top_ = orn::patcher_new("top");
        for (const char *n : {"n0", "n1", "n2"})
            orn::patcher_newbox(top_, "number", n);
        orn::patcher_newbox(top_, "test.attrs", "t");
        void *holder = orn::patcher_newbox(top_, "patcher sub", "sub");
        sub_ = orn::box_subpatcher(holder);
        orn::patcher_newbox(sub_, "number", "m");
        storage_ = orn::patcher_newbox(top_, "vexilstorage", "store");
        print_ = orn::patcher_newbox(top_, "print out");
        orn::service_queues();
    }
    void free_patch() {
        if (top_) orn::patcher_free(top_);
        top_ = nullptr;
        instances_.clear();
        orn::service_queues();
    }

    // The boxes of instances that are still there. A box freed may leave its
    // address to a box made later, of any class: only one that holds an
    // instance is kept.
    std::vector<void *> live() {
        static orn_symbol *const vexil = gensym("vexil");
        std::vector<void *> out;
        for (void *b : instances_)
            if (orn::object_is_live(b) && object_classname_compare(jbox_get_object(b), vexil))
                out.push_back(b);
        instances_ = out;
        return out;
    }
    void *pick() {
        std::vector<void *> l = live();
        return l.empty() ? nullptr : l[below(l.size())];
    }
    std::string path() {
        static const char *const paths[] = {"n0", "n1", "n2", "t@level", "sub:m", "n0@max", "nosuch", "",
                                            "i0", "i1", "i2", "i3",      "i4",    "i5",     "i6",     "i7"};
        return paths[below(std::size(paths))];
    }

    void make_instance() {
        std::string name = "i" + std::to_string(next_++ % 12);
        std::string text = "vexil " + name;
        if (below(2)) text += " @bindto " + box_word(path());
        void *patcher = below(4) == 0 ? sub_ : top_;
        void *b = orn::patcher_newbox(patcher, text.c_str());
        if (!b) return;
        if (patcher == top_ && below(2)) orn::patcher_connect(b, 0, print_, 0);
        if (patcher == top_ && below(5) == 0) {
            // Bound by a cord from its middle outlet to a number of its own.
            if (void *n = orn::patcher_newbox(top_, "number")) orn::patcher_connect(b, 1, n, 0);
        }
        instances_.push_back(b);
        if (below(2)) orn::service_queues(); // else its `load` waits in the queue
    }

    void set_value(void *b) {
        orn_atom a[2];
        atom_setlong(&a[0], long(below(100)));
        atom_setsym(&a[1], gensym("x"));
        if (void *x = jbox_get_object(b)) object_setvalueof(x, 1 + long(below(2)), a);
    }

    void step() {
        void *b = pick();
        if (!b) return;
        orn_atom p;
        switch (below(12)) {
        case 0: // bind by path, to a target, another instance or nothing
            atom_setsym(&p, gensym(path().c_str()));
            orn::box_send(b, gensym("bindto"), 1, &p);
            break;
        case 1:
            set_value(b);
            break;
        case 2:
            orn::box_free(b);
            break; // bound or not
        case 3: {
            // A target goes away: bound instances queue a rebind; some are
            // freed before it runs, and a number of that name comes back.
            const char *names[] = {"n0", "n1", "n2"};
            const char *name = names[below(3)];
            if (void *n = orn::box_find(top_, name)) orn::box_free(n);
            if (below(2)) orn::box_free(b);
            orn::patcher_newbox(top_, "number", name);
            break;
        }
        case 4: {
            // The box's name removed or changed: the name is re-read from the
            // queue, and the instance is freed first half of the time.
            orn::box_rename(b, below(2) ? gensym("") : gensym(("r" + std::to_string(below(20))).c_str()));
            if (below(2)) orn::box_free(b);
            break;
        }
        case 5: {
            // A recall writes into the instances; one of them frees an
            // instance (itself or another) when it is written.
            orn_atom n;
            atom_setlong(&n, 1);
            orn::box_send(storage_, gensym("store"), 1, &n);
            for (void *each : live())
                set_value(each);
            void *victim = below(3) == 0 ? storage_ : below(2) ? b : pick();
            void *freer = make_box_freer(jbox_get_object(b), victim);
            orn::box_send(storage_, gensym("recall"), 1, &n);
            fired_ += box_freer_fired(freer);
            object_free(freer);
            if (victim == storage_ && !orn::object_is_live(storage_))
                storage_ = orn::patcher_newbox(top_, "vexilstorage", "store");
            break;
        }
        case 6: {
            // The subpatcher goes, with its instances and their queued work.
            for (void *each : live())
                if (jbox_get_patcher(each) == sub_) {
                    orn::box_rename(each, gensym(""));
                    break;
                }
            if (void *holder = orn::box_find(top_, "sub")) orn::box_free(holder);
            void *holder = orn::patcher_newbox(top_, "patcher sub", "sub");
            sub_ = orn::box_subpatcher(holder);
            orn::patcher_newbox(sub_, "number", "m");
            break;
        }
        case 7:
            orn::box_send(b, gensym("bang"), 0, nullptr);
            break;
        case 8:
            atom_setsym(&p, gensym(""));
            orn::box_send(b, gensym("bindto"), 1, &p);
            break;
        case 9: {
            // A cord from the middle outlet drawn to another instance or a number.
            void *other = below(2) ? pick() : orn::box_find(top_, "n1");
            if (other && jbox_get_patcher(other) == jbox_get_patcher(b)) orn::patcher_connect(b, 1, other, 0);
            break;
        }
        case 10:
            orn::service_queues();
            break;
        default: {
            // The whole patch goes with everything queued, and comes back.
            for (void *each : live())
                orn::box_rename(each, gensym(""));
            orn::patcher_free(top_);
            top_ = nullptr;
            free_patch();
            build();
            break;
        }
        }
    }

    // Every instance left answers with its value.
    void check_values() {
        for (void *b : live()) {
            long argc = 0;
            orn_atom *argv = nullptr;
            object_getvalueof(jbox_get_object(b), &argc, &argv);
            sysmem_freeptr(argv);
        }
    }

    std::mt19937_64 rng_;
    void *top_ = nullptr, *sub_ = nullptr, *storage_ = nullptr, *print_ = nullptr;
    std::vector<void *> instances_;
    unsigned next_ = 0;
    int fired_ = 0;
};

TEST_F(LifecycleFaults, SeededCreateBindFreeCycles) {
    const long cycles = cases_from_env("VEXIL_LIFECYCLE_CYCLES", 1000);
    const uint64_t seed = base_seed(7);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VEXIL_SEED sets it)");
    EXPECT_GT(Cycles(seed).run(int(cycles)), 0);
}

// ---- rings ---------------------------------------------------------------------------

TEST_F(LifecycleFaults, RingsOfTwoToEightInstances) {
    struct Case {
        const char *name;
        int size;
        bool by_cord; // the ring is closed by a cord, else by path
    } cases[] = {
        {"2 by path", 2, false}, {"3 by path", 3, false}, {"4 by cord", 4, true},  {"5 by path", 5, false},
        {"6 by cord", 6, true},  {"7 by path", 7, false}, {"8 by path", 8, false}, {"8 by cord", 8, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        std::vector<void *> ring;
        // v0 is bound to v1, v1 to v2, ..., the last unbound: it keeps the value.
        for (int i = 0; i < c.size; ++i) {
            std::string text = "vexil v" + std::to_string(i);
            if (i + 1 < c.size) text += " @bindto v" + std::to_string(i + 1);
            ring.push_back(box(p, text));
        }
        orn::service_queues();
        orn::console_clear();
        void *last = ring.back();
        if (c.by_cord) {
            orn::patcher_connect(last, 1, ring.front(), 0);
        } else {
            orn_atom path;
            atom_setsym(&path, gensym("v0"));
            orn::box_send(last, gensym("bindto"), 1, &path);
        }
        orn::service_queues();
        std::string refused =
            "(v" + std::to_string(c.size - 1) +
            "): cannot bind to target (v0): the binding would close a ring of vexil objects";
        EXPECT_TRUE(std::any_of(orn::console_lines().begin(), orn::console_lines().end(),
                                [&](const orn::ConsoleLine &l) { return l.text == refused; }));

        // Every write and read ends, and every member sees the value.
        EXPECT_EQ(send(ring.front(), "5"), ORN_ERR_NONE);
        for (void *b : ring)
            EXPECT_EQ(value_of(b), "5");
        send(last, "foo 1");
        for (void *b : ring)
            EXPECT_EQ(value_of(b), "foo 1");

        // Members go one by one from the middle: the rest keeps working.
        for (size_t k = ring.size() / 2; !ring.empty(); k = ring.size() / 2) {
            orn::box_free(ring[k]);
            ring.erase(ring.begin() + long(k));
            orn::service_queues();
            for (void *b : ring)
                value_of(b);
            if (!ring.empty()) send(ring.front(), "1");
        }
        orn::patcher_free(p);
        orn::service_queues();
    }
}

// ---- deep nesting ----------------------------------------------------------------------

TEST_F(LifecycleFaults, PatchersNested300Deep) {
    constexpr int depth = 300;
    void *top = orn::patcher_new("top");
    void *p = top;
    std::string path;
    for (int i = 1; i <= depth; ++i) {
        std::string name = "l" + std::to_string(i);
        void *holder = box(p, "p " + name, name.c_str());
        p = orn::box_subpatcher(holder);
        ASSERT_NE(p, nullptr) << i;
        path += name + ":";
    }
    box(p, "number", "deep");
    void *inner = box(p, "vexil inner @bindto deep");
    box(p, "vexilstorage");
    void *outer = box(top, "vexil outer @bindto " + path + "deep");
    orn::service_queues();

    // The path through 300 patchers binds, values pass both ways, and the
    // announcement from the bottom ends where the name arrays end.
    EXPECT_EQ(send(outer, "7"), ORN_ERR_NONE);
    EXPECT_EQ(value_of(inner), "7");
    EXPECT_EQ(send(inner, "8 9"), ORN_ERR_NONE);
    EXPECT_EQ(value_of(outer), "8 9");

    // Saving writes the whole tree, and it opens again as the same patch.
    std::string saved = orn::patch_save_text(top);
    ASSERT_FALSE(saved.empty());
    orn::console_clear();
    void *opened = orn::patch_load_text(saved, "deep.json");
    ASSERT_NE(opened, nullptr) << (orn::console_lines().empty() ? "" : orn::console_lines().front().text);
    orn::service_queues();
    EXPECT_EQ(orn::patch_save_text(opened), saved);
    EXPECT_EQ(value_of(orn::box_find(opened, "outer")), "8 9");
    orn::patcher_free(opened);
    orn::console_clear();

    // Freed from the top with the instances bound through it.
    orn::patcher_free(top);
    orn::service_queues();
}

// ---- a long message ------------------------------------------------------------------------

TEST_F(LifecycleFaults, AMessageOf100000Atoms) {
    constexpr long count = 100000;
    void *p = orn::patcher_new();
    void *unbound = box(p, "vexil a");
    void *number = box(p, "number", "n");
    void *bound = box(p, "vexil b @bindto n");
    void *print = box(p, "print out");
    orn::patcher_connect(unbound, 0, print, 0);
    orn::patcher_connect(bound, 0, print, 0);
    orn::service_queues();

    std::vector<orn_atom> atoms(count);
    for (long i = 0; i < count; ++i) {
        if (i % 3 == 0)
            atom_setlong(&atoms[size_t(i)], i);
        else if (i % 3 == 1)
            atom_setfloat(&atoms[size_t(i)], double(i) / 4);
        else
            atom_setsym(&atoms[size_t(i)], gensym(i % 2 ? "odd" : "even"));
    }
    const std::string expected = exact_text(count, atoms.data());
    auto held = [](void *b) {
        std::vector<orn_atom> v = value_atoms(jbox_get_object(b));
        return exact_text(long(v.size()), v.data());
    };

    struct Case {
        const char *name;
        void *target;
        orn_symbol *selector;
    } cases[] = {
        {"a list to an unbound instance", unbound, gensym("list")},
        {"a list to a bound instance", bound, gensym("list")},
        {"a message with a selector", unbound, gensym("foo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::print_log_clear();
        EXPECT_EQ(orn::box_send(c.target, c.selector, count, atoms.data()), ORN_ERR_NONE);
        std::string want = expected;
        if (c.selector != gensym("list")) want = "[s\"foo\" " + expected.substr(1);
        EXPECT_EQ(held(c.target), want);
        EXPECT_EQ(orn::print_log().size(), 1u); // one output, the whole value
    }
    EXPECT_EQ(held(number), expected);

    // Saved and opened again whole.
    std::string saved = orn::patch_save_text(p);
    restart_host();
    void *opened = orn::patch_load_text(saved);
    ASSERT_NE(opened, nullptr);
    orn::service_queues();
    EXPECT_EQ(held(orn::box_find(opened, "a")), "[s\"foo\" " + expected.substr(1));
    EXPECT_EQ(held(orn::box_find(opened, "b")), expected);

    // Handed over in "prestore" chunks before `load`, as one value.
    void *chunked = box(opened, "vexil c");
    for (long start = 0; start < count; start += 1000) {
        std::vector<orn_atom> chunk(2);
        atom_setlong(&chunk[0], count);
        atom_setlong(&chunk[1], start);
        chunk.insert(chunk.end(), atoms.begin() + start, atoms.begin() + std::min(count, start + 1000));
        orn::box_send(chunked, gensym("prestore"), long(chunk.size()), chunk.data());
    }
    orn::service_queues();
    EXPECT_EQ(held(chunked), expected);
}

} // namespace
} // namespace vexil_test
