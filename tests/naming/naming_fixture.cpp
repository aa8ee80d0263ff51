#include "naming_fixture.h"

orn_common_symbols *vexil_common;
vexil_symbols vexil_sym;

namespace vexil_test {
namespace {

struct Observer {
    orn_object ob;
    NamingTest *test;
};

orn_class *observer_class = nullptr;

} // namespace

void *observer_notify(void *x, orn_symbol *, orn_symbol *msg, void *sender, void *) {
    static_cast<Observer *>(x)->test->observed_.push_back({msg, sender});
    return nullptr;
}

void NamingTest::SetUp() {
    HostTest::SetUp();
    vexil_common = common_symbols_gettable();
    vexil_sym.top = gensym("<<top>>");
    vexil_sym.poly = gensym("poly~");
    vexil_sym.vexilstorage = gensym("vexilstorage");
    // Classes are forgotten at every shutdown.
    observer_class = class_new("naming.observer", nullptr, nullptr, sizeof(Observer), nullptr, ORN_ARG_END);
    class_addmethod(observer_class, reinterpret_cast<orn_method>(observer_notify), "notify", ORN_ARG_CODE,
                    ORN_ARG_END);
    class_register(cs->s_nobox, observer_class);
    orn::storage_log_clear();
}

void NamingTest::TearDown() {
    for (void *o : observers_) freeobject(o);
    observers_.clear();
    HostTest::TearDown();
}

void *NamingTest::voice(void *box, long index) {
    void *host = jbox_get_object(box);
    long at = 0;
    void *p = nullptr;
    for (long i = 0; i <= index; ++i) p = object_subpatcher(host, &at, nullptr);
    return p;
}

std::string NamingTest::varname(void *box) {
    orn_symbol *s = jbox_get_varname(box);
    return s ? s->s_name : "";
}

void *NamingTest::make_box(void *patcher, const std::string &text, const char *varname) {
    void *box = orn::patcher_newbox(patcher, text.c_str(), varname);
    orn::service_queues();
    return box;
}

void *NamingTest::nest(void *parent, long depth, std::vector<void *> *holders) {
    void *p = parent;
    for (long i = 0; i < depth; ++i) {
        void *box = orn::patcher_newbox(p, "patcher");
        if (holders) holders->push_back(box);
        p = orn::box_subpatcher(box);
    }
    return p;
}

void NamingTest::bubble(vexil_object *x, orn_symbol *message) {
    void *args[1] = {message};
    object_method_imp(x, gensym("bubble_now"), 1, args);
}

void *NamingTest::observe(void *server) {
    auto *o = static_cast<Observer *>(object_alloc(observer_class));
    o->test = this;
    object_attach_byptr(o, server);
    observers_.push_back(o);
    return o;
}

std::string text(const orn_symbol *s) { return s ? s->s_name : "<none>"; }

} // namespace vexil_test
