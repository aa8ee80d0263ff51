// Binding by a cord from the middle outlet: the rules that a cord must keep,
// the refusals that remove it again, and the naming of the target box.
#include "support/binding_helpers.h"

#include <functional>

namespace vexil_test {
namespace {

// Draws cords from outlet 1 of an instance, or loads saved patches that already hold them, and
// compares the cords left, the console messages, the bound box and the printed output. A drawn
// cord is judged in deferred work, so the tests read their results only after
// orn::service_queues(). Messages and output from the setup are taken out first, so that what is
// compared comes from the cords alone. The cases tell their story through the box that ends bound:
// its scripting name is also the path the instance then reports.
class CordTest : public BindingTest {};

// Returned by each draw function, because the boxes exist only once the case runs and the table
// cannot hold their addresses. An empty Drawn{} says that the instance must end unbound.
struct Drawn {
    void *target = nullptr;     // the box the instance ends bound to, none for unbound
    void *old_target = nullptr; // a box it must no longer be attached to
};

TEST_F(CordTest, CordsFromTheMiddleOutlet) {
    struct Case {
        const char *name;
        const char *instance; // the vexil's text; it lives in the patcher that draw gets
        // Called with the patcher and the box of the instance, not the vexil_object inside it.
        std::function<Drawn(void *, void *)> draw;
        // The whole console list in order, so one message too many fails the case as well.
        std::vector<std::string> messages;
        // What is left on the middle outlet afterwards, as "<scripting name>:<inlet>"; a refused
        // cord must be missing here.
        std::vector<std::string> cords;
        // Doubles as the scripting name that a bound target must carry, so "number" in the first
        // case also checks the name given to the unnamed box.
        const char *bindto;
        // Values printed after the draw. Cases that bind once and then draw a refused cord clear
        // the print log in between, so {} there means that the refusal gave no output.
        std::vector<std::string> output;
    } cases[] = {
        {"left inlet of an unnamed number: the box is named",
         "vexil x",
         [&](void *p, void *x) {
             // Made without a scripting name: the binding needs one for its path, and the check of
             // varname at the end expects "number".
             void *n = make("number", nullptr, p);
             orn::patcher_connect(x, 1, n, 0);
             return Drawn{n};
         },
         {},
         {"number:0"},
         "number",
         {"0"}},
        {"left inlet of a named box",
         "vexil x",
         [&](void *p, void *x) {
             void *n = make("number", "lvl", p);
             orn::patcher_connect(x, 1, n, 0);
             return Drawn{n};
         },
         {},
         {"lvl:0"},
         "lvl",
         {"0"}},
        {"further inlet",
         "vexil x",
         [&](void *p, void *x) {
             // Inlets count from 0, so inlet 1 is the second one and is refused although the same
             // box would be accepted at inlet 0.
             orn::patcher_connect(x, 1, make("test.inlets", "t", p), 1);
             return Drawn{};
         },
         {"can only connect to a left inlet"},
         {},
         "",
         {}},
        {"further inlet of an outlet box",
         "vexil x",
         [&](void *p, void *x) {
             // Inlet 1 again, but the message is about the outlet object: the class of the box is
             // judged before the inlet.
             orn::patcher_connect(x, 1, make("outlet", "o", p), 1);
             return Drawn{};
         },
         {"does not support the outlet object"},
         {},
         "",
         {}},
        {"object with only getvalueof",
         "vexil x",
         [&](void *p, void *x) {
             orn::patcher_connect(x, 1, make("test.getvalue", "g", p), 0);
             return Drawn{};
         },
         {"does not support this object"},
         {},
         "",
         {}},
        {"object with only setvalueof",
         "vexil x",
         [&](void *p, void *x) {
             orn::patcher_connect(x, 1, make("test.setvalue", "s", p), 0);
             return Drawn{};
         },
         {"does not support this object"},
         {},
         "",
         {}},
        {"own left inlet",
         "vexil x",
         [&](void *, void *x) {
             orn::patcher_connect(x, 1, x, 0);
             return Drawn{};
         },
         {"cannot bind vexil object to itself"},
         {},
         "",
         {}},
        {"second cord to another object",
         "vexil x",
         [&](void *p, void *x) {
             // The first cord is bound and its messages and output are dropped, so the
             // expectations describe the second cord alone. n1 stays the target because a standing
             // binding wins over a newer cord.
             void *n1 = make("number", "n1", p);
             orn::patcher_connect(x, 1, n1, 0);
             orn::service_queues();
             orn::console_clear();
             orn::print_log_clear();
             orn::patcher_connect(x, 1, make("number", "n2", p), 0);
             return Drawn{n1};
         },
         {"can only connect to one object"},
         {"n1:0"},
         "n1",
         {}},
        {"second cord to a further inlet of the bound object",
         "vexil x",
         [&](void *p, void *x) {
             // Both cords lead to the same box, yet the second is refused as a second connection
             // and not for its inlet: with t bound at inlet 0, "t:0" is the one cord that may
             // stay.
             void *t = make("test.inlets", "t", p);
             orn::patcher_connect(x, 1, t, 0);
             orn::service_queues();
             orn::console_clear();
             orn::print_log_clear();
             orn::patcher_connect(x, 1, t, 1);
             return Drawn{t};
         },
         {"can only connect to one object"},
         {"t:0"},
         "t",
         {}},
        {"two cords from an unbound instance: the first goes",
         "vexil x",
         [&](void *p, void *x) {
             // Both cords are drawn before the deferred work runs.
             orn::patcher_connect(x, 1, orn::patcher_newbox(p, "number", "n1"), 0);
             // n2 is kept for the result because, with nothing bound yet, the cord drawn last
             // survives and the earlier one is removed with a message.
             void *n2 = orn::patcher_newbox(p, "number", "n2");
             orn::patcher_connect(x, 1, n2, 0);
             return Drawn{n2};
         },
         {"can only connect to one object"},
         {"n2:0"},
         "n2",
         {"0"}},
        {"cord removed before the deferred work runs",
         "vexil x n1",
         [&](void *p, void *x) {
             // The cord is gone by the time the queue runs, but drawing it has already ended the
             // binding by path: the instance finishes with an empty path, detached from n1, and
             // prints its own 0.
             void *n2 = make("number", "n2", p);
             orn::patcher_connect(x, 1, n2, 0);
             orn::patcher_disconnect(x, 1, n2, 0);
             return Drawn{nullptr, orn::box_find(p, "n1")};
         },
         {},
         {},
         "",
         {"0"}},
        {"path-bound instance given a cord",
         "vexil x n1",
         [&](void *p, void *x) {
             // A cord replaces a binding made by path without any message. The printed "0" is the
             // value of the new n2; n1 was set to 3, so output from the old target would show.
             void *n2 = make("number", "n2", p);
             orn::patcher_connect(x, 1, n2, 0);
             return Drawn{n2, orn::box_find(p, "n1")};
         },
         {},
         {"n2:0"},
         "n2",
         {"0"}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        // Matched by the exact text, so a case with another path would get no n1. The box has to
        // exist before the instance is made, or the path would have nothing to bind to.
        void *n1 = std::string(c.instance) == "vexil x n1" ? make("number", "n1", p) : nullptr;
        if (n1) send_selector(n1, "set", "3");
        Probe probe = this->probe(c.instance, "out", p);
        vexil_object *x = probe.x;
        ASSERT_NE(x, nullptr);
        // Drops what creating the instance posted, and the next call what it printed.
        take_console();
        take_printed();
        jpatcher_set_dirty(p, 0);

        Drawn drawn = c.draw(p, probe.box);
        // Runs the check of the cords and the binding; before this call the draw has only changed
        // the connections.
        orn::service_queues();

        EXPECT_EQ(take_console(), c.messages);
        EXPECT_EQ(middle_cords(probe.box), c.cords);
        EXPECT_EQ(x->binding.target_box, drawn.target);
        EXPECT_EQ(bindto_text(x), c.bindto);
        EXPECT_EQ(take_printed(), c.output);
        // The instance has a value attribute of its own exactly while it has no target, so both
        // sides must agree: null when bound, present when unbound.
        EXPECT_EQ(x->self_attr == nullptr, drawn.target != nullptr);
        if (drawn.target) {
            EXPECT_TRUE(attached(x, drawn.target));
            EXPECT_EQ(varname(drawn.target), c.bindto);
        }
        // Set only by the two cases that start bound to n1; a leftover attachment would let the
        // old target go on notifying the instance.
        if (drawn.old_target) {
            EXPECT_FALSE(attached(x, drawn.old_target));
        }
    }
}

TEST_F(CordTest, NamingTheTargetMarksThePatcherModified) {
    Probe probe = this->probe("vexil x");
    void *n = make("number");
    // Both records of changes are reset after the boxes are made and before the cord is drawn, so
    // creating the boxes does not count.
    jpatcher_set_dirty(top, 0);
    orn::patch_mark_clean(top);
    orn::patcher_connect(probe.box, 1, n, 0);
    orn::service_queues();
    EXPECT_EQ(varname(n), "number");
    EXPECT_EQ(jpatcher_get_dirty(top), 1);
    // Besides the cord the host counts, the instance marked the patcher.
    EXPECT_EQ(orn::patch_changes(top).marks, 1);

    // A second unnamed box of the class gets a name of its own.
    Probe other = this->probe("vexil y");
    // Shares the patcher with n, which already holds "number". The test asks for some other name
    // that is not empty, without fixing its form.
    void *m = make("number");
    orn::patcher_connect(other.box, 1, m, 0);
    orn::service_queues();
    EXPECT_NE(varname(m), "");
    EXPECT_NE(varname(m), "number");
    // The path must use the name actually given to the box and not the class name it was derived
    // from.
    EXPECT_EQ(bindto_text(other.x), varname(m));
}

TEST_F(CordTest, CordInALoadedPatchBindsQuietly) {
    // The instance waits for the patcher's "loadbang_vexil"; its load binds
    // by the cord without telling clients or giving output.
    void *p = orn::patch_load_text(R"({"format": "orn-patch", "version": 1, "patcher": {
        "boxes": [
            {"id": 1, "text": "vexil x @autorestore 0"},
            {"id": 2, "text": "number", "varname": "n"},
            {"id": 3, "text": "print out"}],
        "cords": [
            {"source": 1, "outlet": 1, "destination": 2, "inlet": 0},
            {"source": 1, "outlet": 0, "destination": 3, "inlet": 0}]}})");
    ASSERT_NE(p, nullptr);
    // Relies on the vexil box being the first in the saved list.
    void *x_box = jpatcher_get_firstobject(p);
    vexil_object *x = vexil_of(x_box);
    ASSERT_NE(x, nullptr);
    // The test has not run the queues itself, so a finished load here shows that opening the patch
    // was enough.
    EXPECT_EQ(x->loading, 0);
    EXPECT_EQ(x->binding.target_box, orn::box_find(p, "n"));
    EXPECT_EQ(bindto_text(x), "n");
    // Outlet 0 is wired to the print box in the patch, so output during the load would appear
    // here.
    EXPECT_TRUE(printed().empty());
    EXPECT_TRUE(take_console().empty());
}

// A saved patch: the boxes (text and scripting name, ids from 1 in order)
// and the cords from box 1's middle outlet, each "<id>:<inlet>".
std::string saved_patch(const std::vector<std::pair<std::string, std::string>> &boxes,
                        const std::vector<std::string> &middle_cords) {
    std::string text = R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [)";
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The separator comes before each box but the first. Text and name are pasted in without
        // escaping, so a quote or backslash in them would break the JSON.
        text += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(i + 1) + R"(, "text": ")" +
                boxes[i].first + R"(", "varname": ")" + boxes[i].second + R"("})";
    }
    text += R"(], "cords": [)";
    for (size_t i = 0; i < middle_cords.size(); ++i) {
        // Splits "5:1" into destination 5 and inlet 1. The colon is required: without it the whole
        // text would be used for both numbers.
        size_t colon = middle_cords[i].find(':');
        text += (i ? ", " : "") + std::string(R"({"source": 1, "outlet": 1, "destination": )") +
                middle_cords[i].substr(0, colon) + R"(, "inlet": )" + middle_cords[i].substr(colon + 1) + "}";
    }
    return text + "]}}";
}

