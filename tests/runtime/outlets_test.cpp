// Outlets, further inlets and cords.
#include "runtime_fixture.h"

#include "core/internal.hpp"

#include <string>

namespace runtime_test {
namespace {

// Exercises outlets, inlets and cords through small classes whose methods append what they hear to
// one shared string, prefixed with the inlet number that proxy_getinlet reports. A single string
// comparison thus checks which objects heard a message, at which inlet and in what order. The
// fixture registers a logging class before each test and builds instances of it; a test connects
// outlets to them, sends, compares the log and frees what it made. Later tests register classes of
// their own that send back into themselves, gain methods between messages, or free a neighbour
// during delivery.
struct Node {
    orn_object ob;
    std::string *log;
};

// Receives its arguments as an atom array with the selector in s, so one function can serve
// several selectors and still log which one came: a list of 1 and 2 at inlet 2 gives "2:list(1
// 2);".
void node_any(Node *x, orn_symbol *s, long argc, orn_atom *argv) {
    *x->log +=
        std::to_string(orn::rt::proxy_getinlet(x)) + ":" + s->s_name + "(" + text_of(argc, argv) + ");";
}
void node_int(Node *x, orn_long v) {
    *x->log += std::to_string(orn::rt::proxy_getinlet(x)) + ":int " + std::to_string(v) + ";";
}
void node_bang(Node *x) { *x->log += std::to_string(orn::rt::proxy_getinlet(x)) + ":bang;"; }

class OutletsTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The instance size must cover the whole of Node, because make() casts the allocated
        // object to Node and writes log behind the object header.
        node = class_new("node", nullptr, nullptr, sizeof(Node), nullptr, 0);
        class_addmethod(node, orn_method_cast(&node_any), "anything", ORN_ARG_GIMME, 0);
        class_addmethod(node, orn_method_cast(&node_any), "list", ORN_ARG_GIMME, 0);
        // With no float method in this class, a float sent to a node arrives here cut to an
        // integer: 2.5 is logged as "int 2".
        class_addmethod(node, orn_method_cast(&node_int), "int", ORN_ARG_LONG, 0);
        class_addmethod(node, orn_method_cast(&node_bang), "bang", 0);
    }
    // inlets counts only the further inlets, on top of the left one each node has: make(&log, 2)
    // gives inlets 0, 1 and 2. The node keeps the pointer, so the string must live as long as
    // messages can reach the node.
    Node *make(std::string *log, int inlets) {
        auto *n = static_cast<Node *>(object_alloc(node));
        n->log = log;
        for (int i = 0; i < inlets; ++i)
            inlet_new(n, nullptr);
        return n;
    }
    orn_class *node = nullptr;
};

TEST_F(OutletsTest, OutletsAreMadeRightToLeftAndInletsLeftToRight) {
    std::string log;
    Node *x = make(&log, 2);
    // Each new outlet goes in to the left of those already there, so the first one made ends up
    // with the highest index, 2.
    orn_outlet *dumpout = outlet_new(x, nullptr);
    orn_outlet *middle = outlet_new(x, nullptr);
    orn_outlet *left = outlet_new(x, nullptr);
    EXPECT_EQ(orn::rt::object_outlet_count(x), 3);
    EXPECT_EQ(orn::rt::object_outlet(x, 0), left);
    EXPECT_EQ(orn::rt::object_outlet(x, 1), middle);
    EXPECT_EQ(orn::rt::object_outlet(x, 2), dumpout);
    EXPECT_EQ(orn::rt::object_outlet(x, 3), nullptr);
    // Two inlets were made, and the left one is counted with them.
    EXPECT_EQ(orn::rt::object_inlet_count(x), 3);
    EXPECT_NE(object_inlet_get(x, 1), nullptr);
    EXPECT_NE(object_inlet_get(x, 1), object_inlet_get(x, 2));
    // The left inlet has no inlet object of its own, so index 0 gives null just as an index past
    // the last inlet does.
    EXPECT_EQ(object_inlet_get(x, 0), nullptr);
    EXPECT_EQ(object_inlet_get(x, 3), nullptr);
    EXPECT_EQ(orn::rt::outlet_owner(left), x);
    freeobject(x);
}

