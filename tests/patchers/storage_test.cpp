// The storage class with real instances: presets stored and recalled,
// interpolation by each client's default_interp, default_priority and
// default_active, clientlist and refresh, presets saved with the patch, the
// feedback check, and clients that go away.
#include "storage_fixture.h"

#include <array>
#include <cmath>
#include <functional>

namespace vexil_test {
namespace {

// Clients of every kind, two presets: each recall gives back what was stored.
TEST_F(StorageTest, StoreAndRecallGiveBackEachClientsValue) {
    make_clients();
    make(top, "number", "num");
    make(top, "vexil bound @bindto num");
    const std::vector<Pair> cases = {
        {"a", "foo 1 2", "7"},      {"num", "3", "4.5"}, // through the bound instance
        {"fx:gain", "0.25", "bar"}, {"poly.0:level", "1", "2"}, {"poly.1:level", "10", "20"},
    };
    store_pairs(cases, 1, 2);
    for (int preset : {1, 2, 1})
        expect_recalled(cases, preset, preset == 1);
    EXPECT_EQ(value_of("bound"), "3");
    EXPECT_TRUE(errors().empty());
}

// A preset keeps its own copy of an object value.
TEST_F(StorageTest, APresetKeepsACopyOfADictionary) {
    void *box = make(top, "vexil dict");
    orn_dictionary *d = dictionary_new();
    orn_atom one = atoms("1")[0];
    dictionary_appendatoms(d, gensym("k"), 1, &one);
    orn_atom a{};
    atom_setobj(&a, d);
    object_setvalueof(jbox_get_object(box), 1, &a);
    object_free(d);
    msg("store 1");
    set_value("dict", "5");
    msg("recall 1");
    std::vector<orn_atom> v = value_atoms(jbox_get_object(box));
    ASSERT_EQ(v.size(), 1u);
    ASSERT_TRUE(atomisdictionary(&v[0]));
    EXPECT_EQ(dictionary_hasentry(static_cast<orn_dictionary *>(atom_getobj(&v[0])), gensym("k")), 1);
}

// Preset 1 holds A, preset 2 holds B; "recall 1 2 F" by the client's default_interp.
TEST_F(StorageTest, InterpolationFollowsEachCurve) {
    void *box = make(top, "vexil v");
    void *x = jbox_get_object(box);
    orn_atom curve[] = {atoms("0")[0], atoms("1")[0], atoms("1")[0]};
    orn_symbol *curve_name = gensym("storage_curve");
    arrayobj_register(atomarray_new(3, curve), &curve_name);
    const double e = std::exp(1.0);

    struct Case {
        const char *name, *interp, *a, *b;
        double f;
        const char *exact; // the value as text, or none to compare with number
        double number;
    };
    const Case cases[] = {
        {"linear", "linear", "0.", "10.", 0.25, nullptr, 2.5},
        {"linear, fraction above 1 is clipped", "linear", "0.", "10.", 2, nullptr, 10},
        {"linear, fraction below 0 is clipped", "linear", "0.", "10.", -1, nullptr, 0},
        {"linear integers round to the nearest", "linear", "1", "4", 0.5, "3", 0},
        {"linear integer and float give a float", "linear", "1", "4.", 0.5, nullptr, 2.5},
        {"linear lists atom by atom", "linear", "0 10", "10 20.", 0.5, "5 15", 0},
        {"off keeps the first until the end", "off", "0.", "10.", 0.99, nullptr, 0},
        {"off at the end", "off", "0.", "10.", 1, nullptr, 10},
        {"thresh below its default 0.5", "thresh", "0.", "10.", 0.49, nullptr, 0},
        {"thresh at its default 0.5", "thresh", "0.", "10.", 0.5, nullptr, 10},
        {"thresh 0.2 at 0.2", "thresh 0.2", "0.", "10.", 0.2, nullptr, 10},
        {"thresh 0.2 below it", "thresh 0.2", "0.", "10.", 0.19, nullptr, 0},
        {"ithresh 0.25 counts from the end: 0.74", "ithresh 0.25", "0.", "10.", 0.74, nullptr, 0},
        {"ithresh 0.25 counts from the end: 0.75", "ithresh 0.25", "0.", "10.", 0.75, nullptr, 10},
        {"pow, default exponent 2", "pow", "0.", "10.", 0.5, nullptr, 2.5},
        {"pow 3", "pow 3", "0.", "10.", 0.5, nullptr, 1.25},
        {"pow with a non-positive exponent takes 2", "pow -1", "0.", "10.", 0.5, nullptr, 2.5},
        {"exp 1", "exp 1", "0.", "10.", 0.5, nullptr, 10 * (std::sqrt(e) - 1) / (e - 1)},
        {"exp 0 is linear", "exp 0", "0.", "10.", 0.3, nullptr, 3},
        {"exp, default 2", "exp", "0.", "10.", 0.5, nullptr, 10 * (e - 1) / (e * e - 1)},
        {"table without a table is linear", "table", "0.", "10.", 0.3, nullptr, 3},
        {"table of an unknown name is linear", "table nosuch", "0.", "10.", 0.3, nullptr, 3},
        {"table 0 1 1 at 0.25", "table storage_curve", "0.", "10.", 0.25, nullptr, 5},
        {"table 0 1 1 at 0.75", "table storage_curve", "0.", "10.", 0.75, nullptr, 10},
        {"symbols switch at half way", "linear", "a", "b", 0.49, "a", 0},
        {"symbols switch at half way, reached", "linear", "a", "b", 0.5, "b", 0},
        {"lists of other lengths switch", "linear", "1 2", "5", 0.6, "5", 0},
        {"symbols under off switch at the end", "off", "a", "b", 0.9, "a", 0},
        {"symbols under thresh 0.1 switch there", "thresh 0.1", "a", "b", 0.1, "b", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(set_attr(x, "default_interp", c.interp), ORN_ERR_NONE);
        set_value("v", c.a);
        msg("store 1");
        set_value("v", c.b);
        msg("store 2");
        set_value("v", "-99");
        std::vector<orn_atom> f(1);
        atom_setfloat(&f[0], c.f);
        msg("recall 1 2 " + text_of(1, f.data()));
        if (c.exact) {
            EXPECT_EQ(value_of("v"), c.exact);
        } else {
            std::vector<orn_atom> v = value_atoms(x);
            ASSERT_EQ(v.size(), 1u);
            EXPECT_EQ(v[0].a_type, ORN_ATOM_FLOAT);
            EXPECT_NEAR(atom_getfloat(&v[0]), c.number, 1e-9);
        }
    }
    EXPECT_TRUE(errors().empty());
}

// A client that only one of the two presets holds is left as it is.
TEST_F(StorageTest, InterpolationLeavesAClientMissingFromAPreset) {
    make(top, "vexil a");
    set_value("a", "1");
    msg("store 1");
    make(top, "vexil b");
    set_value("a", "3");
    set_value("b", "8");
    msg("store 2");
    set_value("b", "0");
    msg("recall 1 2 0.5");
    EXPECT_EQ(value_of("a"), "2");
    EXPECT_EQ(value_of("b"), "0");
}

// Clients are written lowest default_priority first, equal ones in announcement order.
TEST_F(StorageTest, RecallFollowsPriority) {
    struct Case {
        const char *name;
        int priorities[3]; // of a, b, c (announced in that order)
        const char *order;
    };
    const Case cases[] = {
        {"all equal: announcement order", {0, 0, 0}, "a b c"},
        {"lowest first", {3, -2, 1}, "b c a"},
        {"ties keep announcement order", {5, 1, 5}, "b a c"},
    };
    const char *names[] = {"a", "b", "c"};
    std::vector<Probe> probes;
    for (const char *n : names)
        probes.push_back(make_probe(top, std::string("vexil ") + n, n));
    run_queues();
    msg("store 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i)
            object_attr_setlong(probes[size_t(i)].x, gensym("default_priority"), c.priorities[i]);
        EXPECT_EQ(written_order("recall 1"), c.order);
    }
}

// A recall keeps where each client's hints lie from one recall to the next;
// whatever changes what the attribute look-up finds is followed.
vexil_object *g_inactive_one = nullptr;
orn_err active_but_one(void *x, void *, long *argc, orn_atom **argv) {
    if (*argc < 1 || !*argv) *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
    atom_setlong(*argv, x == g_inactive_one ? 0 : 1);
    *argc = 1;
    return ORN_ERR_NONE;
}

TEST_F(StorageTest, RecallsFollowWhatTheHintsLookUpFinds) {
    const char *names[] = {"a", "b", "c"};
    std::vector<Probe> probes;
    for (const char *n : names)
        probes.push_back(make_probe(top, std::string("vexil ") + n, n));
    run_queues();
    vexil_object *a = probes[0].x;
    orn_symbol *priority = gensym("default_priority"), *active = gensym("default_active");
    msg("store 1");
    msg("recall 1"); // what it found is kept from here on
    struct Case {
        const char *name;
        std::function<void()> change;
        const char *order;
    };
    const Case cases[] = {
        {"the field written", [&] { object_attr_setlong(a, priority, 5); }, "b c a"},
        {"the field written behind the host's back", [&] { a->default_priority = -1; }, "a b c"},
        {"a dynamic attribute in front of the class's",
         [&] {
             a->default_priority = 5;
             ASSERT_EQ(object_addattr(a, attribute_new("default_priority", common_symbols_gettable()->s_long,
                                                       0, nullptr, nullptr)),
                       ORN_ERR_NONE);
             object_attr_setlong(a, priority, -3);
         },
         "a b c"},
        {"the dynamic attribute removed", [&] { object_deleteattr(a, priority); }, "b c a"},
        {"a getter of its own for the class's attribute",
         [&] {
             g_inactive_one = probes[1].x;
             void *args[2] = {common_symbols_gettable()->s_get,
                              reinterpret_cast<void *>(orn_method_cast(&active_but_one))};
             object_method_imp(object_attr_get(a, active), gensym("setmethod"), 2, args);
         },
         "c a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(written_order("recall 1"), c.order);
    }
    g_inactive_one = nullptr;
}

// A client's hint read by a getter of its own that frees the storage
// object: the recall stops there and writes nothing.
void *g_box_to_free = nullptr;
orn_err active_freeing_a_box(void *, void *, long *argc, orn_atom **argv) {
    if (void *box = g_box_to_free) {
        g_box_to_free = nullptr;
        orn::box_free(box);
    }
    if (*argc < 1 || !*argv) *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
    atom_setlong(*argv, 1);
    *argc = 1;
    return ORN_ERR_NONE;
}

TEST_F(StorageTest, AGetterThatFreesTheStorageObjectEndsTheRecall) {
    make(top, "vexil a");
    make(top, "vexil b");
    set_value("a", "1");
    set_value("b", "2");
    msg("store 1");
    set_value("a", "5");
    set_value("b", "6");
    void *args[2] = {common_symbols_gettable()->s_get,
                     reinterpret_cast<void *>(orn_method_cast(&active_freeing_a_box))};
    object_method_imp(object_attr_get(jbox_get_object(find("a")), gensym("default_active")),
                      gensym("setmethod"), 2, args);
    g_box_to_free = storage;
    msg("recall 1");
    storage = nullptr;
    EXPECT_EQ(g_box_to_free, nullptr) << "the getter ran";
    EXPECT_EQ(value_of("a"), "5");
    EXPECT_EQ(value_of("b"), "6");
}

// default_active 0 keeps a client out of a recall (plain or interpolated), not out of a store.
TEST_F(StorageTest, InactiveClientsAreLeftOutOfARecall) {
    void *x = jbox_get_object(make(top, "vexil a"));
    struct Case {
        const char *name;
        int active_at_store, active_at_recall;
        const char *recall;
        const char *after;
    };
    const Case cases[] = {
        {"active", 1, 1, "recall 1", "1"},
        {"inactive at recall", 1, 0, "recall 1", "5"},
        {"inactive at store, active at recall", 0, 1, "recall 1", "1"},
        {"inactive in an interpolated recall", 1, 0, "recall 1 1 0.5", "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_value("a", "1");
        object_attr_setlong(x, gensym("default_active"), c.active_at_store);
        msg("store 1");
        set_value("a", "5");
        object_attr_setlong(x, gensym("default_active"), c.active_at_recall);
        msg(c.recall);
        EXPECT_EQ(value_of("a"), c.after);
    }
}

// clientlist: one line per client, its path from the storage object's patcher down.
TEST_F(StorageTest, ClientlistNamesEachClientByItsPath) {
    make(top, "vexil master");
    void *sub = orn::box_subpatcher(make(top, "patcher fx", "fx"));
    void *inner_storage = make(sub, "vexilstorage");
    make(sub, "vexil gain");
    void *poly = make(top, "voices 2", "poly");
    orn::voices_newbox(poly, "vexil level");
    run_queues();

    orn::console_clear();
    msg("clientlist");
    EXPECT_EQ(posted(), (std::vector<std::string>{"master", "fx::gain", "poly::level", "poly.1::level"}));

    orn::console_clear();
    send(inner_storage, "clientlist");
    std::vector<std::string> inner;
    for (const auto &l : orn::console_lines())
        if (l.object == jbox_get_object(inner_storage)) inner.push_back(l.text);
    EXPECT_EQ(inner, (std::vector<std::string>{"gain"}));
}

// A client that announces itself again keeps one entry, and its values
// follow it when its box or a patcher above it is renamed. A renamed
// patcher is also saved under its new name (an instance named in its box
// text takes that name again when the patch is opened, so its own rename
// does not last).
TEST_F(StorageTest, ClientsFollowRenames) {
    struct Case {
        const char *name, *rename, *to, *value_path, *listed;
        bool lasts;
    };
    const Case cases[] = {
        {"its own box", "fx:gain", "volume", "fx:volume", "fx::volume", false},
        {"the box holding its patcher", "fx", "amp", "amp:gain", "amp::gain", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *sub = orn::box_subpatcher(make(top, "patcher fx", "fx"));
        void *box = make(sub, "vexil gain");
        set_value("fx:gain", "4");
        msg("store 1");
        object_method_imp(vexil_of(box), gensym("bubble_now"), 1, std::vector<void *>{nullptr}.data());
        ASSERT_EQ(orn::box_rename(find(c.rename), gensym(c.to)), ORN_ERR_NONE);
        run_queues();
        orn::console_clear();
        msg("clientlist");
        EXPECT_EQ(posted(), (std::vector<std::string>{c.listed}));
        set_value(c.value_path, "9");
        msg("recall 1");
        EXPECT_EQ(value_of(c.value_path), "4");

        if (c.lasts) {
            set_value(c.value_path, "9");
            reopen();
            msg("recall 1");
            EXPECT_EQ(value_of(c.value_path), "4") << "the preset was saved under the new path";
        }
        orn::box_free(find(c.value_path[0] == 'f' ? "fx" : "amp"));
        run_queues();
    }
}

// An invisible client is left out until it becomes visible again.
TEST_F(StorageTest, InvisibleClientsAreLeftOut) {
    void *x = jbox_get_object(make(top, "vexil a"));
    make(top, "vexil b");
    set_value("a", "1");
    set_value("b", "2");
    msg("store 1");
    object_attr_setlong(x, gensym("invisible"), 1);
    set_value("a", "5");
    orn::console_clear();
    msg("clientlist");
    EXPECT_EQ(posted(), (std::vector<std::string>{"b"}));
    msg("recall 1");
    EXPECT_EQ(value_of("a"), "5");
    object_attr_setlong(x, gensym("invisible"), 0);
    run_queues();
    orn::console_clear();
    msg("clientlist");
    EXPECT_EQ(posted(), (std::vector<std::string>{"a", "b"}));
    msg("recall 1");
    EXPECT_EQ(value_of("a"), "1");
}

// A storage object made after its clients knows them after "refresh".
TEST_F(StorageTest, RefreshAsksTheInstancesBelowToAnnounce) {
    void *t = orn::patcher_new();
    make(t, "vexil a");
    void *sub = orn::box_subpatcher(make(t, "patcher fx", "fx"));
    make(sub, "vexil b");
    void *late = make(t, "vexilstorage");
    orn::console_clear();
    send(late, "clientlist");
    EXPECT_TRUE(orn::console_lines().empty());
    send(late, "refresh");
    send(late, "clientlist");
    std::vector<std::string> lines;
    for (const auto &l : orn::console_lines())
        if (l.object == jbox_get_object(late)) lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "fx::b"}));
    orn::patcher_free(t);
}

// Every announcement is recorded for tools; a session that goes on
// announcing keeps a bounded record, the latest announcement last.
TEST_F(StorageTest, TheRecordOfAnnouncementsStaysBounded) {
    make(top, "vexil a");
    void *a = jbox_get_object(find("a"));
    ASSERT_NE(a, nullptr);
    orn::storage_log_clear();
    orn_symbol *bubble = gensym("bubble_now");
    for (long i = 0; i < 65537; ++i)
        object_method_imp(a, bubble, 1, std::array<void *, 1>{nullptr}.data());
    size_t kept = orn::storage_log().size();
    EXPECT_GE(kept, 32768u);
    EXPECT_LE(kept, 65536u);
    EXPECT_EQ(orn::storage_log().back().names.at(0), gensym("a"));
}

TEST_F(StorageTest, BadMessagesAreReported) {
    make(top, "vexil a");
    msg("store 1");
    struct Case {
        const char *message, *error;
    };
    const Case cases[] = {
        {"store", "store: expects a preset number"},
        {"store x", "store: expects a preset number"},
        {"recall", "recall: expects a preset number, or two preset numbers and a fraction"},
        {"recall 1 2", "recall: expects a preset number, or two preset numbers and a fraction"},
        {"recall x", "no preset named x"},
        {"recall 1 2 x", "recall: expects a fraction from 0 to 1"},
        {"recall 7", "no preset 7"},
        {"recall 1 7 0.5", "no preset 7"},
    };
    for (const Case &c : cases) {
        orn::console_clear();
        msg(c.message);
        EXPECT_EQ(errors(), (std::vector<std::string>{c.error})) << c.message;
    }
}

// Presets are saved in the box's data and restored when the patch is opened.
TEST_F(StorageTest, PresetsAreSavedWithThePatch) {
    make_clients();
    const std::vector<Pair> cases = {
        {"a", "foo \"two words\" 1", "2"},
        {"fx:gain", "0.5", "0.75"},
        {"poly.0:level", "1", "3"},
        {"poly.1:level", "2", "4"},
    };
    store_pairs(cases, 1, -3);
    EXPECT_EQ(jpatcher_get_dirty(top), 1) << "a store changes what the patch saves";

    std::string saved = reopen();
    ASSERT_NE(storage, nullptr);
    EXPECT_NE(saved.find("\"presets\""), std::string::npos);
    expect_recalled(cases, 1, true);
    expect_recalled(cases, -3, false);
    EXPECT_EQ(orn::patch_save_text(top), saved) << "saved, opened and saved again: the same text";
}

// A client bound to the storage object that recalls it (here to its
// attribute "accept"): the module's feedback check refuses the write.
TEST_F(StorageTest, AClientBoundToItsStorageObjectIsRefused) {
    void *box = make(top, "vexil fb @bindto storage@accept");
    vexil_object *x = vexil_of(box);
    ASSERT_NE(x->binding.target_box, nullptr);
    msg("store 1");
    orn::console_clear();
    msg("recall 1");
    bool warned = false;
    for (const auto &l : orn::console_lines())
        warned = warned || (l.kind == orn::ConsoleKind::Warn && l.object == x &&
                            l.text.rfind("feedback routing detected.", 0) == 0);
    EXPECT_TRUE(warned);
    EXPECT_EQ(orn::shown_boxes(), (std::vector<void *>{box, storage}));
    EXPECT_EQ(eventcontext_get(), nullptr);
}

// A write of a recall that makes the storage object recall again (here a
// client cabled to it, whose value is a message to it): the inner recall
// runs to its end inside that write, then the outer one goes on with its
// own values.
TEST_F(StorageTest, ARecallStartedByOneOfItsWritesRunsInsideIt) {
    void *a = make(top, "vexil a");
    make_probe(top, "vexil b", "b");
    run_queues();
    set_value("a", "bang");
    set_value("b", "2");
    msg("store 2");
    set_value("a", "recall 2");
    set_value("b", "1");
    msg("store 1");
    orn::patcher_connect(a, 0, storage, 0);
    orn::print_log_clear();
    msg("recall 1");
    std::vector<std::string> written;
    for (const auto &l : orn::print_log())
        if (l.label == "b") written.push_back(l.text);
    EXPECT_EQ(written, (std::vector<std::string>{"2", "1"}))
        << "preset 2 inside the write of a, then the rest of preset 1";
    EXPECT_EQ(value_of("b"), "1");
    EXPECT_TRUE(errors().empty());
}

// Clients freed between a store and a recall are skipped; the others are recalled.
TEST_F(StorageTest, AFreedClientIsSkipped) {
    struct Case {
        const char *name;
        std::function<void(void *)> free_it;
    };
    const Case cases[] = {
        {"its box freed", [](void *box) { orn::box_free(box); }},
        {"its patcher freed", [](void *box) { orn::box_free(jpatcher_get_box(jbox_get_patcher(box))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *sub = orn::box_subpatcher(make(top, "patcher gone", "gone"));
        void *box = make(sub, "vexil doomed");
        make(top, "vexil kept", "kept");
        set_value("kept", "1");
        msg("store 1");
        set_value("kept", "2");
        c.free_it(box);
        msg("recall 1");
        msg("clientlist");
        EXPECT_EQ(value_of("kept"), "1");
        orn::box_free(find("kept"));
        if (void *g = find("gone")) orn::box_free(g);
        run_queues();
    }
}

// A client made anew under the path of a client that went away takes over
// its entry and its values; the entry is listed once, after the clients that
// stayed.
TEST_F(StorageTest, AClientMadeAnewTakesOverTheValuesOfItsPath) {
    struct Case {
        const char *name;
        const char *path;  // the client's box, for find
        const char *freed; // the box freed and made again: the client's or its patcher's
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"its box", "a", "a", {"fx::gain", "kept", "a"}},
        {"its patcher", "fx:gain", "fx", {"a", "kept", "fx::gain"}},
    };
    auto make_fx = [this] { make(orn::box_subpatcher(make(top, "patcher fx", "fx")), "vexil gain"); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(top, "vexil a");
        make_fx();
        make(top, "vexil kept");
        set_value(c.path, "5");
        set_value("kept", "1");
        msg("store 1");
        orn::box_free(find(c.freed));
        run_queues();
        if (c.freed[0] == 'a')
            make(top, "vexil a");
        else
            make_fx();
        set_value(c.path, "7");
        set_value("kept", "2");
        msg("recall 1");
        EXPECT_EQ(value_of(c.path), "5");
        EXPECT_EQ(value_of("kept"), "1");
        orn::console_clear();
        msg("clientlist");
        EXPECT_EQ(posted(), c.listed);
        for (const char *name : {"a", "fx", "kept"})
            if (void *b = find(name)) orn::box_free(b);
        run_queues();
    }
}

// Clients whose names could be taken for one another: each is kept, listed,
// stored and recalled under a path of its own, before and after the patch is
// saved and opened again, and the patch saves the same after opening.
TEST_F(StorageTest, EachClientKeepsAPathOfItsOwn) {
    struct Case {
        const char *name;
        std::function<void()> build;
        std::vector<std::string> listed; // clientlist, which is also where the values go
        std::vector<std::string> paths;  // the clients' boxes, for find
    };
    auto level_in = [this](const char *text, const char *varname = nullptr) {
        make(orn::box_subpatcher(make(top, text, varname)), "vexil level");
    };
    auto voices_of = [this](const char *text) {
        orn::voices_newbox(make(top, text), "vexil level");
        run_queues();
    };
    const Case cases[] = {
        {"two patcher filter boxes",
         [&] {
             level_in("patcher filter");
             level_in("patcher filter");
         },
         {"filter::level", "filter[1]::level"},
         {"filter:level", "filter[1]:level"}},
        {"a named patcher filter box and an unnamed one",
         [&] {
             level_in("patcher filter", "filter");
             level_in("patcher filter");
         },
         {"filter::level", "filter[1]::level"},
         {"filter:level", "filter[1]:level"}},
        {"two unnamed patcher boxes",
         [&] {
             level_in("patcher");
             level_in("patcher");
         },
         {"Untitled::level", "Untitled[1]::level"},
         {"Untitled:level", "Untitled[1]:level"}},
        {"two voices boxes of one title",
         [&] {
             voices_of("voices 2 voice.pat");
             voices_of("voices 1 voice.pat");
         },
         {"voice::level", "voice.1::level", "voice[1]::level"},
         {"voice.0:level", "voice.1:level", "voice[1].0:level"}},
        {"two vexil a",
         [this] {
             make(top, "vexil a");
             make(top, "vexil a");
         },
         {"a", "a[1]"},
         {"a", "a[1]"}},
        {"vexils made without a name in named boxes",
         [this] {
             make(top, "vexil", "bar");
             make(top, "vexil", "baz");
         },
         {"bar", "baz"},
         {"bar", "baz"}},
        {"a vexil made without a name whose box was renamed",
         [this] {
             orn::box_rename(make(top, "vexil"), gensym("bar"));
             run_queues();
         },
         {"bar"},
         {"bar"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::patcher_free(top);
        top = orn::patcher_new();
        storage = make(top, "vexilstorage", "storage");
        c.build();
        run_queues();
        orn::console_clear();
        msg("clientlist");
        EXPECT_EQ(posted(), c.listed);

        std::vector<Pair> pairs;
        std::vector<std::string> values;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            values.push_back(std::to_string(i + 1));
            values.push_back(std::to_string(10 * (i + 1)));
        }
        for (size_t i = 0; i < c.paths.size(); ++i)
            pairs.push_back({c.paths[i].c_str(), values[2 * i].c_str(), values[2 * i + 1].c_str()});
        store_pairs(pairs, 1, 2);
        expect_recalled(pairs, 1, true);

        std::string saved = reopen();
        ASSERT_NE(storage, nullptr);
        for (int preset : {2, 1})
            expect_recalled(pairs, preset, preset == 1);
        orn::console_clear();
        msg("clientlist");
        EXPECT_EQ(posted(), c.listed) << "after opening the patch again";
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(orn::patch_save_text(top), saved) << "saved, opened and saved again: the same text";
    }
}

} // namespace
} // namespace vexil_test
