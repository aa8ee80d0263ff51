// Queue elements, deferred work and quit tasks.
#include "runtime_fixture.h"

#include <string>

namespace runtime_test {
namespace {

std::string g_log;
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
    EXPECT_EQ(orn::service_queues(5), 5);
    EXPECT_EQ(g_log, "rarrr") << "the other task runs between two runs of the rescheduling one";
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
    EXPECT_EQ(orn::service_queues(), 1);
    EXPECT_EQ(g_log, "b");
    qelem_free(q);
}

TEST_F(SchedulerTest, QuitTasksRunAtShutdownInOrder) {
    static const char first[] = "one", second[] = "two";
    quittask_install(orn_method_cast(&quit_a), const_cast<char *>(first));
    quittask_install(orn_method_cast(&quit_a), const_cast<char *>(second));
    EXPECT_EQ(g_log, "");
    orn::runtime_shutdown();
    EXPECT_EQ(g_log, "quit one;quit two;");
    orn::runtime_init();
    orn::runtime_shutdown();
    EXPECT_EQ(g_log, "quit one;quit two;") << "quit tasks run once";
    orn::runtime_init();
}

} // namespace
} // namespace runtime_test
