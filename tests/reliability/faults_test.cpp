// Faults that fuzzing and the reliability runs found, each kept fixed by the
// cases here: what the inlet takes in "prestore" chunks, what the saved data
// owns, cords that lead a message back to where it came from, names that are
// an attribute's, cords refused while the value waits for `load`, and
// instances freed by what their own write, output or binding set off.
#include "support/core_helpers.h"
#include "support/reliability_helpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexil_test {
namespace {

class Faults : public ReliabilityTest {
  protected:
    static bool console_says(const std::string &text) {
        for (const orn::ConsoleLine &l : orn::console_lines())
            if (l.text == text) return true;
        return false;
    }
    static orn_atom object_atom(void *o) {
        orn_atom a;
        atom_setobj(&a, o);
        return a;
    }
    static orn_dictionary *dictionary_with(const char *key, long n) {
        orn_dictionary *d = dictionary_new();
        orn_atom v;
        atom_setlong(&v, n);
        dictionary_appendatoms(d, gensym(key), 1, &v);
        return d;
    }
};

// ---- "prestore" chunks ----------------------------------------------------------------

TEST_F(Faults, AChunkTotalBeyondAnyValueIsDropped) {
    struct Case {
        const char *name;
        orn_long total;
        const char *restored; // the value after `load`
    } cases[] = {
        {"the largest 32-bit total", INT32_MAX, "0"},
        {"just past the limit", (1L << 20) + 1, "0"},
        {"at the limit", 1L << 20, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *b = box(p, "vexil a");
        std::vector<orn_atom> chunk = atoms("0 0 5");
        atom_setlong(&chunk[0], c.total);
        orn::box_send(b, gensym("prestore"), long(chunk.size()), chunk.data());
        orn::service_queues();
        // Only the one atom given: the rest of the value is empty atoms.
        std::vector<orn_atom> v = value_atoms(jbox_get_object(b));
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(text_of(1, v.data()), c.restored);
        orn::patcher_free(p);
    }
}

TEST_F(Faults, AnObjectInAChunkStaysItsSenders) {
    void *p = orn::patcher_new();
    void *b = box(p, "vexil a");
    orn_dictionary *first = dictionary_with("k", 1);
    orn_dictionary *second = dictionary_with("k", 2);
    // Two chunks at index 0: the second replaces the first's copy.
    for (orn_dictionary *d : {first, second}) {
        std::vector<orn_atom> chunk = atoms("2 0");
        chunk.push_back(object_atom(d));
        chunk.push_back(atoms("9")[0]);
        orn::box_send(b, gensym("prestore"), long(chunk.size()), chunk.data());
    }
    orn::service_queues();
    std::vector<orn_atom> v = value_atoms(jbox_get_object(b));
    ASSERT_EQ(v.size(), 2u);
    ASSERT_TRUE(atomisdictionary(v.data()));
    EXPECT_NE(atom_getobj(v.data()), second);
    EXPECT_EQ(exact_text(2, v.data()), "[{\"k\"=[i2]} i9]");

    // Chunks after `load` wait for nothing; the instance frees their copy
    // with itself, and never the sender's objects.
    std::vector<orn_atom> late = atoms("1 0");
    late.push_back(object_atom(first));
    orn::box_send(b, gensym("prestore"), long(late.size()), late.data());
    orn::box_free(b);
    EXPECT_TRUE(orn::object_is_live(first));
    EXPECT_TRUE(orn::object_is_live(second));
    object_free(first);
    object_free(second);
    orn::patcher_free(p);
}

// ---- the saved data -------------------------------------------------------------------

TEST_F(Faults, TheSavedDataOwnsOnlyCopies) {
    void *p = orn::patcher_new();
    void *b = box(p, "vexil a");
    void *number = box(p, "number");
    orn::service_queues();
    orn_dictionary *d1 = dictionary_with("a", 1), *d2 = dictionary_with("b", 2);
    orn_string *s = string_new("text");
    // A first atom of an owned kind makes the saved entry own its objects.
    std::vector<orn_atom> v = {object_atom(d1), object_atom(d2), object_atom(s), object_atom(number)};
    object_setvalueof(jbox_get_object(b), long(v.size()), v.data());

    orn_dictionary *saved = dictionary_new();
    void *args[1] = {saved};
    object_method_imp(jbox_get_object(b), gensym("appendtodictionary"), 1, args);
    long argc = 0;
    orn_atom *argv = nullptr;
    dictionary_copyatoms(saved, gensym("restore"), &argc, &argv);
    ASSERT_EQ(argc, 4);
    EXPECT_EQ(exact_text(argc, argv), "[{\"a\"=[i1]} {\"b\"=[i2]} string\"text\" _]");
    for (long i = 0; i < 3; ++i)
        EXPECT_NE(atom_getobj(argv + i), atom_getobj(v.data() + i)) << i;
    sysmem_freeptr(argv);
    object_free(saved);

    // Everything the value points to outlives the saved data.
    for (void *o : {static_cast<void *>(d2), static_cast<void *>(s), number})
        EXPECT_TRUE(orn::object_is_live(o));
    orn::patch_save_text(p); // saving asks for the saved data the same way
    for (void *o : {static_cast<void *>(d2), static_cast<void *>(s), number})
        EXPECT_TRUE(orn::object_is_live(o));
    for (void *o : {static_cast<void *>(d1), static_cast<void *>(d2), static_cast<void *>(s)})
        object_free(o);
    orn::patcher_free(p);
}

// ---- cords that lead back --------------------------------------------------------------

TEST_F(Faults, ACordBackToWhereAMessageCameFromStopsIt) {
    struct Case {
        const char *name;
        int boxes;   // numbers in a chain, the last one's outlet cabled to the first
        bool circle; // false: an open chain, which delivers to its end
    } cases[] = {
        {"a number cabled to itself", 1, true},
        {"a circle of two numbers", 2, true},
        {"a circle of five numbers", 5, true},
        {"an open chain of 900 numbers", 900, false},
    };
    const std::string overflow = "stack overflow: a cord leads a message back to where it came from";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        std::vector<void *> chain;
        for (int i = 0; i < c.boxes; ++i)
            chain.push_back(box(p, "number"));
        for (int i = 0; i + 1 < c.boxes; ++i)
            orn::patcher_connect(chain[size_t(i)], 0, chain[size_t(i) + 1], 0);
        if (c.circle) orn::patcher_connect(chain.back(), 0, chain.front(), 0);
        orn::console_clear();
        EXPECT_EQ(send(chain.front(), "3"), ORN_ERR_NONE);
        EXPECT_EQ(console_says(overflow), c.circle);
        EXPECT_EQ(value_text(chain.back()), "3");
        // Delivery works again afterwards.
        orn::console_clear();
        EXPECT_EQ(send(chain.front(), "set 4"), ORN_ERR_NONE);
        EXPECT_EQ(value_text(chain.front()), "4");
        EXPECT_FALSE(console_says(overflow));
        orn::patcher_free(p);
    }
}

// A long message round a loop is posted at each of the thousand turns before
// the loop is stopped: each line shows the first atoms only, so the loop costs
// its depth, not its depth times the message's length.
TEST_F(Faults, ALongMessageRoundALoopPostsShortLines) {
    void *p = orn::patcher_new();
    void *b = box(p, "test.inlets");
    orn::patcher_connect(b, 0, b, 0);
    std::vector<orn_atom> atoms(50000);
    for (size_t i = 0; i < atoms.size(); ++i)
        atom_setfloat(&atoms[i], 0.25 + double(i));
    orn::console_clear();
    orn::box_send(b, gensym("list"), long(atoms.size()), atoms.data());
    size_t posted = 0;
    for (const auto &line : orn::console_lines()) {
        if (line.text.rfind("inlet 0: list ", 0) != 0) continue;
        ++posted;
        ASSERT_LT(line.text.size(), 1000u) << line.text.substr(0, 200);
        EXPECT_TRUE(line.text.ends_with(" 63.25 ... (50000 atoms)")) << line.text.substr(0, 200);
    }
    EXPECT_GE(posted, 999u);
    EXPECT_TRUE(console_says("stack overflow: a cord leads a message back to where it came from"));
    orn::patcher_free(p);
}

// ---- names ----------------------------------------------------------------------------

TEST_F(Faults, ANameThatIsAnAttributesIsRefused) {
    const std::string refused = "desired name conflicts with class attribute valueof";
    struct Case {
        const char *name;
        const char *varname; // of the box when it is made
        std::function<void(void *box)> act;
    } cases[] = {
        {"the box renamed in the inspector", nullptr, [](void *b) { orn::box_rename(b, gensym("valueof")); }},
        {"the box's own name kept for an empty name", "valueof",
         [](void *b) { send_selector(b, "name", "5"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *b = box(p, "vexil x", c.varname);
        if (!c.varname) orn::service_queues();
        orn::console_clear();
        c.act(b);
        orn::service_queues();
        EXPECT_TRUE(console_says(refused));
        // The value stays the instance's own.
        EXPECT_EQ(send(b, "6"), ORN_ERR_NONE);
        EXPECT_EQ(value_of(b), "6");
        orn::patcher_free(p);
    }
}

TEST_F(Faults, ASelfValueAttributeThatCannotBeAddedIsNotKept) {
    void *p = orn::patcher_new();
    box(p, "number", "n");
    void *b = box(p, "vexil x @bindto n");
    orn::service_queues();
    vexil_object *x = vexil_of(b);
    ASSERT_EQ(x->self_attr, nullptr);
    // Another attribute takes the instance's name while it is bound.
    void *other = attribute_new("x", gensym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(x, other), ORN_ERR_NONE);
    send_selector(b, "bindto", "");
    orn::service_queues();
    EXPECT_EQ(x->self_attr, nullptr);
    EXPECT_EQ(object_attr_get(x, gensym("x")), other);
    orn::patcher_free(p);
}

// ---- refused cords and the saved value -------------------------------------------------

TEST_F(Faults, TheSavedValueSurvivesWhatLoadFindsRefused) {
    auto patch = [](const std::string &text, const std::string &cords) {
        return "{\"format\": \"orn-patch\", \"version\": 1, \"patcher\": {\"boxes\": [{\"id\": 1, \"text\": "
               "\"" +
               text +
               "\", \"varname\": \"a\", \"data\": {\"restore\": [42]}}, {\"id\": 2, \"text\": \"print\"}], "
               "\"cords\": [" +
               cords + "]}}";
    };
    const std::string to_itself = "{\"source\": 1, \"outlet\": 1, \"destination\": 1, \"inlet\": 0}";
    const std::string to_print = "{\"source\": 1, \"outlet\": 1, \"destination\": 2, \"inlet\": 0}";
    struct Case {
        const char *name;
        std::string file;
    } cases[] = {
        {"a missing path and a cord to itself", patch("vexil a @bindto nosuch", to_itself)},
        {"a missing path and a cord to an object without a value", patch("vexil a @bindto nosuch", to_print)},
        {"a missing path in parameter mode", patch("vexil a @bindto nosuch @parameter_enable 1", "")},
        {"a cord to itself in parameter mode", patch("vexil a @parameter_enable 1", to_itself)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patch_load_text(c.file);
        ASSERT_NE(p, nullptr);
        orn::service_queues();
        EXPECT_EQ(value_of(orn::box_find(p, "a")), "42");
        orn::patcher_free(p);
        orn::service_queues();
        orn::console_clear();
    }
}

// ---- freed by what the instance set off --------------------------------------------------

TEST_F(Faults, AnInstanceFreedInTheMiddleOfItsOwnCall) {
    struct Case {
        const char *name;
        bool bound;           // bound to the number n before it all starts
        bool cord;            // its left outlet cabled to the number
        bool freer_on_number; // what frees it listens to the number, else to it
        std::function<void(void *a, void *storage)> act;
    } cases[] = {
        {"a storage recall writes into it", false, false, false,
         [](void *, void *storage) { send_selector(storage, "recall", "1"); }},
        {"a value from the inlet", false, false, false, [](void *a, void *) { send(a, "5"); }},
        {"binding it notifies its clients", false, false, false,
         [](void *a, void *) { send_selector(a, "bindto", "n"); }},
        {"its output reaches a box that frees it", false, true, true, [](void *a, void *) { send(a, ""); }},
        {"its target reports the write", true, false, true, [](void *a, void *) { send(a, "7"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *storage = box(p, "vexilstorage");
        void *number = box(p, "number", "n");
        void *a = box(p, "vexil a");
        void *other = box(p, "vexil b");
        if (c.cord) orn::patcher_connect(a, 0, number, 0);
        orn::service_queues();
        if (c.bound) send_selector(a, "bindto", "n");
        send(a, "3");
        send_selector(storage, "store", "1");
        send(a, "4");

        void *freer = make_box_freer(c.freer_on_number ? number : jbox_get_object(a), a);
        c.act(a, storage);
        EXPECT_TRUE(box_freer_fired(freer));
        EXPECT_FALSE(orn::object_is_live(a));
        object_free(freer);
        // What is left works on.
        orn::service_queues();
        EXPECT_EQ(send(other, "8"), ORN_ERR_NONE);
        EXPECT_EQ(value_of(other), "8");
        send_selector(storage, "recall", "1");
        orn::patcher_free(p);
        orn::service_queues();
    }
}

} // namespace
} // namespace vexil_test
