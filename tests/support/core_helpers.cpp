/*
 * Makes vexil instances in a patcher, drives them with messages written as text and turns what
 * comes back into text that a test can compare. An instance is made first, then the queues run,
 * then the logs are cleared, so a test starts after the queued start-up work and does not see its
 * output. Messages and attribute writes go through atoms(), and reads come back through text_of().
 * Notifications are recorded by a small class of its own, which writes into a vector that the test
 * owns.
 */
#include "support/core_helpers.h"

namespace vexil_test {

vexil_object *vexil_of(void *box) { return static_cast<vexil_object *>(jbox_get_object(box)); }

Probe make_probe(void *patcher, const std::string &text, const std::string &label) {
    Probe p;
    p.box = orn::patcher_newbox(patcher, text.c_str());
    p.x = p.box ? vexil_of(p.box) : nullptr;
    p.print = orn::patcher_newbox(patcher, ("print " + label).c_str());
    // A box without an object has no outlet to connect, but its print box exists all the same, so
    // a caller tests p.x to tell the two cases apart.
    if (p.x) orn::patcher_connect(p.box, 0, p.print, 0);
    return p;
}

void free_probe(const Probe &p) {
    orn::box_free(p.box);
    orn::box_free(p.print);
}

void run_queues() { orn::service_queues(); }

Probe CoreTest::ready(const std::string &args) {
    Probe p = make_probe(top, "vexil foo" + args);
    run_queues();
    orn::print_log_clear();
    return p;
}

void OneVexilTest::SetUp() {
    CoreTest::SetUp();
    box = orn::patcher_newbox(top, "vexil foo");
    x = vexil_of(box);
    ASSERT_NE(x, nullptr);
    run_queues();
    orn::console_clear();
    orn::print_log_clear();
}

std::vector<std::string> printed(const std::string &label) {
    std::vector<std::string> out;
    for (const auto &line : orn::print_log())
        if (line.label == label) out.push_back(line.text);
    return out;
}

orn_err send_selector(void *box, const std::string &selector, const std::string &args) {
    std::vector<orn_atom> a = atoms(args);
    return orn::box_send(box, gensym(selector.c_str()), long(a.size()), a.data());
}

orn_err send(void *box, const std::string &message) {
    std::vector<orn_atom> a = atoms(message);
    orn_common_symbols *cs = common_symbols_gettable();
    // The first atom picks the selector: "" sends a bang, "foo 1 2" sends foo with two arguments,
    // "1 2" sends list with both atoms, and "5" sends int with one.
    if (a.empty()) return orn::box_send(box, cs->s_bang, 0, nullptr);
    if (a[0].a_type == ORN_ATOM_SYM)
        return orn::box_send(box, a[0].a_w.w_sym, long(a.size() - 1), a.data() + 1);
    if (a.size() > 1) return orn::box_send(box, cs->s_list, long(a.size()), a.data());
    return orn::box_send(box, a[0].a_type == ORN_ATOM_LONG ? cs->s_int : cs->s_float, 1, a.data());
}

std::string attr_text(void *x, const std::string &attr) {
    long argc = 0;
    orn_atom *argv = nullptr;
    object_attr_getvalueof(x, gensym(attr.c_str()), &argc, &argv);
    std::string out = text_of(argc, argv);
    // The getter leaves the atoms in memory that the caller frees, so the text is built before
    // this line.
    sysmem_freeptr(argv);
    return out;
}

orn_err set_attr(void *x, const std::string &attr, const std::string &text) {
    std::vector<orn_atom> a = atoms(text);
    return object_attr_setvalueof(x, gensym(attr.c_str()), long(a.size()), a.data());
}

std::vector<orn_atom> value_atoms(void *x) {
    long argc = 0;
    orn_atom *argv = nullptr;
    object_getvalueof(x, &argc, &argv);
    // With no atoms handed out argv stays null, and the range is then empty whatever argc says.
    std::vector<orn_atom> out(argv, argv + (argv ? argc : 0));
    sysmem_freeptr(argv);
    return out;
}

std::string value_text(void *x) {
    long argc = 0;
    orn_atom *argv = nullptr;
    orn_err err = object_getvalueof(x, &argc, &argv);
    std::string out = err ? "<err " + std::to_string(err) + ">" : text_of(argc, argv);
    sysmem_freeptr(argv);
    return out;
}

namespace {

struct observer {
    orn_object ob;
    std::vector<Notice> *log;
};

void *observer_notify(observer *o, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    if (!o->log) return nullptr;
    Notice n{msg, sender, data};
    // Outside an event frame the three frame fields keep the zero and null defaults of Notice.
    if (const orn_eventcontext *frame = eventcontext_get()) {
        n.frame_kind = frame->kind;
        n.frame_subtype = frame->subtype;
        n.frame_object = frame->object;
    }
    o->log->push_back(n);
    return nullptr;
}

orn_class *observer_class() {
    orn_common_symbols *cs = common_symbols_gettable();
    orn_symbol *name = gensym("core_observer");
    // Looked up by name on each call instead of kept in a static, because the host is restarted
    // between tests and a kept class pointer would outlive it.
    if (orn_class *c = class_getifloaded(cs->s_nobox, name)) return c;
    orn_class *c = class_new("core_observer", nullptr, nullptr, long(sizeof(observer)), nullptr, ORN_ARG_END);
    class_addmethod(c, orn_method_cast(observer_notify), "notify", ORN_ARG_CODE, ORN_ARG_END);
    class_register(cs->s_nobox, c);
    return c;
}

} // namespace

void *make_observer(void *server, std::vector<Notice> *log) {
    auto *o = static_cast<observer *>(object_alloc(observer_class()));
    // The log is set before attaching, so a notification that arrives from then on finds it.
    o->log = log;
    object_attach_byptr(o, server);
    return o;
}

long notice_count(const std::vector<Notice> &log, orn_symbol *msg) {
    long n = 0;
    for (const Notice &h : log)
        n += h.msg == msg;
    return n;
}

std::string self_type(vexil_object *x) {
    if (!x->self_attr) return "<none>";
    auto *type = static_cast<orn_symbol *>(
        object_method_imp(x->self_attr, common_symbols_gettable()->s_gettype, 0, nullptr));
    return type ? type->s_name : "<none>";
}

} // namespace vexil_test