TEST_F(OutletsTest, MessagesReachEveryConnectionInOrder) {
    std::string log;
    Node *src = make(&log, 0);
    Node *a = make(&log, 0);
    Node *b = make(&log, 2);
    orn_outlet *o = outlet_new(src, nullptr);
    // The cords are drawn to inlet 2 of b, then a, then inlet 1 of b, so that delivery in cord
    // order, which logs 2, 0, 1, can't be mistaken for inlet order.
    ASSERT_TRUE(orn::rt::outlet_connect(o, b, 2));
    ASSERT_TRUE(orn::rt::outlet_connect(o, a, 0));
    ASSERT_TRUE(orn::rt::outlet_connect(o, object_inlet_get(b, 1), 0)); // by the inlet object itself
    EXPECT_FALSE(orn::rt::outlet_connect(o, a, 0)) << "the same cord twice";
    EXPECT_FALSE(orn::rt::outlet_connect(o, a, 1)) << "a has no further inlet";
    EXPECT_EQ(outlet_connection_count(o), 3);
    // A cord to a further inlet reports the inlet object as its destination, while one to a left
    // inlet reports the receiving object itself.
    EXPECT_EQ(outlet_connection_dest(o, 0), object_inlet_get(b, 2));
    EXPECT_EQ(outlet_connection_dest(o, 1), a);
    EXPECT_EQ(outlet_connection_dest(o, 2), object_inlet_get(b, 1));
    EXPECT_EQ(outlet_connection_dest(o, 3), nullptr);

    struct Case {
        const char *name;
        // The lambdas capture nothing and so convert to plain function pointers, with the outlet
        // passed in by the loop.
        void (*send)(orn_outlet *);
        const char *expected;
    } cases[] = {
        {"int", [](orn_outlet *p) { outlet_int(p, 5); }, "2:int 5;0:int 5;1:int 5;"},
        {"bang", [](orn_outlet *p) { outlet_bang(p); }, "2:bang;0:bang;1:bang;"},
        {"float to the int method", [](orn_outlet *p) { outlet_float(p, 2.5); }, "2:int 2;0:int 2;1:int 2;"},
        {"list",
         [](orn_outlet *p) {
             orn_atom l[] = {long_atom(1), long_atom(2)};
             // The selector is passed as null here, yet the receivers still log "list".
             outlet_list(p, nullptr, 2, l);
         },
         "2:list(1 2);0:list(1 2);1:list(1 2);"},
        {"anything",
         [](orn_outlet *p) {
             orn_atom l[] = {sym_atom("x")};
             outlet_anything(p, gensym("foo"), 1, l);
         },
         "2:foo('x');0:foo('x');1:foo('x');"},
    };
    for (const Case &k : cases) {
        log.clear();
        k.send(o);
        EXPECT_EQ(log, k.expected) << k.name;
        EXPECT_EQ(orn::rt::proxy_getinlet(b), 0)
            << k.name << ": the inlet number is only set during the call";
    }
    // The middle cord is taken out; the other two must keep their order, and a second removal
    // finds nothing.
    EXPECT_TRUE(orn::rt::outlet_disconnect(o, a, 0));
    EXPECT_FALSE(orn::rt::outlet_disconnect(o, a, 0));
    log.clear();
    outlet_bang(o);
    EXPECT_EQ(log, "2:bang;1:bang;");
    for (Node *n : {src, a, b})
        freeobject(n);
}

