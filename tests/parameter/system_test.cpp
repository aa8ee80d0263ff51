// The host's parameter system on a class of the tests: its attributes, the
// senders of their notifications, the hand-back and the settings.
#include "parameter_fixture.h"

namespace vexil_test {
namespace {

// "paramtest.probe": a parameter class holding a value, counting its
// "setvalueof" calls and its typed "int" messages.
struct Probe {
    orn_object ob;
    void *obex;
    // Owned by the probe: allocated in probe_new, deleted in probe_free.
    std::vector<orn_atom> *value;
    // Raised by probe_set only, so it stays 0 while a value is still waiting in the system's
    // queue.
    long sets;
    long ints;
};

// A client that records each notification it receives.
struct Heard {
    void *sender;
    orn_symbol *msg;
    // Null unless the message was an attribute change that came with its attribute object.
    orn_symbol *attr;
};
struct Listener {
    orn_object ob;
    // The class has no constructor method, so whoever allocates a listener must set this before a
    // notification can arrive; listener_free deletes it.
    std::vector<Heard> *heard;
};

// SetUp assigns these class pointers for each test, and the constructors below allocate from them.
orn_class *probe_class = nullptr;
orn_class *plain_class = nullptr;
orn_class *listener_class = nullptr;

// Starts with the value 1, which later checks rely on. The vector is in place before the parameter
// state is set up, so there is a value to read from then on.
void *probe_new(orn_symbol *, long, orn_atom *) {
    auto *x = static_cast<Probe *>(object_alloc(probe_class));
    x->value = new std::vector<orn_atom>(atoms("1"));
    object_parameter_init(x, 0);
    return x;
}
void probe_free(Probe *x) {
    delete x->value;
    object_parameter_free(x);
}
// Hands out a copy that the caller frees with sysmem_freeptr. One atom more than needed is
// allocated, so an empty value still asks for a block of nonzero size; for "1 2" the count is 2
// and the block holds three atoms.
orn_err probe_get(Probe *x, long *argc, orn_atom **argv) {
    *argc = long(x->value->size());
    *argv = static_cast<orn_atom *>(sysmem_newptr(long(sizeof(orn_atom) * (x->value->size() + 1))));
    for (size_t i = 0; i < x->value->size(); ++i)
        (*argv)[i] = (*x->value)[i];
    return 0;
}
// Replaces the value and counts the call without sending a notification, unlike the fixture's
// source_set. The atoms must not lie inside the vector itself, because assign does not allow that.
orn_err probe_set(Probe *x, long argc, orn_atom *argv) {
    x->value->assign(argv, argv + argc);
    ++x->sets;
    return 0;
}
void probe_int(Probe *x, orn_long) { ++x->ints; }

// Gives the object a parameter state although its class never went through class_parameter_init,
// which is the combination the attribute test needs.
void *plain_new(orn_symbol *, long, orn_atom *) {
    void *x = object_alloc(plain_class);
    object_parameter_init(x, 0);
    return x;
}
void plain_free(void *x) { object_parameter_free(x); }

// For an attribute change, data is the attribute object and is asked for its name through
// "getname"; for other messages data is left alone and the recorded name is null.
void *listener_notify(Listener *l, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    orn_symbol *attr = msg == common_symbols_gettable()->s_attr_modified && data
                           ? static_cast<orn_symbol *>(
                                 object_method_imp(data, common_symbols_gettable()->s_getname, 0, nullptr))
                           : nullptr;
    l->heard->push_back({sender, msg, attr});
    return nullptr;
}
void listener_free(Listener *l) { delete l->heard; }

class ParameterSystemTest : public ParameterTest {
  protected:
    // The base SetUp comes first because the registrations below need the running host and its
    // common symbols.
    void SetUp() override {
        ParameterTest::SetUp();
        probe_class = class_new("paramtest.probe", orn_method_cast(&probe_new), orn_method_cast(&probe_free),
                                sizeof(Probe), nullptr, ORN_ARG_GIMME, 0);
        class_addmethod(probe_class, orn_method_cast(&probe_get), "getvalueof", ORN_ARG_CODE, 0);
        class_addmethod(probe_class, orn_method_cast(&probe_set), "setvalueof", ORN_ARG_CODE, 0);
        // Added through the parameter variant of addmethod, so that the dispatch test can show
        // such a method being reached by an ordinary typed call.
        class_parameter_addmethod(probe_class, orn_method_cast(&probe_int), "int", 0x8000, ORN_ARG_LONG, 0);
        class_parameter_init(probe_class);
        class_register(cs->s_box, probe_class);

        plain_class = class_new("paramtest.plain", orn_method_cast(&plain_new), orn_method_cast(&plain_free),
                                sizeof(orn_object), nullptr, ORN_ARG_GIMME, 0);
        class_register(cs->s_box, plain_class);

        listener_class = class_new("paramtest.listener", nullptr, orn_method_cast(&listener_free),
                                   sizeof(Listener), nullptr, 0);
        // The listener class is not registered under a name; the tests allocate straight from its
        // pointer.
        class_addmethod(listener_class, orn_method_cast(&listener_notify), "notify", ORN_ARG_CODE, 0);
    }

