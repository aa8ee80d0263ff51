// Values arriving at the inlet in parameter mode go to the parameter system,
// which hands them back through "setvalueof" when it services its queue.
#include "parameter_fixture.h"

namespace vexil_test {
namespace {

using ParameterInletTest = ParameterTest;

TEST_F(ParameterInletTest, ValuesGoThroughTheParameterSystem) {
    struct Case {
        const char *name;
        const char *message;
        long thru;
        const char *handed; // "setvalueof <final>: <atoms>"
        const char *value;  // after the hand-back
        Lines output;
    };
    const Case cases[] = {
        {"int, thru 1", "int 7", 1, "setvalueof 1: 7", "7", {"7"}},
        {"int, thru 2", "int 7", 2, "setvalueof 1: 7", "7", {"7"}},
        {"int, thru 0", "int 7", 0, "setvalueof 1: 7", "7", {}},
        {"float", "float 0.5", 1, "setvalueof 1: 0.5", "0.5", {"0.5"}},
        {"list", "list 1 2", 2, "setvalueof 1: 1 2", "1 2", {"1 2"}},
        {"other selector", "bar 1 2", 2, "setvalueof 1: bar 1 2", "bar 1 2", {"bar 1 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *b = printed_vexil(("vexil v @parameter_enable 1 @thru " + std::to_string(c.thru)).c_str());
        vexil_object *x = vexil(b);
        ASSERT_NE(x, nullptr);
        orn::parameter_log_clear();

        send(b, c.message);
        EXPECT_EQ(calls(x), Lines{c.handed});
        EXPECT_EQ(value_of(x), "0") << "nothing is stored before the hand-back";
        EXPECT_EQ(printed(), Lines{});
        EXPECT_EQ(x->from_inlet, 0);
        EXPECT_EQ(orn::parameters_pending(), 1);

        orn::service_queues();
        EXPECT_EQ(orn::parameters_pending(), 0);
        EXPECT_EQ(value_of(x), c.value);
        EXPECT_EQ(printed(), c.output);
        orn::box_free(b);
    }
}

TEST_F(ParameterInletTest, DictionaryIsHandedOverAsTheSystemsOwnCopy) {
    void *b = printed_vexil("vexil v @parameter_enable 1");
    vexil_object *x = vexil(b);
    orn_dictionary *d = dictionary_new();
    orn_atom one;
    atom_setlong(&one, 1);
    dictionary_appendatoms(d, sym("k"), 1, &one);
    orn_symbol *name = nullptr;
    d = dictobj_register(d, &name);
    ASSERT_NE(d, nullptr);
    orn::parameter_log_clear();

    orn_atom a;
    atom_setsym(&a, name);
    orn::box_send(b, sym("dictionary"), 1, &a);
    ASSERT_EQ(orn::parameter_log().size(), 1u);
    EXPECT_EQ(orn::parameter_log()[0].atoms[0].a_w.w_obj, reinterpret_cast<orn_object *>(d));

    // The registered dictionary may go before the system hands the value back.
    object_free(d);
    orn::service_queues();
    long argc = 0;
    orn_atom *argv = nullptr;
    object_getvalueof(x, &argc, &argv);
    ASSERT_EQ(argc, 1);
    EXPECT_TRUE(atomisdictionary(argv));
    long n = 0;
    orn_atom *entry = nullptr;
    dictionary_copyatoms(static_cast<orn_dictionary *>(atom_getobj(argv)), sym("k"), &n, &entry);
    EXPECT_EQ(text_of(n, entry), "1");
    sysmem_freeptr(entry);
    sysmem_freeptr(argv);
}

TEST_F(ParameterInletTest, OutsideParameterModeNothingReachesTheSystem) {
    void *b = printed_vexil("vexil v");
    send(b, "int 7");
    send(b, "bar 1");
    EXPECT_EQ(calls(vexil(b)), Lines{});
    EXPECT_EQ(value_of(vexil(b)), "bar 1");
    EXPECT_EQ(printed(), (Lines{"7", "bar 1"}));
}

// The mode an instance read stays read only until parameter_enable changes,
// however it changes: each message after a switch goes the new way.
TEST_F(ParameterInletTest, AModeSwitchedBetweenMessagesRoutesTheNextOne) {
    struct Case {
        const char *name;
        void (*set_mode)(void *box, long on);
    };
    const Case cases[] = {
        {"by code",
         [](void *b, long on) { object_attr_setlong(jbox_get_object(b), gensym("parameter_enable"), on); }},
        {"by message to the box",
         [](void *b, long on) {
             orn_atom a;
             atom_setlong(&a, on);
             orn::box_send(b, gensym("parameter_enable"), 1, &a);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *b = printed_vexil("vexil v");
        vexil_object *x = vexil(b);
        send(b, "int 1");
        send(b, "int 2");
        c.set_mode(b, 1);
        orn::parameter_log_clear();
        send(b, "int 3");
        EXPECT_EQ(calls(x), Lines{"setvalueof 1: 3"});
        orn::service_queues();
        EXPECT_EQ(value_of(x), "3");
        c.set_mode(b, 0);
        orn::parameter_log_clear();
        send(b, "int 4");
        EXPECT_EQ(calls(x), Lines{});
        EXPECT_EQ(value_of(x), "4");
        // Switching on hands the value over, and it comes out again.
        EXPECT_EQ(printed(), (Lines{"1", "2", "2", "3", "4"}));
        orn::box_free(b);
    }
}

// "assign" sets the value its arguments make, with the final flag 0 in
// parameter mode; the word "assign" is not part of the value.
TEST_F(ParameterInletTest, AssignHandsOnItsArguments) {
    struct Case {
        const char *name;
        long mode;
        Lines calls;
    };
    const Case cases[] = {
        {"parameter mode", 1, {"setvalueof 0: foo"}},
        {"outside parameter mode", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *b = printed_vexil(("vexil v @thru 2 @parameter_enable " + std::to_string(c.mode)).c_str());
        orn::parameter_log_clear();
        send(b, "assign foo");
        Lines handed;
        for (const std::string &call : calls(vexil(b)))
            if (call.rfind("setvalueof", 0) == 0) handed.push_back(call);
        EXPECT_EQ(handed, c.calls);
        orn::service_queues();
        EXPECT_EQ(value_of(vexil(b)), "foo");
        EXPECT_EQ(printed(), c.mode ? Lines{"foo"} : Lines{});
        orn::box_free(b);
    }
}

TEST_F(ParameterInletTest, RestoreChunksAndInitAreNotRouted) {
    void *b = printed_vexil("vexil v @parameter_enable 1 @initial 4");
    vexil_object *x = vexil(b);
    orn::service_queues();
    orn::parameter_log_clear();
    orn::print_log_clear();

    send(b, "init");
    send(b, "prestore 2 0 8 9");
    for (const std::string &c : calls(x))
        EXPECT_EQ(c.rfind("setvalueof", 0), std::string::npos) << c;
    EXPECT_EQ(value_of(x), "4");
    EXPECT_EQ(printed(), Lines{"4"});
}

TEST_F(ParameterInletTest, AnEchoOfTheOwnOutputIsDropped) {
    // A cord from the left outlet back to the inlet: the echo of the value
    // handed back must not go round through the parameter system for ever.
    void *b = printed_vexil("vexil v @parameter_enable 1");
    ASSERT_TRUE(orn::patcher_connect(b, 0, b, 0));
    orn::parameter_log_clear();
    send(b, "int 7");
    EXPECT_LT(orn::service_queues(1000), 1000);
    EXPECT_EQ(orn::parameters_pending(), 0);
    EXPECT_EQ(value_of(vexil(b)), "7");
    EXPECT_EQ(printed(), Lines{"7"});
    Lines handed;
    for (const std::string &c : calls(vexil(b)))
        if (c.rfind("setvalueof", 0) == 0) handed.push_back(c);
    EXPECT_EQ(handed, Lines{"setvalueof 1: 7"});
}

TEST_F(ParameterInletTest, AnEchoThatWentRoundTheQueueIsDropped) {
    // Instances cabled in a loop, left outlet to inlet: the value goes round
    // once and stops where it started, as it does outside parameter mode,
    // even where each step waits for the parameter system's queue.
    struct Case {
        const char *name;
        std::vector<long> modes; // parameter_enable of each instance, cabled in a ring in this order
        Lines printed;           // by all of them, in order
    } cases[] = {
        {"two in parameter mode", {1, 1}, {"5", "5"}},
        {"three in parameter mode", {1, 1, 1}, {"5", "5", "5"}},
        {"the first in parameter mode", {1, 0}, {"5", "5"}},
        {"the second in parameter mode", {0, 1}, {"5", "5"}},
        {"two in parameter mode and one not", {1, 0, 1}, {"5", "5", "5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void *> boxes;
        for (long mode : c.modes)
            boxes.push_back(printed_vexil(("vexil @parameter_enable " + std::to_string(mode)).c_str()));
        for (size_t i = 0; i < boxes.size(); ++i)
            ASSERT_TRUE(orn::patcher_connect(boxes[i], 0, boxes[(i + 1) % boxes.size()], 0));
        orn::print_log_clear();
        orn::parameter_log_clear();

        send(boxes[0], "int 5");
        EXPECT_LT(orn::service_queues(1000), 1000);
        EXPECT_EQ(orn::parameters_pending(), 0);
        EXPECT_EQ(printed(), c.printed);
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(value_of(vexil(boxes[i])), "5") << i;
            Lines handed;
            for (const std::string &line : calls(vexil(boxes[i])))
                if (line.rfind("setvalueof", 0) == 0) handed.push_back(line);
            EXPECT_EQ(handed, c.modes[i] ? Lines{"setvalueof 1: 5"} : Lines{}) << i;
        }

        // A value from elsewhere still goes round: the loop stopped, it is not stuck.
        orn::print_log_clear();
        send(boxes.back(), "int 6");
        EXPECT_LT(orn::service_queues(1000), 1000);
        for (void *b : boxes)
            EXPECT_EQ(value_of(vexil(b)), "6");
        EXPECT_EQ(printed().size(), boxes.size());

        // Opened again, every instance outputs once at the end of its load:
        // each of these changes goes round once, and the patch settles.
        void *opened = reopen(top);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(orn::parameters_pending(), 0);
        EXPECT_LE(printed().size(), boxes.size() * boxes.size());
        expect_round_trip(opened);
    }
}

// A client of the instance, told of the value's change before the instance
// itself, switches it into parameter mode: the instance must see the new mode
// when the same change reaches it, and report the change to the system.
struct Switcher {
    orn_object ob;
    void *target;
};

orn_err switcher_notify(Switcher *s, orn_symbol *, orn_symbol *msg, void *sender, void *) {
    if (s->target && sender != s->target && msg == common_symbols_gettable()->s_attr_modified) {
        void *target = s->target;
        s->target = nullptr; // once
        object_attr_setlong(target, gensym("parameter_enable"), 1);
    }
    return ORN_ERR_NONE;
}

TEST_F(ParameterInletTest, AModeSwitchedDuringAStoreIsSeenByItsChangeReport) {
    void *b = printed_vexil("vexil v");
    vexil_object *x = vexil(b);
    orn_class *c = class_new("paramtest.switcher", nullptr, nullptr, sizeof(Switcher), nullptr, 0);
    class_addmethod(c, orn_method_cast(&switcher_notify), "notify", ORN_ARG_CODE, 0);
    class_register(cs->s_nobox, c);
    auto *s = static_cast<Switcher *>(object_alloc(c));
    ASSERT_NE(s, nullptr);
    s->target = x;
    // The switcher goes first in the instance's list of clients.
    object_detach_byptr(x, x);
    object_attach_byptr(s, x);
    object_attach_byptr(x, x);

    send(b, "int 7");
    EXPECT_EQ(attr_text(x, "parameter_enable"), "1");
    Lines changed;
    for (const std::string &line : calls(x))
        if (line.rfind("changed", 0) == 0) changed.push_back(line);
    EXPECT_EQ(changed, Lines{"changed 1: 7"});

    object_detach_byptr(s, x);
    object_free(s);
}

} // namespace
} // namespace vexil_test
