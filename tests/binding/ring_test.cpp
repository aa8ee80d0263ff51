// Instances bound to each other by value: the binding that would close a
// ring is refused, by path, by a retry and by cord, and every value path
// keeps working afterwards.
#include "support/binding_helpers.h"

#include <functional>

namespace vexil_test {
namespace {

class RingTest : public BindingTest {};

std::string ring_error(const std::string &who, const std::string &path) {
    return "(" + who + "): cannot bind to target (" + path +
           "): the binding would close a ring of vexil objects";
}

TEST_F(RingTest, TheBindingThatClosesARingIsRefused) {
    struct Case {
        const char *name;
        std::vector<const char *> instances; // made in order; the first is "a"
        std::function<void(std::vector<Probe> &)> close;
        std::vector<std::string> messages;
        const char *a_bindto;
        bool a_bound; // to the number n
    } cases[] = {
        {"two instances, by path",
         {"vexil a", "vexil b a"},
         [&](std::vector<Probe> &v) { bindto(v[0].box, "b"); },
         {ring_error("a", "b")},
         "",
         false},
        {"four instances, by path",
         {"vexil a", "vexil b a", "vexil c b", "vexil d c"},
         [&](std::vector<Probe> &v) { bindto(v[0].box, "d"); },
         {ring_error("a", "d")},
         "",
         false},
        {"a bound instance keeps its binding",
         {"vexil a n", "vexil b a"},
         [&](std::vector<Probe> &v) { bindto(v[0].box, "b"); },
         {ring_error("a", "b")},
         "n",
         true},
        {"a pending path that a rename makes resolve",
         {"vexil a zz", "vexil b a"},
         [&](std::vector<Probe> &v) {
             orn::box_rename(v[1].box, gensym("zz"));
             orn::service_queues();
         },
         {ring_error("a", "zz")},
         "zz",
         false},
        {"a path to the value attribute",
         {"vexil a", "vexil b a"},
         [&](std::vector<Probe> &v) { bindto(v[0].box, "b@b"); },
         {ring_error("a", "b@b")},
         "",
         false},
        {"a path to the value attribute, made before the other binds",
         {"vexil a", "vexil b @bindto a@a"},
         [&](std::vector<Probe> &v) { bindto(v[0].box, "b"); },
         {ring_error("a", "b")},
         "",
         false},
        {"a cord from the middle outlet",
         {"vexil a", "vexil b a"},
         [&](std::vector<Probe> &v) {
             orn::patcher_connect(v[0].box, 1, v[1].box, 0);
             orn::service_queues();
         },
         {ring_error("a", "b")},
         "",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *n = make("number", "n", p);
        std::vector<Probe> v;
        for (const char *text : c.instances) {
            std::string label(text + 6, 1);
            v.push_back(probe(text, label, p));
            ASSERT_NE(v.back().x, nullptr);
        }
        take_console();

        c.close(v);
        EXPECT_EQ(take_console(), c.messages);
        vexil_object *a = v[0].x;
        EXPECT_EQ(bindto_text(a), c.a_bindto);
        EXPECT_EQ(a->binding.target_box, c.a_bound ? n : nullptr);
        EXPECT_EQ(a->self_attr == nullptr, c.a_bound);
        EXPECT_TRUE(middle_cords(v[0].box).empty());

        // Reads, writes and outputs end, and the value reaches every instance.
        orn::print_log_clear();
        send(v[0].box, "5");
        for (Probe &each : v) {
            EXPECT_EQ(value(each.x), "5");
            send(each.box, "");
        }
        send(v.back().box, "6");
        for (Probe &each : v)
            EXPECT_EQ(value(each.x), "6");
        EXPECT_TRUE(take_console().empty());
    }
}

TEST_F(RingTest, ALostTargetWhoseRebindWouldCloseARing) {
    void *t = make("number", "t");
    Probe a = probe("vexil a t", "a");
    Probe b = probe("vexil b a", "b");
    Probe c = probe("vexil c b", "c");
    ASSERT_EQ(b.x->binding.target_box, a.box);
    take_console();
    orn::print_log_clear();

    // The target goes; before the rebind runs, the box of c, which reads a's
    // value through b, takes the target's name.
    orn::box_free(t);
    orn::box_rename(c.box, gensym("t"));
    orn::service_queues();

    std::vector<std::string> errors = take_console();
    ASSERT_FALSE(errors.empty());
    for (const std::string &e : errors)
        EXPECT_EQ(e, ring_error("a", "t"));
    // a keeps its path and takes its value back into a self-value attribute.
    EXPECT_EQ(a.x->binding.target_box, nullptr);
    EXPECT_EQ(bindto_text(a.x), "t");
    ASSERT_NE(a.x->self_attr, nullptr);
    EXPECT_EQ(value(a.x), "0");
    send(c.box, "4");
    EXPECT_EQ(value(a.x), "4");
    EXPECT_EQ(printed("a"), std::vector<std::string>({"0", "4"}));
}

} // namespace
} // namespace vexil_test
