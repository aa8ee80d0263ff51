/*
 * Records every notification that reaches a probe object, so tests can check what was delivered,
 * to whom and in which order. SetUp empties the record and registers the probe class, new_probe
 * allocates from that class, and probe_notify appends to the static list that notices_of filters
 * by client. The atom helpers build values and turn them into text for comparison.
 */
#include "runtime_fixture.h"

namespace runtime_test {

std::vector<Notice> RuntimeTest::notices;

namespace {

// The notice is stored before the hook runs, and x is not touched after it, so a hook may free the
// probe.
void *probe_notify(Probe *x, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    Notice n{x, msg, sender, data};
    RuntimeTest::notices.push_back(n);
    if (x->on_notify) x->on_notify(x, n);
    return nullptr;
}

} // namespace

void RuntimeTest::SetUp() {
    HostBase::SetUp();
    notices.clear();
    probe_class = class_new("probe", nullptr, nullptr, sizeof(Probe), nullptr, 0);
    class_addmethod(probe_class, orn_method_cast(&probe_notify), "notify", ORN_ARG_CODE, 0);
    class_register(cs->s_nobox, probe_class);
}

Probe *RuntimeTest::new_probe() { return static_cast<Probe *>(object_alloc(probe_class)); }

std::vector<Notice> RuntimeTest::notices_of(void *client) const {
    std::vector<Notice> out;
    for (auto &n : notices)
        if (n.client == client) out.push_back(n);
    return out;
}

orn_atom long_atom(orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    return a;
}

orn_atom float_atom(double v) {
    orn_atom a{};
    atom_setfloat(&a, v);
    return a;
}

orn_atom sym_atom(const char *s) {
    orn_atom a{};
    atom_setsym(&a, gensym(s));
    return a;
}

std::string text_of(long argc, const orn_atom *argv) {
    return vexil_test::atom_words(argc, argv, vexil_test::AtomWords::Marked);
}

} // namespace runtime_test
