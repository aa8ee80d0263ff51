// The value path: output forms, `thru`, the re-entrancy guard, the feedback
// check, the "setvalueof" notification, `size`, "getvalueof" and
// "appendtodictionary".
#include "support/core_helpers.h"

#include <algorithm>

namespace vexil_test {
namespace {

// Gives the value tests two ways to write: send() goes through the inlet, while setvalueof() below
// calls the object directly. Several rules differ between the two, so swapping one for the other
// changes what a test covers.
class ValueTest : public CoreTest {
  protected:
    // A dictionary holding key a with the value text.
    orn_dictionary *dictionary_with(const std::string &value) {
        // The caller owns the returned dictionary and frees it with object_free. The tests do this
        // after storing it, since the instance holds a clone and not this object.
        orn_dictionary *d = dictionary_new();
        std::vector<orn_atom> a = atoms(value);
        dictionary_appendatoms(d, gensym("a"), long(a.size()), a.data());
        return d;
    }
    // The text is built before the atom array is freed, because dictionary_copyatoms hands back an
    // array that the caller must release.
    static std::string entry_a(orn_dictionary *d) {
        long argc = 0;
        orn_atom *argv = nullptr;
        dictionary_copyatoms(d, gensym("a"), &argc, &argv);
        std::string out = text_of(argc, argv);
        sysmem_freeptr(argv);
        return out;
    }
    // Parses the text into atoms and stores them without touching the inlet. An empty text becomes
    // a store of zero atoms, which GuardsRefuseAStore relies on.
    static orn_err setvalueof(void *x, const std::string &text) {
        std::vector<orn_atom> a = atoms(text);
        return object_setvalueof(x, long(a.size()), a.data());
    }
};

TEST_F(ValueTest, OutputFormsOnBang) {
    struct Case {
        const char *value, *printed;
    } cases[] = {
        {"foo 1 2", "foo 1 2"}, // a message with the symbol as selector
        {"bar", "bar"},         // a lone symbol: a message without arguments
        {"1 2", "1 2"},         // a list
        {"5", "5"},             // an integer
        {"0.5", "0.5"},         // a float
        {"1 foo", "1 foo"},     // a list, since the first atom is no symbol
    };
    // With thru 0 the store itself prints nothing, so whatever appears after the bang was produced
    // by the bang. One instance serves all rows, which also takes it from one kind of value to the
    // next.
    Probe p = ready(" @thru 0");
    for (const Case &k : cases) {
        orn::print_log_clear();
        ASSERT_EQ(setvalueof(p.x, k.value), ORN_ERR_NONE) << k.value;
        EXPECT_TRUE(printed().empty()) << k.value;
        send(p.box, "");
        EXPECT_EQ(printed(), std::vector<std::string>{k.printed}) << k.value;
    }
}

// Crosses each thru setting with each way a value can arrive. With 0 no store is output, with 1
// all are except those made while loading, and with 2 a store from the inlet is silent as well.
// For example, under thru 2 sending 7 to the inlet prints nothing, while setvalueof with 7 prints
// one line.
TEST_F(ValueTest, ThruDecidesWhichStoresAreOutput) {
    enum Source { inlet, setvalueof_message, init, while_loading };
    struct Case {
        long thru;
        Source source;
        size_t outputs;
    } cases[] = {
        {0, inlet, 0}, {0, setvalueof_message, 0}, {0, init, 0}, {0, while_loading, 0},
        {1, inlet, 1}, {1, setvalueof_message, 1}, {1, init, 1}, {1, while_loading, 0},
        {2, inlet, 0}, {2, setvalueof_message, 1}, {2, init, 1}, {2, while_loading, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE("thru " + std::to_string(k.thru) + " source " + std::to_string(k.source));
        Probe p;
        if (k.source == while_loading) {
            // Made inside a patcher load: `load` waits for the patcher.
            eventcontext_begin(8, 0, 0, top);
            // The instance has to be made between begin and end of the frame, which names the
            // patcher as the object being loaded. Queues are not run on this branch, so loading is
            // still 1 when the store is made.
            p = make_probe(top, "vexil @thru " + std::to_string(k.thru));
            eventcontext_end();
            ASSERT_EQ(p.x->loading, 1);
            // Writes the field directly, so the row's thru holds during the store whether or not
            // the attribute argument has been applied at this stage of loading.
            p.x->thru = k.thru;
        } else {
            // The initial value 7 is what "init" stores. The other sources write 7 too, so a
            // single check of the value after the switch fits every row.
            p = make_probe(top, "vexil @thru " + std::to_string(k.thru) + " @initial 7");
            run_queues();
        }
        // Drops anything printed while the instance was being made and its queued work run, so
        // that only the store under test is counted.
        orn::print_log_clear();
        switch (k.source) {
        case inlet:
            send(p.box, "7");
            break;
        case setvalueof_message:
            setvalueof(p.x, "7");
            break;
        case init:
            send(p.box, "init");
            break;
        case while_loading:
            setvalueof(p.x, "7");
            break;
        }
        EXPECT_EQ(value_text(p.x), "7");
        EXPECT_EQ(printed().size(), k.outputs);
        // The mark of an inlet store must not outlast that store. With thru 2 the inlet is treated
        // differently from setvalueof, so a mark left standing could be taken for the source of a
        // later store.
        EXPECT_EQ(p.x->from_inlet, 0);
        free_probe(p);
    }
}

// No value is given, so the bang prints the 0 that a new instance holds. This shows that thru
// governs stores only and not an explicit request for output.
TEST_F(ValueTest, BangOutputsUnderEveryThru) {
    for (long thru : {0, 1, 2}) {
        Probe p = ready(" @thru " + std::to_string(thru));
        send(p.box, "");
        EXPECT_EQ(printed(), std::vector<std::string>{"0"}) << "thru " << thru;
        free_probe(p);
    }
}

TEST_F(ValueTest, AValueEchoedBackToTheInletWhileOutputIsDropped) {
    Probe p = ready();
    // The cord runs from the instance's own outlet to its own inlet, so the 5 it puts out arrives
    // again before the first store has finished. The busy guard drops that echo; without it, each
    // output would start another store.
    ASSERT_TRUE(orn::patcher_connect(p.box, 0, p.box, 0));
    send(p.box, "5");
    EXPECT_EQ(printed(), std::vector<std::string>{"5"});
    EXPECT_EQ(value_text(p.x), "5");
    EXPECT_EQ(p.x->busy, 0);
    // A second store shows that the guard was released and not just set. The print log is not
    // cleared in between, so it holds both values, each of them once.
    send(p.box, "6");
    EXPECT_EQ(printed(), (std::vector<std::string>{"5", "6"}));
}

TEST_F(ValueTest, FeedbackFromTheBoundStorageObjectIsRefused) {
    Probe p = ready();
    void *storage = orn::patcher_newbox(top, "vexilstorage");
    ASSERT_NE(storage, nullptr);
    setvalueof(p.x, "3");
    orn::print_log_clear();
    orn::console_clear();
    // Bound to the storage object's value, as a cord or path binding leaves it.
    p.x->binding.target_box = storage;

    // The frame imitates a store that the storage object itself started. Since the instance is
    // bound to that same object, passing the value on would send it back where it came from, and
    // the store is refused.
    eventcontext_begin(15, 1, 0, jbox_get_object(storage));
    std::vector<orn_atom> a = atoms("9");
    orn_err result = object_setvalueof(p.x, 1, a.data());
    // Read while the test's own frame is still open. If the refused store had left a marker
    // behind, that marker would be the innermost one here instead of the storage object's frame.
    orn_eventcontext *innermost = eventcontext_get();
    void *innermost_object = innermost ? innermost->object : nullptr;
    eventcontext_end();

    EXPECT_EQ(result, ORN_ERR_GENERIC);
    EXPECT_TRUE(
        console_has("feedback routing detected. Attempting to set a vexilstorage value from a vexil bound "
                    "to the same vexilstorage object."));
    EXPECT_EQ(orn::shown_boxes(), (std::vector<void *>{p.box, storage}));
    EXPECT_EQ(innermost_object, jbox_get_object(storage)); // no marker of the instance left
    EXPECT_TRUE(printed().empty());
    // Unbinding comes before the read, so that value_text reads the instance's own attribute. It
    // still holds the 3 stored earlier, not the refused 9.
    p.x->binding.target_box = nullptr;
    EXPECT_EQ(value_text(p.x), "3");
}

TEST_F(ValueTest, AStorageFrameOfAnotherStorageObjectIsNoFeedback) {
    Probe p = ready();
    void *storage = orn::patcher_newbox(top, "vexilstorage");
    void *other = orn::patcher_newbox(top, "vexilstorage");
    ASSERT_NE(other, nullptr);
    orn::console_clear();
    // The open frame belongs to one storage object and the binding points to another. The check
    // therefore has to compare the objects themselves: a storage frame being open is not enough to
    // report feedback.
    eventcontext_begin(15, 1, 0, jbox_get_object(other));
    p.x->binding.target_box = storage;
    std::vector<orn_atom> a = atoms("9");
    object_setvalueof(p.x, 1, a.data()); // reaches the storage object, whatever it answers
    p.x->binding.target_box = nullptr;
    eventcontext_end();
    EXPECT_TRUE(console_texts().empty());
    EXPECT_TRUE(orn::shown_boxes().empty());
}

// Only one combination stays silent: a store inside another event frame that did not come from the
// inlet. The same nested store sent through the inlet notifies once, just like a store with no
// frame around it.
TEST_F(ValueTest, SetvalueofNotificationOfANestedStore) {
    struct Case {
        const char *name;
        bool nested, from_inlet;
        long notifications;
    } cases[] = {
        {"plain store", false, false, 1},
        {"plain store from the inlet", false, true, 1},
        {"nested store", true, false, 0},
        {"nested store from the inlet", true, true, 1},
    };
    for (const Case &k : cases) {
        Probe p = ready();
        std::vector<Notice> notices;
        make_observer(p.x, &notices);
        // The outer frame has to be open before the store and closed after it, as nesting is
        // judged while the store runs.
        if (k.nested) eventcontext_begin(15, 1, 0, top);
        if (k.from_inlet)
            send(p.box, "4");
        else
            setvalueof(p.x, "4");
        if (k.nested) eventcontext_end();
        EXPECT_EQ(value_text(p.x), "4") << k.name;
        EXPECT_EQ(notice_count(notices, cs->s_setvalueof), k.notifications) << k.name;
        free_probe(p);
    }
}

// Whoever is attached to an unbound instance, to its self-value attribute or
// to its box hears each store as it always did: the same notifications in
// the same order, from the same senders with the same data, each inside the
// store's event marker; the store from the inlet and "setvalueof" alike.
// Stores made before the observer was attached or after it left reach nobody
// else, and every store is output.
TEST_F(ValueTest, ObserversHearAnUnboundStoreInOrder) {
    enum where { instance, self_attribute, own_box };
    // A notification as heard: message, sender and data (i: the instance, a:
    // its self-value attribute, b: its box, 0: none).
    struct Expected {
        // Sender and data are letters because the objects they stand for are made anew for each
        // case. The lambda object_of turns them into pointers once the instance exists; '0'
        // matches none of its letters and becomes a null pointer.
        orn_symbol *msg;
        char sender, data;
    };
    orn_symbol *modified = cs->s_modified, *changed = cs->s_attr_modified, *valueof = cs->s_setvalueof;
    struct Case {
        const char *name;
        where at;
        std::vector<Expected> heard; // of one store
    } cases[] = {
        {"attached to the instance",
         instance,
         {{modified, 'i', 'a'}, {changed, 'a', 'a'}, {valueof, 'i', '0'}}},
        {"attached to the self-value attribute", self_attribute, {{changed, 'a', 'a'}}},
        {"attached to the instance's box",
         own_box,
         {{modified, 'b', 'a'}, {changed, 'b', 'a'}, {valueof, 'b', '0'}}},
    };
    for (const Case &k : cases) {
        Probe p = ready();
        void *attr = p.x->self_attr;
        ASSERT_NE(attr, nullptr) << k.name;
        // The observer is attached to one of three servers, and the expected senders follow from
        // that choice. At the box the same three messages arrive as at the instance, but with the
        // box as sender; at the attribute only its own change is heard.
        void *server = k.at == instance ? static_cast<void *>(p.x) : k.at == self_attribute ? attr : p.box;
        auto object_of = [&](char c) -> void * {
            return c == 'i' ? static_cast<void *>(p.x) : c == 'a' ? attr : c == 'b' ? p.box : nullptr;
        };
        std::vector<Notice> log;
        // Of the four stores, 3 comes before the observer is attached and 6 after it is detached.
        // Only 4 and 5 may reach the log, one from the inlet and one from setvalueof, yet all four
        // must be printed.
        send(p.box, "3");
        void *observer = make_observer(server, &log);
        send(p.box, "4");
        setvalueof(p.x, "5");
        object_detach_byptr(observer, server);
        send(p.box, "6");
        EXPECT_EQ(printed(), (std::vector<std::string>{"3", "4", "5", "6"})) << k.name;
        EXPECT_EQ(value_text(p.x), "6") << k.name;
        // Two observed stores give twice the expected list: six entries for the instance or its
        // box, two for the attribute. The modulo below starts the list again for the second store,
        // so entry 3 of six is compared with expectation 0.
        ASSERT_EQ(log.size(), 2 * k.heard.size()) << k.name;
        for (size_t i = 0; i < log.size(); ++i) {
            const Expected &e = k.heard[i % k.heard.size()];
            const Notice &n = log[i];
            EXPECT_EQ(n.msg, e.msg) << k.name << ", notification " << i;
            EXPECT_EQ(n.sender, object_of(e.sender)) << k.name << ", notification " << i;
            EXPECT_EQ(n.data, object_of(e.data)) << k.name << ", notification " << i;
            EXPECT_EQ(n.frame_kind, 15) << k.name << ", notification " << i;
            EXPECT_EQ(n.frame_subtype, 1) << k.name << ", notification " << i;
            EXPECT_EQ(n.frame_object, p.x) << k.name << ", notification " << i;
        }
        object_free(observer);
        free_probe(p);
    }
}

TEST_F(ValueTest, StoreIntoAMissingAttributeLeavesNoMarker) {
    Probe p = ready();
    // The self-value attribute gone, as when the host could not make it.
    object_deleteattr(p.x, p.x->name);
    // The field is cleared by hand so that the instance does not go on using a pointer to the
    // attribute just deleted.
    p.x->self_attr = nullptr;
    // Having nowhere to store is not reported as an error. The store must still undo what it set
    // up, so neither an event marker nor the busy flag may remain, and nothing is output.
    EXPECT_EQ(setvalueof(p.x, "5"), ORN_ERR_NONE);
    EXPECT_EQ(eventcontext_get(), nullptr);
    EXPECT_EQ(p.x->busy, 0);
    EXPECT_TRUE(printed().empty());
    EXPECT_EQ(value_text(p.x), "");
    EXPECT_EQ(attr_text(p.x, "size"), "0");
}

// "getvalueof" of an instance whose self-value attribute is missing answers
// with no error and leaves what the caller handed in as it was.
TEST_F(ValueTest, ReadingAMissingAttributeLeavesTheCallersAtoms) {
    Probe p = ready();
    object_deleteattr(p.x, p.x->name);
    p.x->self_attr = nullptr;
    // Only the address of this array is compared; its atoms are never set or read. In the second
    // row the count stays 2, so a caller cannot tell from the count that nothing was written.
    orn_atom buffer[2];
    struct Case {
        const char *name;
        long count;
        orn_atom *atoms;
    } cases[] = {
        {"nothing handed in", 0, nullptr},
        {"an array handed in", 2, buffer},
    };
    for (const Case &k : cases) {
        long argc = k.count;
        orn_atom *argv = k.atoms;
        EXPECT_EQ(object_getvalueof(p.x, &argc, &argv), ORN_ERR_NONE) << k.name;
        EXPECT_EQ(argc, k.count) << k.name;
        EXPECT_EQ(argv, k.atoms) << k.name;
    }
}

TEST_F(ValueTest, GuardsRefuseAStore) {
    struct Case {
        const char *name;
        // A pointer to member lets one loop raise either guard flag. It is null for the last row,
        // where the zero atoms of the empty text are themselves the reason for the refusal.
        uint8_t vexil_object::*flag;
        const char *value;
    } cases[] = {
        {"busy", &vexil_object::busy, "5"},
        {"param_busy", &vexil_object::param_busy, "5"},
        {"empty value", nullptr, ""},
    };
    for (const Case &k : cases) {
        Probe p = ready();
        if (k.flag) p.x->*k.flag = 1;
        // A refused store answers with no error and prints nothing, so only the value shows it:
        // still the initial 0, not 5.
        EXPECT_EQ(setvalueof(p.x, k.value), ORN_ERR_NONE) << k.name;
        if (k.flag) p.x->*k.flag = 0;
        EXPECT_EQ(value_text(p.x), "0") << k.name;
        EXPECT_TRUE(printed().empty()) << k.name;
        free_probe(p);
    }
}

TEST_F(ValueTest, BoundToABoxWithoutObject) {
    Probe p = ready();
    void *empty = orn::patcher_newbox(top, "vexil thru"); // refused: the box stays without object
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(jbox_get_object(empty), nullptr);
    p.x->binding.target_box = empty;
    // Unlike a store into a missing attribute, which returns no error, a binding to a box that has
    // no object makes the store fail. Reading fails as well, size falls back to 0 and a bang
    // prints nothing.
    EXPECT_EQ(setvalueof(p.x, "5"), ORN_ERR_GENERIC);
    EXPECT_EQ(value_text(p.x), "<err -1>");
    EXPECT_EQ(attr_text(p.x, "size"), "0");
    send(p.box, "");
    EXPECT_TRUE(printed().empty());
    p.x->binding.target_box = nullptr;
}

TEST_F(ValueTest, SizeCountsTheValuesAtoms) {
    struct Case {
        // The selector of a message counts as an atom too, so "foo 1 2" has size 3.
        const char *value, *size;
    } cases[] = {{"foo 1 2", "3"}, {"5", "1"}, {"a b c d e", "5"}};
    Probe p = ready();
    for (const Case &k : cases) {
        setvalueof(p.x, k.value);
        EXPECT_EQ(attr_text(p.x, "size"), k.size) << k.value;
    }
}

TEST_F(ValueTest, GetvalueofWithoutAddressesReadsNothing) {
    Probe p = ready();
    long argc = 0;
    // The second argument, where the address of the atom array belongs, is null. The method is
    // called directly, so it has to cope with this itself, and it must leave argc alone.
    void *args[2] = {&argc, nullptr};
    EXPECT_EQ(object_method_imp(p.x, cs->s_getvalueof, 2, args), nullptr);
    EXPECT_EQ(argc, 0);
}

TEST_F(ValueTest, ADictionaryIsPublishedUnderOneNameForTheLifeOfTheInstance) {
    Probe p = ready(" @thru 0");
    orn_dictionary *first = dictionary_with("1");
    orn_atom a;
    atom_setobj(&a, first);
    object_setvalueof(p.x, 1, &a);
    send(p.box, "");
    ASSERT_EQ(printed().size(), 1u);
    ASSERT_NE(p.x->shared_data_name, nullptr);
    // The name is kept from the first output, because receivers may hold on to it. The second
    // dictionary has to appear under this same name instead of a new one.
    orn_symbol *name = p.x->shared_data_name;
    EXPECT_EQ(printed()[0], std::string("dictionary ") + name->s_name);

    orn_dictionary *second = dictionary_with("2");
    atom_setobj(&a, second);
    object_setvalueof(p.x, 1, &a);
    send(p.box, "");
    EXPECT_EQ(printed().back(), std::string("dictionary ") + name->s_name);
    EXPECT_EQ(p.x->shared_data_name, name);
    // This lookup takes a reference, which is released before the instance is freed. Otherwise the
    // test's own reference could keep the dictionary registered and spoil the last check.
    orn_dictionary *published = dictobj_findregistered_retain(name);
    ASSERT_NE(published, nullptr);
    EXPECT_NE(published, second);
    EXPECT_EQ(entry_a(published), "2");
    dictobj_release(published);
    object_free(first);
    object_free(second);

    // Freeing the instance releases what it published.
    orn::box_free(p.box);
    EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
}

TEST_F(ValueTest, AtomArraysAndStringsArePublishedWithTheirSelectors) {
    struct Case {
        const char *name;
        void *(*make)();
        // The selector printed before the published name, which is not always the name of the
        // kind: an atom array goes out as "array".
        const char *selector;
    } cases[] = {
        {"atom array", [] { return static_cast<void *>(atomarray_new(0, nullptr)); }, "array"},
        {"string", [] { return static_cast<void *>(string_new("text")); }, "string"},
    };
    for (const Case &k : cases) {
        Probe p = ready(" @thru 0");
        void *object = k.make();
        orn_atom a;
        atom_setobj(&a, object);
        object_setvalueof(p.x, 1, &a);
        send(p.box, "");
        ASSERT_NE(p.x->shared_data_name, nullptr) << k.name;
        EXPECT_EQ(printed(),
                  std::vector<std::string>{std::string(k.selector) + " " + p.x->shared_data_name->s_name})
            << k.name;
        object_free(object);
        free_probe(p);
    }
}

TEST_F(ValueTest, ADictionaryFollowedByMoreAtomsIsAPlainList) {
    Probe p = ready(" @thru 0");
    orn_dictionary *d = dictionary_with("1");
    orn_atom a[2];
    atom_setobj(&a[0], d);
    atom_setlong(&a[1], 5);
    object_setvalueof(p.x, 2, a);
    send(p.box, "");
    ASSERT_EQ(printed().size(), 1u);
    // Only a dictionary standing alone is published. With the 5 after it the value has two atoms,
    // goes out as one plain line, and no name is ever made for the instance.
    EXPECT_EQ(p.x->shared_data_name, nullptr);
    object_free(d);
}

TEST_F(ValueTest, ValuesLongerThanAShortCountGoOutWhole) {
    struct Case {
        const char *name;
        bool message;
        // 40000 is above 32767, the largest signed 16-bit number; cut to 16 bits it would become
        // -25536. The last row sits exactly on the limit, where a short count still suffices.
        long count;
    } cases[] = {{"list", false, 40000}, {"message", true, 40000}, {"list at the limit", false, 32767}};
    for (const Case &k : cases) {
        Probe p = ready(" @thru 0");
        std::vector<orn_atom> value(size_t(k.count));
        for (long i = 0; i < k.count; ++i)
            atom_setlong(&value[size_t(i)], i);
        // Replaces the first atom instead of adding one, so the message also has 40000 atoms with
        // its selector included.
        if (k.message) atom_setsym(&value[0], gensym("big"));
        object_setvalueof(p.x, k.count, value.data());
        send(p.box, "");
        ASSERT_EQ(printed().size(), 1u) << k.name;
        std::string line = printed()[0];
        // Atoms are separated by single spaces, so the spaces plus one give the atom count. The
        // last atom must be the count less one, 39999 for 40000, which shows that the end of the
        // value arrived and not just the right number of atoms.
        EXPECT_EQ(std::count(line.begin(), line.end(), ' ') + 1, k.count) << k.name;
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(k.count - 1)) << k.name;
        free_probe(p);
    }
}

TEST_F(ValueTest, OutputIsTheWholeValueAtEveryLength) {
    // Lengths around the sixteen atoms that an output reads without
    // allocating, each after a longer value and after a shorter one.
    const long lengths[] = {1, 3, 15, 16, 17, 40, 2, 16, 15};
    struct Case {
        const char *name;
        const char *args;
        bool bound;
    } cases[] = {{"unbound", " @thru 1", false},
                 {"bound by value to a vexil", " other @thru 1", true},
                 {"bound to the value attribute of a vexil", " other@other @thru 1", true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        void *other = orn::patcher_newbox(top, "vexil other");
        ASSERT_NE(other, nullptr);
        // The target is made and its queued work run before the instance that names it, so that
        // the binding finds it ready.
        run_queues();
        Probe p = ready(k.args);
        EXPECT_EQ(p.x->binding.target_box != nullptr, k.bound);
        for (long n : lengths) {
            std::string list;
            for (long i = 0; i < n; ++i)
                list += (i ? " " : "") + std::to_string(100 + i);
            orn::print_log_clear();
            send(p.box, list);
            EXPECT_EQ(printed(), std::vector<std::string>{list}) << n << " atoms";
        }
        // The bound instance goes before its target, so it is never left bound to a freed box.
        // Freeing the target also keeps the name "other" unique in the next round.
        free_probe(p);
        object_free(other);
    }
}

// Accessors put in place of the self-value attribute's own by the test below.
orn_err fixed_get(void *, void *, long *argc, orn_atom **argv) {
    // A getter may be handed an array to fill or nothing at all. It allocates only in the second
    // case, and the caller then owns the new array.
    if (*argc <= 0 || !*argv) {
        *argv = static_cast<orn_atom *>(sysmem_newptr(long(sizeof(orn_atom))));
        if (!*argv) return ORN_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setlong(*argv, 99);
    return ORN_ERR_NONE;
}
using DefaultSet = orn_err (*)(void *x, void *attr, long argc, orn_atom *argv);
orn_err doubling_set(void *x, void *attr, long argc, orn_atom *argv) {
    // Stores through the attribute's default routine. Setting the value by name would call this
    // replacement again without end.
    auto store = reinterpret_cast<DefaultSet>(object_method_imp(attr, gensym("set_default"), 0, nullptr));
    if (argc <= 0 || !store) return ORN_ERR_GENERIC;
    orn_atom twice;
    atom_setlong(&twice, 2 * atom_getlong(argv));
    return store(x, attr, 1, &twice);
}
// A "get" method of the attribute class: 77 for the attribute named here,
// the value itself for every other one.
void *class_get_attr = nullptr;
// It serves every attribute of the class once installed, so it must answer properly for those the
// test does not care about. For these it fetches the real value by the attribute's name, which
// does not pass through this method.
void *class_get(void *attr, void *x, void *argc, void *argv) {
    auto *count = static_cast<long *>(argc);
    auto **atoms = static_cast<orn_atom **>(argv);
    long n = 0;
    orn_atom *value = nullptr;
    orn_atom seventy_seven;
    atom_setlong(&seventy_seven, 77);
    if (attr == class_get_attr) {
        n = 1;
        value = &seventy_seven;
    } else {
        object_attr_getvalueof(
            x, static_cast<orn_symbol *>(object_method_imp(attr, gensym("getname"), 0, nullptr)), &n, &value);
    }
    // With no array handed in, room for at least one atom is allocated even when the value is
    // empty. With an array handed in, the count is cut to what fits.
    if (*count <= 0 || !*atoms) {
        *atoms = static_cast<orn_atom *>(sysmem_newptr(long(sizeof(orn_atom)) * (n ? n : 1)));
    } else if (n > *count) {
        n = *count;
    }
    sysmem_copyptr(value, *atoms, n * long(sizeof(orn_atom)));
    *count = n;
    // The value is freed only when it came from object_attr_getvalueof; seventy_seven lives on the
    // stack.
    if (value != &seventy_seven) sysmem_freeptr(value);
    return nullptr;
}

TEST_F(ValueTest, TheOutputAfterAStoreIsTheValueAsReadBack) {
    // The value that goes out is the one the attribute gives when read, not
    // the one sent in: converted to the type, clipped, set and read through
    // whatever routines the attribute has by then.
    struct Case {
        const char *name;
        const char *args;
        void (*prepare)(vexil_object *x);
        const char *sent;
        // Conversion cuts towards zero, so 2.7 gives 2 and -3.9 gives -3. Integers too wide for
        // the type keep their low bits: 4294967297 is 2 to the power 32 plus 1 and becomes 1 as
        // int32, and 300 becomes 44 as char, being 256 too large.
        const char *out;
        const char *value; // read by name afterwards, which the class's "get" does not answer
    } cases[] = {
        {"a float into long", " @type long", nullptr, "2.7", "2", "2"},
        {"a float into int32", " @type int32", nullptr, "-3.9", "-3", "-3"},
        {"an integer into int32", " @type int32", nullptr, "4294967297", "1", "1"},
        {"an integer into char", " @type char", nullptr, "300", "44", "44"},
        {"a list into long", " @type long", nullptr, "1.5 -2.5", "1 -2", "1 -2"},
        {"an integer into float64", " @type float64", nullptr, "3", "3.0", "3"},
        {"clipped above", "", [](vexil_object *x) { attr_addfilter_clip(x->self_attr, 0, 10, 1, 1); }, "15",
         "10", "10"},
        {"clipped below, a float", "",
         [](vexil_object *x) { attr_addfilter_clip(x->self_attr, 0.5, 10, 1, 1); }, "-2.", "0.5", "0.5"},
        {"the getter replaced", "",
         [](vexil_object *x) {
             void *args[2] = {gensym("get"), reinterpret_cast<void *>(orn_method_cast(&fixed_get))};
             object_method_imp(x->self_attr, gensym("setmethod"), 2, args);
         },
         "5", "99", "99"},
        {"the setter replaced", "",
         [](vexil_object *x) {
             void *args[2] = {gensym("set"), reinterpret_cast<void *>(orn_method_cast(&doubling_set))};
             object_method_imp(x->self_attr, gensym("setmethod"), 2, args);
         },
         "5", "10", "10"},
        {"the class's get replaced", "",
         [](vexil_object *x) {
             // The attribute is recorded before the method is installed, so the first call already
             // recognises it. The change affects the whole attribute class and is not undone, so a
             // row added after this one would run with it too.
             class_get_attr = x->self_attr;
             orn_class *c = static_cast<orn_object *>(x->self_attr)->o_class;
             class_addmethod(c, orn_method_cast(&class_get), "get", ORN_ARG_CODE, 0);
         },
         "5", "77", "5"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Probe p = ready(std::string(" @thru 1") + k.args);
        if (k.prepare) k.prepare(p.x);
        for (int round = 0; round < 2; ++round) { // the first store after the change, and a later one
            orn::print_log_clear();
            send(p.box, k.sent);
            EXPECT_EQ(printed(), std::vector<std::string>{k.out}) << "round " << round;
            // The bang has to print the same as the store did, so output after a store and output
            // on request must read the value in the same way.
            send(p.box, "");
            EXPECT_EQ(printed(), (std::vector<std::string>{k.out, k.out})) << "bang, round " << round;
        }
        EXPECT_EQ(value_text(p.x), k.value);
        free_probe(p);
    }
}

TEST_F(ValueTest, AppendToDictionaryWritesTheSavedValue) {
    struct Case {
        const char *name;
        const char *initial;
        const char *value;
        const char *saved; // "<absent>": no "restore" key
    } cases[] = {
        {"list", "", "1 2 3", "1 2 3"},
        {"message", "", "foo 1", "foo 1"},
        {"with an initial value", "9", "1 2 3", "<absent>"},
    };
    for (const Case &k : cases) {
        Probe p = ready();
        // An initial value takes the place of the saved one. Once it is set, the "restore" key
        // must be absent altogether, even though the instance holds 1 2 3.
        set_attr(p.x, "initial", k.initial);
        setvalueof(p.x, k.value);
        orn_dictionary *d = dictionary_new();
        void *args[1] = {d};
        object_method_imp(p.x, gensym("appendtodictionary"), 1, args);
        if (std::string(k.saved) == "<absent>") {
            EXPECT_EQ(dictionary_hasentry(d, gensym("restore")), 0) << k.name;
        } else {
            long argc = 0;
            orn_atom *argv = nullptr;
            dictionary_copyatoms(d, gensym("restore"), &argc, &argv);
            EXPECT_EQ(text_of(argc, argv), k.saved) << k.name;
            sysmem_freeptr(argv);
        }
        object_free(d);
        free_probe(p);
    }
}

TEST_F(ValueTest, AppendToDictionarySavesAClonedDictionary) {
    Probe p = ready();
    orn_dictionary *value = dictionary_with("7");
    orn_atom a;
    atom_setobj(&a, value);
    object_setvalueof(p.x, 1, &a);
    // Keeps the pointer to the instance's own clone. Three separate dictionaries are then told
    // apart: the caller's, the one held as the value and the one written for saving.
    std::vector<orn_atom> held = value_atoms(p.x);
    ASSERT_EQ(held.size(), 1u);

    orn_dictionary *d = dictionary_new();
    void *args[1] = {d};
    object_method_imp(p.x, gensym("appendtodictionary"), 1, args);
    long argc = 0;
    orn_atom *argv = nullptr;
    dictionary_copyatoms(d, gensym("restore"), &argc, &argv);
    ASSERT_EQ(argc, 1);
    ASSERT_TRUE(atomisdictionary(argv));
    auto *saved = static_cast<orn_dictionary *>(atom_getobj(argv));
    EXPECT_NE(saved, atom_getobj(held.data()));
    EXPECT_NE(saved, value);
    EXPECT_EQ(entry_a(saved), "7");
    // Frees the atom array only. The dictionary it points to belongs to d and goes with it on the
    // next line, so saved must not be used after that.
    sysmem_freeptr(argv);
    object_free(d);
    EXPECT_TRUE(orn::object_is_live(atom_getobj(held.data()))); // the value keeps its own
    object_free(value);
}

} // namespace
} // namespace vexil_test
