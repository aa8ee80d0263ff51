#include "naming_fixture.h"

namespace vexil_test {

void NamingTest::SetUp() {
    HostTest::SetUp();
    vexil_common = common_symbols_gettable();
    vexil_intern_companion_symbols();
    orn::storage_log_clear();
}

void *NamingTest::voice(void *box, long index) {
    void *host = jbox_get_object(box);
    long at = 0;
    void *p = nullptr;
    for (long i = 0; i <= index; ++i)
        p = object_subpatcher(host, &at, nullptr);
    return p;
}

std::string NamingTest::varname(void *box) {
    orn_symbol *s = jbox_get_varname(box);
    return s ? s->s_name : "";
}

void *NamingTest::make_box(void *patcher, const std::string &text, const char *varname) {
    void *box = orn::patcher_newbox(patcher, text.c_str(), varname);
    run_queues();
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

std::string text(const orn_symbol *s) { return s ? s->s_name : "<none>"; }

} // namespace vexil_test
