// Queue elements, deferred work and quit tasks.
#include "runtime_fixture.h"

#include <string>

namespace runtime_test {
namespace {

// Tasks append their marks here, so one string comparison checks both which of them ran and in
// what order.
std::string g_log;
// rescheduling sets this element again from inside its own run, so a test must assign it before
// the queue is serviced.
orn_qelem *g_self_q = nullptr;
int g_self_runs = 0;

void task_a(void *) { g_log += "a"; }
void task_b(void *) { g_log += "b"; }
void deferred(void *, orn_symbol *s, short argc, orn_atom *argv) {
    g_log += std::string("d(") + (s ? s->s_name : "") + " " + text_of(argc, argv) + ")";
}
void rescheduling(void *) {
    ++g_self_runs;
    g_log += "r";
    qelem_set(g_self_q);
}
void quit_a(void *arg) { g_log += std::string("quit ") + static_cast<const char *>(arg) + ";"; }

class SchedulerTest : public RuntimeTest {
  protected:
    // The log and the counter are globals that outlive a test, so marks left by an earlier test
    // would otherwise show up in the next one.
    void SetUp() override {
        RuntimeTest::SetUp();
        g_log.clear();
        g_self_runs = 0;
    }
};

TEST_F(SchedulerTest, RunsInTheOrderSetAndOnlyWhenServiced) {
    Probe *x = new_probe();
    orn_qelem *a = qelem_new(x, orn_method_cast(&task_a));
    orn_qelem *b = qelem_new(x, orn_method_cast(&task_b));
    qelem_set(b);
    orn_atom args[] = {long_atom(1), sym_atom("two")};
    // The deferred call is queued between b and a. Although a was created first, the log must
    // follow the order of setting: b, the deferred call, a.
    defer_low(x, orn_method_cast(&deferred), gensym("sel"), 2, args);
    args[0] = long_atom(99); // deferral copied the atoms
    qelem_set(a);
    qelem_set(b); // already set: no second run
    EXPECT_EQ(g_log, "");
    EXPECT_EQ(orn::service_queues(), 3);
    EXPECT_EQ(g_log, "bd(sel 1 'two')a");
    EXPECT_EQ(orn::service_queues(), 0);
    qelem_free(a);
    qelem_free(b);
}

TEST_F(SchedulerTest, UnsetAndFreeCancel) {
    Probe *x = new_probe();
    orn_qelem *a = qelem_new(x, orn_method_cast(&task_a));
    orn_qelem *b = qelem_new(x, orn_method_cast(&task_b));
    qelem_set(a);
    qelem_set(b);
    // Two ways to cancel: a is unset but stays usable, as the later qelem_set shows, while b is
    // freed with its run still pending.
    qelem_unset(a);
    qelem_free(b); // without unset
    EXPECT_EQ(orn::service_queues(), 0);
    EXPECT_EQ(g_log, "");
    qelem_set(a);
    EXPECT_EQ(orn::service_queues(), 1);
    EXPECT_EQ(g_log, "a");
    qelem_free(a);
    qelem_free(nullptr);
}

TEST_F(SchedulerTest, AnElementSetFromItsOwnRunRunsAgainLater) {
    Probe *x = new_probe();
    g_self_q = qelem_new(x, orn_method_cast(&rescheduling));
    orn_qelem *other = qelem_new(x, orn_method_cast(&task_a));
    qelem_set(g_self_q);
    qelem_set(other);
    // The element queues itself again on each run, so the argument bounds the servicing to five
    // runs: r, the waiting a, then r three times.
    EXPECT_EQ(orn::service_queues(5), 5);
    EXPECT_EQ(g_log, "rarrr") << "the other task runs between two runs of the rescheduling one";
    // The fifth run has queued the element once more, so it must be unset before the queue counts
    // as empty.
    qelem_unset(g_self_q);
    EXPECT_EQ(orn::service_queues(), 0);
    qelem_free(g_self_q);
    qelem_free(other);
}

TEST_F(SchedulerTest, WorkForAFreedObjectNeverRuns) {
    Probe *x = new_probe();
    Probe *y = new_probe();
    orn_qelem *q = qelem_new(x, orn_method_cast(&task_a));
    qelem_set(q);
    defer_low(x, orn_method_cast(&deferred), nullptr, 0, nullptr);
    defer_low(y, orn_method_cast(&task_b), nullptr, 0, nullptr);
    freeobject(x);
    qelem_set(q); // setting again after the free does nothing either
    // The one run left is y's deferred task_b. The element and the deferred call of x went with x.
    EXPECT_EQ(orn::service_queues(), 1);
    EXPECT_EQ(g_log, "b");
    // Freeing the object does not replace freeing its element: q is still passed to qelem_free.
    qelem_free(q);
}

// Freeing objects takes out their own work, wherever it lies in the queue,
// and nothing else: the rest runs in the order it was set, work for what is
// no object included.
void log_target(void *, orn_symbol *s, short, orn_atom *) { g_log += std::string(s->s_name) + ";"; }

TEST_F(SchedulerTest, FreeingObjectsDropsTheirWorkAndKeepsTheOrder) {
    Probe *x = new_probe(), *y = new_probe(), *z = new_probe();
    static char plain = 0; // no object
    struct Step {
        void *target;
        const char *tag;
    };
    // The targets are interleaved so that the entries to remove lie at the head (x1), side by side
    // (z1, x2) and between entries that stay.
    const Step steps[] = {{x, "x1"}, {y, "y1"}, {&plain, "p1"}, {z, "z1"}, {x, "x2"},
                          {y, "y2"}, {z, "z2"}, {&plain, "p2"}, {x, "x3"}, {y, "y3"}};
    for (const Step &st : steps)
        defer_low(st.target, orn_method_cast(&log_target), gensym(st.tag), 0, nullptr);
    orn_qelem *qx = qelem_new(x, orn_method_cast(&task_a));
    orn_qelem *qy = qelem_new(y, orn_method_cast(&task_b));
    qelem_set(qx);
    qelem_set(qy);
    freeobject(x);
    freeobject(z);
    qelem_set(qx); // its object is gone: not queued again
    // Twelve entries were queued, ten deferred calls and two elements. Freeing x takes out four
    // (x1, x2, x3 and qx) and freeing z takes out two, which leaves six.
    EXPECT_EQ(orn::service_queues(), 6);
    EXPECT_EQ(g_log, "y1;p1;y2;p2;y3;b");
    // Set again after the frees, y's element runs once more.
    qelem_set(qy);
    EXPECT_EQ(orn::service_queues(), 1);
    EXPECT_EQ(g_log, "y1;p1;y2;p2;y3;bb");
    qelem_free(qx);
    qelem_free(qy);
}

TEST_F(SchedulerTest, QuitTasksRunAtShutdownInOrder) {
    static const char first[] = "one", second[] = "two";
    quittask_install(orn_method_cast(&quit_a), const_cast<char *>(first));
    quittask_install(orn_method_cast(&quit_a), const_cast<char *>(second));
    EXPECT_EQ(g_log, "");
    orn::runtime_shutdown();
    EXPECT_EQ(g_log, "quit one;quit two;");
    // A second start and shutdown shows that the first shutdown used up the installed tasks. The
    // last runtime_init leaves the runtime running for what follows the test.
    orn::runtime_init();
    orn::runtime_shutdown();
    EXPECT_EQ(g_log, "quit one;quit two;") << "quit tasks run once";
    orn::runtime_init();
}

} // namespace
} // namespace runtime_test
