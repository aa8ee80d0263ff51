// A fresh host with the module loaded, and the few steps every parameter
// test takes: boxes by text, messages by text, values as text, and the
// parameter system's log.
#pragma once

#include "support/fixture.h"
#include "vexil.h"

#include <orn/runtime.h>

#include <string>
#include <vector>

namespace vexil_test {

// "paramtest.source ATOMS": a box class of the tests holding a value, nothing
// when made without arguments. It answers "getvalueof", "setvalueof" (which
// notifies the value change) and "vexilpullvalue" (which answers pull_answer).
struct SourceObject {
    orn_object ob;
    void *obex;
    std::vector<orn_atom> *value;
};

inline orn_class *source_class = nullptr;
inline int pull_answer = 0;

inline void *source_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<SourceObject *>(object_alloc(source_class));
    if (x) x->value = new std::vector<orn_atom>(argv, argv + argc);
    return x;
}

inline void source_free(SourceObject *x) { delete x->value; }

inline orn_err source_get(SourceObject *x, long *argc, orn_atom **argv) {
    *argc = long(x->value->size());
    *argv = static_cast<orn_atom *>(sysmem_newptr(long(sizeof(orn_atom) * (x->value->size() + 1))));
    for (size_t i = 0; i < x->value->size(); ++i)
        (*argv)[i] = (*x->value)[i];
    return 0;
}

inline orn_err source_set(SourceObject *x, long argc, orn_atom *argv) {
    x->value->assign(argv, argv + argc);
    object_notify(x, common_symbols_gettable()->s_modified, nullptr);
    return 0;
}

inline void *source_pull(SourceObject *) { return &pull_answer; }

class ParameterTest : public HostTest {
  public:
    void SetUp() override {
        HostTest::SetUp();
        source_class =
            class_new("paramtest.source", orn_method_cast(&source_new), orn_method_cast(&source_free),
                      sizeof(SourceObject), nullptr, ORN_ARG_GIMME, 0);
        class_addmethod(source_class, orn_method_cast(&source_get), "getvalueof", ORN_ARG_CODE, 0);
        class_addmethod(source_class, orn_method_cast(&source_set), "setvalueof", ORN_ARG_CODE, 0);
        class_addmethod(source_class, orn_method_cast(&source_pull), "vexilpullvalue", ORN_ARG_CODE, 0);
        class_register(cs->s_box, source_class);
    }

    static orn_symbol *sym(const char *text) { return gensym(text); }

    // A box made from text in the top patcher; none when refused.
    void *box(const char *text, const char *varname = nullptr) {
        return orn::patcher_newbox(top, text, varname);
    }
    static vexil_object *vexil(void *box) { return static_cast<vexil_object *>(jbox_get_object(box)); }

    // A vexil box whose left outlet goes to a print box; load has run.
    void *printed_vexil(const char *text) {
        void *v = box(text);
        void *p = box("print out");
        EXPECT_TRUE(orn::patcher_connect(v, 0, p, 0));
        orn::service_queues();
        orn::print_log_clear();
        orn::parameter_log_clear();
        return v;
    }

    // "int 7", "assign foo", "list 1 2": the selector and its atoms to the box.
    static void send(void *box, const std::string &message) {
        std::vector<orn_atom> a = atoms(message);
        orn_symbol *selector = atom_getsym(a.data());
        orn::box_send(box, selector, long(a.size()) - 1, a.data() + 1);
    }

    // The object's value as text, through its "getvalueof".
    static std::string value_of(void *x) {
        long argc = 0;
        orn_atom *argv = nullptr;
        object_getvalueof(x, &argc, &argv);
        return owned_text(argc, argv);
    }
    // An attribute of x as text.
    static std::string attr_text(void *x, const char *attr) {
        long argc = 0;
        orn_atom *argv = nullptr;
        object_attr_getvalueof(x, gensym(attr), &argc, &argv);
        return owned_text(argc, argv);
    }
    // Atoms handed out to the caller as text; the atoms are freed.
    static std::string owned_text(long argc, orn_atom *argv) {
        std::string text = text_of(argc, argv);
        sysmem_freeptr(argv);
        return text;
    }

    static void set_mode(void *x, long on) { object_attr_setlong(x, sym("parameter_enable"), on); }

    // The texts print boxes printed since the last clear.
    static std::vector<std::string> printed() {
        std::vector<std::string> out;
        for (const auto &l : orn::print_log())
            out.push_back(l.text);
        return out;
    }

    // The calls x made to the parameter system, as "setvalueof 1: 7",
    // "info 2: 2" or "changed 1: 5" (the number, then the atoms).
    static std::vector<std::string> calls(void *x) {
        std::vector<std::string> out;
        for (const auto &e : orn::parameter_log()) {
            if (e.object != x) continue;
            const char *kind = e.call == orn::ParameterCall::SetValueOf ? "setvalueof"
                               : e.call == orn::ParameterCall::SetInfo  ? "info"
                                                                        : "changed";
            out.push_back(std::string(kind) + " " + std::to_string(e.number) + ": " +
                          text_of(long(e.atoms.size()), e.atoms.data()));
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

} // namespace vexil_test
