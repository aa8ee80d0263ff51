/*
 * Sets up small patches for the binding tests and records the notifications sent to their
 * observers. SetUp registers two classes with the fresh host, and observe() attaches an instance
 * of the first to a server. What that server sends then runs through binding_observer_notify into
 * the fixture's heard_ list, which heard_count searches. The helpers that make a vexil or send
 * "bindto" run the queues before they return, so a test sees the settled state; subpatcher() does
 * not. TearDown frees the observers while the host is still up.
 */
#include "support/binding_helpers.h"

#include <algorithm>

namespace vexil_test {
namespace {

// The object header comes first, so a pointer to this struct is also a pointer to the host's
// object. The fixture is borrowed: observers are freed in TearDown, before it goes.
struct Observer {
    orn_object ob;
    BindingTest *test;
};

// "bind.likevexil NAME": answers "isvexil" and keeps its value in a dynamic
// attribute NAME, read and written by "getvalueof" and "setvalueof". Unlike
// a vexil it sends no value-changed notification of its own.
struct LikeVexil {
    orn_object ob;
    orn_symbol *attr;
};

// Both are set again by each SetUp; a pointer from an earlier host must not be used, and
// likevexil_new relies on the current one.
orn_class *observer_class = nullptr;
orn_class *likevexil_class = nullptr;

void *likevexil_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<LikeVexil *>(object_alloc(likevexil_class));
    if (!x) return nullptr;
    // The first argument names the attribute, "foo" when there is none. The name is kept because
    // the two value methods look the attribute up by it.
    x->attr = argc > 0 ? atom_getsym(argv) : gensym("foo");
    object_addattr(x, attribute_new(x->attr->s_name, common_symbols_gettable()->s_atom, 0, nullptr, nullptr));
    orn_atom zero{};
    atom_setlong(&zero, 0);
    // Starts the value at 0, so reading it before anything was set gives one atom.
    object_attr_setvalueof(x, x->attr, 1, &zero);
    return x;
}

orn_err likevexil_get(LikeVexil *x, long *argc, orn_atom **argv) {
    return object_attr_getvalueof(x, x->attr, argc, argv);
}
orn_err likevexil_set(LikeVexil *x, long argc, orn_atom *argv) {
    return object_attr_setvalueof(x, x->attr, argc, argv);
}

} // namespace

void *binding_observer_notify(void *x, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    // Sender and data are recorded as plain pointers, without ownership, in the order the
    // notifications arrive.
    static_cast<Observer *>(x)->test->heard_.push_back({x, msg, sender, data});
    return nullptr;
}

void BindingTest::SetUp() {
    HostTest::SetUp();
    // Classes are forgotten at every shutdown.
    observer_class = class_new("binding.observer", nullptr, nullptr, sizeof(Observer), nullptr, ORN_ARG_END);
    class_addmethod(observer_class, orn_method_cast(binding_observer_notify), "notify", ORN_ARG_CODE,
                    ORN_ARG_END);
    // Registered outside the box name space, as observers are made with object_alloc and not from
    // box text. The class below goes among the boxes, so that patcher_newbox finds it by name.
    class_register(cs->s_nobox, observer_class);

    likevexil_class = class_new("bind.likevexil", orn_method_cast(likevexil_new), nullptr, sizeof(LikeVexil),
                                nullptr, ORN_ARG_GIMME, ORN_ARG_END);
    class_addmethod(likevexil_class, orn_method_cast(method_true), "isvexil", ORN_ARG_CODE, ORN_ARG_END);
    class_addmethod(likevexil_class, orn_method_cast(likevexil_get), "getvalueof", ORN_ARG_CODE, ORN_ARG_END);
    class_addmethod(likevexil_class, orn_method_cast(likevexil_set), "setvalueof", ORN_ARG_CODE, ORN_ARG_END);
    class_register(cs->s_box, likevexil_class);
    // Leaves the print log empty, so a test's first take_printed holds only its own lines.
    orn::print_log_clear();
}

void BindingTest::TearDown() {
    // The observers are not in a patcher that would free them, so the fixture does it, before the
    // host shuts down.
    for (void *o : observers_)
        freeobject(o);
    observers_.clear();
    HostTest::TearDown();
}

void *BindingTest::make(const std::string &text, const char *varname, void *patcher) {
    void *box = orn::patcher_newbox(patcher ? patcher : top, text.c_str(), varname);
    orn::service_queues();
    return box;
}

Probe BindingTest::probe(const std::string &text, const std::string &label, void *patcher) {
    Probe p = make_probe(patcher ? patcher : top, text, label);
    orn::service_queues();
    return p;
}

// Returns the inner patcher, in which boxes can be made; the box around it is handed out through
// holder, for tests that need to free or rename it.
void *BindingTest::subpatcher(const std::string &name, void *patcher, void **holder) {
    void *box = orn::patcher_newbox(patcher ? patcher : top, ("patcher " + name).c_str());
    if (holder) *holder = box;
    return orn::box_subpatcher(box);
}

void BindingTest::bindto(void *box, const std::string &path) {
    send_selector(box, "bindto", path);
    orn::service_queues();
}

void BindingTest::bindto_nothing(void *box) {
    orn::box_send(box, gensym("bindto"), 0, nullptr);
    orn::service_queues();
}

// One argument that is the empty symbol, a different message from the one bindto_nothing sends,
// which has no argument at all.
void BindingTest::bindto_empty(void *box) {
    orn_atom a{};
    atom_setsym(&a, cs->s_empty);
    orn::box_send(box, gensym("bindto"), 1, &a);
    orn::service_queues();
}

void *BindingTest::observe(void *server) {
    auto *o = static_cast<Observer *>(object_alloc(observer_class));
    // Set before attaching, since the notify method uses it without a check.
    o->test = this;
    object_attach_byptr(o, server);
    observers_.push_back(o);
    return o;
}

long BindingTest::heard_count(orn_symbol *msg, void *listener) const {
    // With no listener given, a notification heard by two observers counts twice.
    return long(std::count_if(heard_.begin(), heard_.end(), [&](const Heard &h) {
        return h.msg == msg && (!listener || h.listener == listener);
    }));
}

std::vector<std::string> BindingTest::take_console() {
    std::vector<std::string> out;
    // Keeps errors and warnings in console order. The clear afterwards drops the skipped posts
    // too.
    for (const auto &line : orn::console_lines())
        if (line.kind != orn::ConsoleKind::Post) out.push_back(line.text);
    orn::console_clear();
    return out;
}

std::vector<std::string> BindingTest::take_printed(const std::string &label) {
    std::vector<std::string> out = printed(label);
    orn::print_log_clear();
    return out;
}

std::string BindingTest::varname(void *box) {
    orn_symbol *s = jbox_get_varname(box);
    return s ? s->s_name : "";
}

std::string BindingTest::bindto_text(vexil_object *x) { return sym_text(x->binding.bindto); }

bool BindingTest::attached(void *x, void *server) {
    // Looks in the list of servers x is attached to, so the order of the two arguments matters.
    std::vector<void *> servers = orn::object_servers(x);
    return std::find(servers.begin(), servers.end(), server) != servers.end();
}

std::vector<std::string> BindingTest::middle_cords(void *box) {
    std::vector<std::string> out;
    for (const orn::Cord &c : orn::patcher_cords(jbox_get_patcher(box)))
        if (c.src_box == box && c.outlet == 1)
            out.push_back(varname(c.dst_box) + ":" + std::to_string(c.inlet));
    return out;
}

std::string sym_text(const orn_symbol *s) { return s ? s->s_name : "<none>"; }

} // namespace vexil_test