    Probe *probe() { return static_cast<Probe *>(jbox_get_object(box("paramtest.probe"))); }

    // The recording vector is created before attaching, since from then on the server may notify
    // the listener. The caller releases the listener with freeobject.
    Listener *listen(void *server) {
        auto *l = static_cast<Listener *>(object_alloc(listener_class));
        l->heard = new std::vector<Heard>;
        object_attach_byptr(l, server);
        return l;
    }
};

TEST_F(ParameterSystemTest, ParameterClassesGetTheAttributes) {
    Probe *x = probe();
    ASSERT_NE(object_attr_get(x, sym("parameter_enable")), nullptr);
    EXPECT_EQ(object_attr_getlong(x, sym("parameter_enable")), 0);
    object_attr_setlong(x, sym("parameter_enable"), 1);
    EXPECT_EQ(object_attr_getlong(x, sym("parameter_enable")), 1);

    void *valueof = object_attr_get(x, sym("valueof"));
    ASSERT_NE(valueof, nullptr);
    EXPECT_NE(object_attr_get(valueof, sym("parameter_initial")), nullptr);
    EXPECT_EQ(object_attr_getlong(valueof, sym("parameter_initial_enable")), 0);

    // "valueof" is the object's value.
    long argc = 0;
    orn_atom *argv = nullptr;
    object_attr_getvalueof(x, sym("valueof"), &argc, &argv);
    EXPECT_EQ(text_of(argc, argv), "1");
    sysmem_freeptr(argv);
    std::vector<orn_atom> three = atoms("3");
    // Writing the attribute ends in probe_set, so the new value shows in the probe's own vector.
    object_attr_setvalueof(x, sym("valueof"), 1, three.data());
    EXPECT_EQ(text_of(long(x->value->size()), x->value->data()), "3");

    // Not a parameter class: a parameter state, but neither attribute.
    void *plain = jbox_get_object(box("paramtest.plain"));
    EXPECT_EQ(object_attr_get(plain, sym("parameter_enable")), nullptr);
    EXPECT_EQ(object_attr_get(plain, sym("valueof")), nullptr);
    // The state exists because plain_new set it up; the two attributes are missing because only
    // class_parameter_init adds them.
    EXPECT_EQ(object_parameter_is_initialized(plain), 1);
}

// The mode read as one integer gives what its getter gives, also for an
// object whose parameter state is gone, and follows a getter put in its place.
orn_err fixed_mode_get(void *, void *, long *argc, orn_atom **argv) {
    // Follows the getter convention: a buffer the caller brought is reused if it has room for one
    // atom, otherwise a new one is allocated and becomes the caller's to free.
    if (*argc < 1 || !*argv) *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
    *argc = 1;
    atom_setlong(*argv, 7);
    return 0;
}

// The cases share one probe and build on each other, so their order matters: the mode reads 0,
// then 5 once set, 0 again when the state is freed, and 7 from the replacement getter, which needs
// no state.
TEST_F(ParameterSystemTest, TheModeReadAsOneIntegerIsWhatItsGetterGives) {
    Probe *x = probe();
    orn_symbol *mode = sym("parameter_enable");
    auto read_by_getter = [&] {
        long argc = 0;
        orn_atom *argv = nullptr;
        object_attr_getvalueof(x, mode, &argc, &argv);
        // An answer without atoms becomes -1, which no case expects, so it cannot pass for a mode
        // of 0.
        orn_long v = argc > 0 ? atom_getlong(argv) : -1;
        sysmem_freeptr(argv);
        return v;
    };
    struct Case {
        const char *name;
        void (*change)(Probe *x, orn_symbol *mode);
        orn_long expected;
    } cases[] = {
        {"at first", [](Probe *, orn_symbol *) {}, 0},
        {"set", [](Probe *x, orn_symbol *mode) { object_attr_setlong(x, mode, 5); }, 5},
        {"parameter state freed", [](Probe *x, orn_symbol *) { object_parameter_free(x); }, 0},
        {"getter replaced",
         [](Probe *x, orn_symbol *mode) {
             // "setmethod" goes to the attribute object itself and takes the accessor's name, here
             // "get", followed by the function as a plain pointer.
             void *args[2] = {common_symbols_gettable()->s_get,
                              reinterpret_cast<void *>(orn_method_cast(&fixed_mode_get))};
             object_method_imp(object_attr_get(x, mode), sym("setmethod"), 2, args);
         },
         7},
    };
    for (const Case &k : cases) {
        k.change(x, mode);
        EXPECT_EQ(object_attr_getlong(x, mode), k.expected) << k.name;
        EXPECT_EQ(read_by_getter(), k.expected) << k.name;
    }
}

TEST_F(ParameterSystemTest, ParameterMethodsDispatchLikeOthers) {
    Probe *x = probe();
    orn_atom a;
    atom_setlong(&a, 4);
    EXPECT_EQ(object_method_typed(x, sym("int"), 1, &a, nullptr), 0);
    EXPECT_EQ(x->ints, 1);
}

TEST_F(ParameterSystemTest, NotificationsComeFromTheInstanceOrFromValueof) {
    Probe *x = probe();
    void *valueof = object_attr_get(x, sym("valueof"));
    struct Case {
        const char *name;
        void *owner; // whose attribute is written
        const char *attr;
        void *sender;
    };
    // The listener is attached to the instance only, yet it must also hear changes to the
    // attributes of "valueof", with that attribute object as their sender.
    const Case cases[] = {
        {"parameter_enable", x, "parameter_enable", x},
        {"parameter_initial", valueof, "parameter_initial", valueof},
        {"parameter_initial_enable", valueof, "parameter_initial_enable", valueof},
    };
    Listener *l = listen(x);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        l->heard->clear();
        std::vector<orn_atom> one = atoms("1");
        object_attr_setvalueof(c.owner, sym(c.attr), 1, one.data());
        // A second notification for the same write would fail here; the assertion also guards the
        // indexing below.
        ASSERT_EQ(l->heard->size(), 1u) << "once";
        EXPECT_EQ((*l->heard)[0].sender, c.sender);
        EXPECT_EQ((*l->heard)[0].msg, cs->s_attr_modified);
        EXPECT_EQ((*l->heard)[0].attr, sym(c.attr));
    }
    // No box owns the listener, so the test frees it.
    freeobject(l);
}

TEST_F(ParameterSystemTest, ValuesComeBackFromTheQueue) {
    Probe *x = probe();
    std::vector<orn_atom> first = atoms("1 2"), second = atoms("foo");
    object_parameter_value_setvalueof(x, long(first.size()), first.data(), 1);
    object_parameter_value_setvalueof(x, long(second.size()), second.data(), 0);
    // Handing a value over only queues it: the probe is not touched until the queue is serviced.
    EXPECT_EQ(x->sets, 0);
    EXPECT_EQ(orn::parameters_pending(), 2);
    ASSERT_EQ(orn::parameter_log().size(), 2u);
    EXPECT_EQ(orn::parameter_log()[1].number, 0);

    orn::service_queues();
    // Two waiting values are not merged. "1 2" is set first and "foo" second, which gives two
    // calls and leaves "foo" as the value.
    EXPECT_EQ(x->sets, 2) << "each value in turn";
    EXPECT_EQ(text_of(long(x->value->size()), x->value->data()), "foo");
    EXPECT_EQ(orn::parameters_pending(), 0);

    // A value waiting for an object that goes away is dropped with it.
    void *b = box("paramtest.probe");
    object_parameter_value_setvalueof(jbox_get_object(b), long(first.size()), first.data(), 1);
    orn::box_free(b);
    // The pending count drops as soon as the box is freed, before the queue is serviced again, so
    // no entry is left pointing to a freed object.
    EXPECT_EQ(orn::parameters_pending(), 0);
    orn::service_queues();
}

TEST_F(ParameterSystemTest, InfoAndChangesAreRecorded) {
    Probe *x = probe();
    orn_atom a;
    atom_setlong(&a, 3);
    object_parameter_setinfo(x, 1, 1, &a);
    object_parameter_value_changed_nonotify(x, 1);
    // The change report is given no value, so the 1 after the colon is the probe's own starting
    // value, while the 3 is the atom passed with the info call.
    EXPECT_EQ(calls(x), (Lines{"info 1: 3", "changed 1: 1"}));
}

TEST_F(ParameterSystemTest, InitializationCanBeHeldBack) {
    Probe *early = probe();
    EXPECT_EQ(object_parameter_is_initialized(early), 1);
    // Affects objects made from here on; the early probe is initialized already.
    orn::parameters_set_initialize_at_once(false);
    Probe *held = probe();
    EXPECT_EQ(object_parameter_is_initialized(held), 0);
    orn::parameters_initialize();
    EXPECT_EQ(object_parameter_is_initialized(held), 1);
    Probe *later = probe();
    // parameters_initialize serves the objects that exist when it is called. The setting stays
    // off, so a probe made afterwards is held back again.
    EXPECT_EQ(object_parameter_is_initialized(later), 0);
}

TEST_F(ParameterSystemTest, ObjectsWithoutParameterState) {
    void *listener = object_alloc(listener_class);
    static_cast<Listener *>(listener)->heard = new std::vector<Heard>;
    // A listener never had object_parameter_init called on it, so freeing a state it lacks must do
    // nothing and the query must answer 0.
    object_parameter_free(listener);
    EXPECT_EQ(object_parameter_is_initialized(listener), 0);
    freeobject(listener);
}

// A class whose objects go without object_parameter_free: the record each
// leaves behind must never be taken for that of a later object, which the
// heap often places at the same address, with its host state where the freed
// one's was.
TEST_F(ParameterSystemTest, ARecordLeftByAFreedObjectIsNoLaterObjectsRecord) {
    // Without a free method, nothing calls object_parameter_free when these objects go.
    orn_class *forgetful = class_new("paramtest.forgetful", nullptr, nullptr, sizeof(orn_object), nullptr, 0);
    class_parameter_init(forgetful);
    orn_symbol *enable = sym("parameter_enable");
    // Reuse of an address is up to the heap, so several rounds raise the chance of meeting it; the
    // trace tells whether a failing round did.
    for (int round = 0; round < 8; ++round) {
        void *old = object_alloc(forgetful);
        object_parameter_init(old, 0);
        // A mode of 1 marks the old record: if the later object were matched with it, the mode
        // would read 1 instead of 0.
        object_attr_setlong(old, enable, 1);
        ASSERT_EQ(object_attr_getlong(old, enable), 1);
        freeobject(old);

        // The later object gets no object_parameter_init, so 0 is the right answer to both
        // queries.
        void *later = object_alloc(forgetful);
        SCOPED_TRACE(later == old ? "at the freed object's address" : "elsewhere");
        EXPECT_EQ(object_attr_getlong(later, enable), 0);
        EXPECT_EQ(object_parameter_is_initialized(later), 0);
        freeobject(later);
    }
}

TEST_F(ParameterSystemTest, SettingsStartAtTheirDefaults) {
    Probe *x = probe();
    EXPECT_EQ(object_parameter_is_in_Dovu(x), 0);
    EXPECT_EQ(object_parameter_is_in_orntilde(x), 0);
    orn::parameters_set_in_Dovu(true);
    orn::parameters_set_in_orntilde(true);
    orn::parameters_set_initialize_at_once(false);
    EXPECT_EQ(object_parameter_is_in_Dovu(x), 1);
    EXPECT_EQ(object_parameter_is_in_orntilde(x), 1);

    orn::runtime_shutdown();
    orn::runtime_init();
    // The probe belonged to the host that was shut down, so x must not be used any more; these
    // settings are host-wide and can be asked for with null.
    EXPECT_EQ(object_parameter_is_in_Dovu(nullptr), 0);
    EXPECT_EQ(object_parameter_is_in_orntilde(nullptr), 0);
    EXPECT_TRUE(orn::parameter_log().empty());
}

} // namespace
} // namespace vexil_test