TEST_F(CordTest, EveryRefusedCordGoesAtTheFirstOpening) {
    // Several cords on the middle outlet of a saved patch: each removal is
    // followed by a fresh check of the cords left, so the patch opened once
    // saves as it opens again, byte for byte.
    const std::vector<std::pair<std::string, std::string>> others = {
        {"number", "n1"},     {"number", "n2"},     {"number", "n3"},
        {"test.inlets", "t"}, {"test.inlets", "u"}, {"test.getvalue", "g"}};
    const std::string one = "can only connect to one object";
    struct Case {
        const char *name;
        const char *instance;
        std::vector<std::string> cords; // to box ids: 2 n1, 3 n2, 4 n3, 5 t, 6 u, 7 g
        // One message per removed cord, in order. With cords 5:1 and 6:1 on an unbound instance,
        // the first goes as surplus; the one left is then checked by itself and goes for its
        // inlet, so nothing remains. With 3:0 and 4:0 on an instance bound by path to n1, only the
        // first is refused, and the last takes over the binding.
        std::vector<std::string> messages;
        std::vector<std::string> left;
        const char *bindto;
    } cases[] = {
        {"bound by path, cords to two other objects",
         "vexil v n1",
         {"2:0", "3:0", "4:0"},
         {one, one},
         {"n1:0"},
         "n1"},
        {"bound by path, cords to another object and a further inlet",
         "vexil v n1",
         {"3:0", "2:0", "5:1"},
         {one, one},
         {"n1:0"},
         "n1"},
        {"bound by path, no cord to its target", "vexil v n1", {"3:0", "4:0"}, {one}, {"n3:0"}, "n3"},
        {"unbound, cords to two further inlets",
         "vexil v",
         {"5:1", "6:1"},
         {one, "can only connect to a left inlet"},
         {},
         ""},
        {"unbound, cords to three objects: the last binds",
         "vexil v",
         {"2:0", "3:0", "4:0"},
         {one, one},
         {"n3:0"},
         "n3"},
        {"unbound, a cord to an object that cannot take a value",
         "vexil v",
         {"2:0", "7:0"},
         {one, "does not support this object"},
         {},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The instance must come first: saved_patch draws the cords from id 1, and the ids 2 to 7
        // used in the table follow from the order of the other boxes.
        std::vector<std::pair<std::string, std::string>> boxes = {{c.instance, "v"}};
        boxes.insert(boxes.end(), others.begin(), others.end());
        void *p = orn::patch_load_text(saved_patch(boxes, c.cords), "cords.json");
        ASSERT_NE(p, nullptr);
        orn::service_queues();
        EXPECT_EQ(take_console(), c.messages);
        vexil_object *v = vexil_of(orn::box_find(p, "v"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(middle_cords(orn::box_find(p, "v")), c.left);
        EXPECT_EQ(bindto_text(v), c.bindto);
        // An empty path in the table stands for no target at all.
        EXPECT_EQ(v->binding.target_box, *c.bindto ? orn::box_find(p, c.bindto) : nullptr);

        // Saves and opens the cleaned patch again; the same cords and path must come back, so the
        // second opening finds nothing more to remove.
        void *opened = expect_round_trip(p);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(middle_cords(orn::box_find(opened, "v")), c.left);
        EXPECT_EQ(bindto_text(vexil_of(orn::box_find(opened, "v"))), c.bindto);
    }
}

TEST_F(CordTest, CordsDrawnTogetherAreCheckedOnce) {
    // Three cords drawn before the deferred work runs: one run removes the
    // two that break the rule and binds by the third, with one output.
    Probe probe = this->probe("vexil x");
    void *n1 = make("number", "n1"), *n2 = make("number", "n2"), *n3 = make("number", "n3");
    take_console();
    take_printed();
    // No queue runs between the three connections, so a single run has to deal with all of them.
    for (void *n : {n1, n2, n3})
        orn::patcher_connect(probe.box, 1, n, 0);
    orn::service_queues();
    EXPECT_EQ(take_console(), std::vector<std::string>(2, "can only connect to one object"));
    EXPECT_EQ(middle_cords(probe.box), std::vector<std::string>{"n3:0"});
    EXPECT_EQ(probe.x->binding.target_box, n3);
    // One entry only: binding to n1 or n2 on the way to n3 would show as further output.
    EXPECT_EQ(take_printed(), std::vector<std::string>{"0"});
    expect_round_trip(top);
}

TEST_F(CordTest, OtherOutletsDoNothing) {
    Probe probe = this->probe("vexil x");
    void *n = make("number", "n");
    // The outlets on either side of the middle one. The box is a named number at its left inlet,
    // which outlet 1 would accept, so only the outlet can be the reason that nothing binds.
    for (long outlet : {0L, 2L}) {
        SCOPED_TRACE(outlet);
        orn::patcher_connect(probe.box, outlet, n, 0);
        orn::service_queues();
        EXPECT_EQ(probe.x->binding.target_box, nullptr);
        EXPECT_TRUE(take_console().empty());
    }
}

} // namespace
} // namespace vexil_test