// A node that, hearing an integer above 0, sends one less out of its outlet
// (a cord back into itself) and then logs the inlet it is hearing at.
struct Echo {
    orn_object ob;
    std::string *log;
    orn_outlet *out;
};
// The nested send runs to its end before the "after" entry is written, and the falling value stops
// the recursion at 0. For 1 arriving at inlet 0 with the cord leading back to inlet 1, the log
// reads "0:in 1;1:in 0;1:after 0;0:after 1;".
void echo_int(Echo *x, orn_long v) {
    *x->log += std::to_string(orn::rt::proxy_getinlet(x)) + ":in " + std::to_string(v) + ";";
    if (v > 0) outlet_int(x->out, v - 1);
    *x->log += std::to_string(orn::rt::proxy_getinlet(x)) + ":after " + std::to_string(v) + ";";
}

// A message that comes back into the object hearing one, at the same inlet
// or another, leaves it at the inlet it was hearing at once it returns.
TEST_F(OutletsTest, AMessageBackIntoItsObjectLeavesItAtItsInlet) {
    orn_class *echo = class_new("echo", nullptr, nullptr, sizeof(Echo), nullptr, 0);
    class_addmethod(echo, orn_method_cast(&echo_int), "int", ORN_ARG_LONG, 0);
    std::string log;
    struct Case {
        const char *name;
        long from, back; // the inlet the first message arrives at, the inlet the cord leads back to
        const char *expected;
    } cases[] = {
        {"the first inlet, back to it", 0, 0, "0:in 1;0:in 0;0:after 0;0:after 1;"},
        {"a further inlet, back to it", 1, 1, "1:in 1;1:in 0;1:after 0;1:after 1;"},
        {"the first inlet, back to a further one", 0, 1, "0:in 1;1:in 0;1:after 0;0:after 1;"},
        {"a further inlet, back to the first", 1, 0, "1:in 1;0:in 0;0:after 0;1:after 1;"},
    };
    for (const Case &k : cases) {
        // New objects for each case keep the cords of one case from carrying messages in the next.
        auto *x = static_cast<Echo *>(object_alloc(echo));
        x->log = &log;
        inlet_new(x, nullptr);
        x->out = outlet_new(x, nullptr);
        Node *src = make(&log, 0);
        orn_outlet *o = outlet_new(src, nullptr);
        ASSERT_TRUE(orn::rt::outlet_connect(o, x, k.from));
        ASSERT_TRUE(orn::rt::outlet_connect(x->out, x, k.back));
        log.clear();
        outlet_int(o, 1);
        EXPECT_EQ(log, k.expected) << k.name;
        // Once the outermost call has returned the number is back to 0, even where the first
        // message came in at inlet 1.
        EXPECT_EQ(orn::rt::proxy_getinlet(x), 0) << k.name;
        freeobject(src);
        freeobject(x);
    }
}

void node_float(Node *x, double v) {
    *x->log += std::to_string(orn::rt::proxy_getinlet(x)) + ":float " + std::to_string(int(v * 10)) + ";";
}

// A connection and a class keep the routine a selector last reached; a
// method added afterwards (a new one, or one in place of another) is what the
// next message of that selector reaches, by a cord or sent directly, with one
// connection or several, on the left inlet or a further one.
TEST_F(OutletsTest, MessagesFollowMethodsAddedAfterThem) {
    orn_class *late = class_new("late", nullptr, nullptr, sizeof(Node), nullptr, 0);
    // The class starts with a float method only, so the integers sent at first are converted on
    // their way to it.
    class_addmethod(late, orn_method_cast(&node_float), "float", ORN_ARG_FLOAT, 0);
    std::string log;
    Node *src = make(&log, 0);
    auto *one = static_cast<Node *>(object_alloc(late));
    one->log = &log;
    inlet_new(one, nullptr);
    orn_outlet *single = outlet_new(src, nullptr);
    orn_outlet *both = outlet_new(src, nullptr);
    ASSERT_TRUE(orn::rt::outlet_connect(single, one, 0));
    // The further inlet is connected first, hence inlet 1 comes before inlet 0 in the expected
    // logs.
    ASSERT_TRUE(orn::rt::outlet_connect(both, one, 1));
    ASSERT_TRUE(orn::rt::outlet_connect(both, one, 0));
    // Sends one integer by each route, through a lone cord, through an outlet with two cords and
    // directly to the object, and returns a copy of the log.
    auto send_all = [&] {
        log.clear();
        outlet_int(single, 3);
        outlet_int(both, 4);
        orn_atom a = long_atom(5);
        object_method_typed(one, common_symbols_gettable()->s_int, 1, &a, nullptr);
        return log;
    };
    EXPECT_EQ(send_all(), "0:float 30;1:float 40;0:float 40;0:float 50;")
        << "an int reaches the float method";
    EXPECT_EQ(send_all(), "0:float 30;1:float 40;0:float 40;0:float 50;") << "again, by the routes kept";
    // By now the int selector has been delivered to the float method twice by each route, so a
    // route kept without noticing the new method would go on logging floats.
    class_addmethod(late, orn_method_cast(&node_int), "int", ORN_ARG_LONG, 0);
    EXPECT_EQ(send_all(), "0:int 3;1:int 4;0:int 4;0:int 5;") << "the int method added";
    // Both the function and its argument form change here, from an integer to an atom array, so
    // the entry turns from "int 3" into "int(3)".
    class_addmethod(late, orn_method_cast(&node_any), "int", ORN_ARG_GIMME, 0);
    EXPECT_EQ(send_all(), "0:int(3);1:int(4);0:int(4);0:int(5);") << "another int method in its place";
    log.clear();
    // This cord last carried an int, so the routine kept for that selector must not be used for
    // the float.
    outlet_float(single, 1.5);
    EXPECT_EQ(log, "0:float 15;") << "another selector through the same cord";
    freeobject(one);
    freeobject(src);
}

TEST_F(OutletsTest, CordsToAFreedObjectAreDropped) {
    std::string log;
    Node *src = make(&log, 0);
    Node *a = make(&log, 1);
    Node *b = make(&log, 0);
    orn_outlet *o = outlet_new(src, nullptr);
    orn::rt::outlet_connect(o, a, 0);
    orn::rt::outlet_connect(o, a, 1);
    orn::rt::outlet_connect(o, b, 0);
    // Both cords to a, at its left and its further inlet, go with it, and b moves from index 2 to
    // 0.
    freeobject(a);
    EXPECT_EQ(outlet_connection_count(o), 1);
    EXPECT_EQ(outlet_connection_dest(o, 0), b);
    outlet_int(o, 1);
    EXPECT_EQ(log, "0:int 1;");
    // Freeing the source drops its outlets from their destinations' books.
    freeobject(src);
    EXPECT_TRUE(orn::rt::state_of(b)->rest().incoming.empty());
    freeobject(b);
}

// A destination that frees the next destination while it handles a message.
Node *g_victim = nullptr;
// Clearing g_victim after the free keeps a second message from freeing the same object again.
void freeing_int(Node *x, orn_long) {
    *x->log += "freer;";
    if (g_victim) {
        freeobject(g_victim);
        g_victim = nullptr;
    }
}

TEST_F(OutletsTest, FreeingDuringDeliverySkipsTheFreed) {
    std::string log;
    orn_class *freer = class_new("freer", nullptr, nullptr, sizeof(Node), nullptr, 0);
    class_addmethod(freer, orn_method_cast(&freeing_int), "int", ORN_ARG_LONG, 0);
    Node *src = make(&log, 0);
    auto *f = static_cast<Node *>(object_alloc(freer));
    f->log = &log;
    g_victim = make(&log, 0);
    orn_outlet *o = outlet_new(src, nullptr);
    orn::rt::outlet_connect(o, f, 0);
    // The victim must be connected after the freer, so that its turn is still to come when it is
    // freed.
    orn::rt::outlet_connect(o, g_victim, 0);
    outlet_int(o, 3);
    EXPECT_EQ(log, "freer;");
    // The victim is left out here because the freer's method has already freed it.
    freeobject(f);
    freeobject(src);
}

} // namespace
} // namespace runtime_test
