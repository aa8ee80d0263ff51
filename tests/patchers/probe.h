// A fresh host without the module, and "probe", a small box class that
// records what the host does to it: its creation context, the notifications
// it receives, "userconnect", value writes, and its saved data.
#pragma once

#include "support/host_fixture.h"

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <cstddef>
#include <string>
#include <vector>

namespace probe {

struct Created {
    void *object;
    std::string args;      // the box arguments as text
    long frame_kind;       // kind of the innermost event-context frame, 0 without one
    void *bound_p;         // the object bound to "#P"
    void *bound_d;         // the object bound to "#D"
    void *obex_p, *obex_b; // "#P" and "#B" of its extra store
};

struct Notified {
    void *client;
    void *sender;
    orn_symbol *msg;
    void *data;
    bool box_object_live; // for a going-away box: whether its object was still there
};

struct Written {
    void *object;
    std::string value;
    long frame_kind, frame_subtype;
    void *frame_object;
};

struct World {
    std::vector<Created> created;
    std::vector<Notified> notified;
    std::vector<std::pair<void *, void *>> userconnects; // object, outlet
    std::vector<Written> written;
    std::vector<void *> freed;
};

inline World &world() {
    static World w;
    return w;
}

struct Probe {
    orn_object ob;
    void *obex;
    orn_outlet *out;
    void *right;
    orn_dictionary *kept; // a copy of the saved data it was made from, written back on save
    std::vector<orn_atom> *value;
};

inline orn_atom lng(orn_long v) {
    orn_atom a{};
    atom_setlong(&a, v);
    return a;
}
inline orn_atom flt(double v) {
    orn_atom a{};
    atom_setfloat(&a, v);
    return a;
}
inline orn_atom sym(const char *s) {
    orn_atom a{};
    atom_setsym(&a, gensym(s));
    return a;
}
inline orn_atom obj(void *o) {
    orn_atom a{};
    atom_setobj(&a, o);
    return a;
}

inline std::string text(long argc, const orn_atom *argv) {
    std::string out;
    for (long i = 0; i < argc; ++i) {
        if (i) out += ' ';
        const orn_atom &a = argv[i];
        if (a.a_type == ORN_ATOM_LONG)
            out += std::to_string(a.a_w.w_long);
        else if (a.a_type == ORN_ATOM_FLOAT)
            out += std::to_string(a.a_w.w_float);
        else if (a.a_type == ORN_ATOM_SYM)
            out += a.a_w.w_sym->s_name;
        else
            out += "?";
    }
    return out;
}

inline orn_class *&probe_class() {
    static orn_class *c = nullptr;
    return c;
}

inline void *probe_new(orn_symbol *, long argc, orn_atom *argv) {
    auto *x = static_cast<Probe *>(object_alloc(probe_class()));
    void *p = nullptr, *b = nullptr;
    object_obex_lookup(x, gensym("#P"), &p);
    object_obex_lookup(x, gensym("#B"), &b);
    orn_eventcontext *f = eventcontext_get();
    orn_object *d = gensym("#D")->s_thing;
    world().created.push_back({x, text(argc, argv), f ? f->kind : 0, gensym("#P")->s_thing, d, p, b});
    x->right = inlet_new(x, nullptr);
    x->out = outlet_new(x, nullptr);
    x->value = new std::vector<orn_atom>;
    if (d) x->kept = static_cast<orn_dictionary *>(object_clone(d));
    if (p) object_attach_byptr(x, p);
    return x;
}

inline void *probe_free(Probe *x) {
    world().freed.push_back(x);
    if (x->kept) object_free(x->kept);
    delete x->value;
    return nullptr;
}

inline void *probe_notify(Probe *x, orn_symbol *, orn_symbol *msg, void *sender, void *data) {
    bool object_live = false;
    if (msg == common_symbols_gettable()->s_free && jbox_get_object(sender))
        object_live = orn::object_is_live(jbox_get_object(sender));
    world().notified.push_back({x, sender, msg, data, object_live});
    return nullptr;
}

inline void *probe_userconnect(Probe *x, void *outlet) {
    world().userconnects.emplace_back(x, outlet);
    return nullptr;
}

inline void *probe_append(Probe *x, orn_dictionary *d) {
    if (x->kept) dictionary_clone_to_existing(x->kept, d);
    return nullptr;
}

inline orn_err probe_get(Probe *x, long *argc, orn_atom **argv) {
    long n = long(x->value->size());
    *argv = static_cast<orn_atom *>(sysmem_newptr(long(sizeof(orn_atom)) * (n ? n : 1)));
    for (long i = 0; i < n; ++i)
        (*argv)[i] = (*x->value)[size_t(i)];
    *argc = n;
    return ORN_ERR_NONE;
}

inline orn_err probe_set(Probe *x, long argc, orn_atom *argv) {
    x->value->assign(argv, argv + argc);
    orn_eventcontext *f = eventcontext_get();
    world().written.push_back(
        {x, text(argc, argv), f ? f->kind : 0, f ? f->subtype : 0, f ? f->object : nullptr});
    return ORN_ERR_NONE;
}

inline void probe_anything(Probe *x, orn_symbol *s, long argc, orn_atom *argv) {
    outlet_anything_long(x->out, s, argc, argv);
}

// Registers "probe" in the "box" namespace of the current host.
inline void register_probe() {
    world() = World{};
    orn_class *c = class_new("probe", orn_method_cast(probe_new), orn_method_cast(probe_free), sizeof(Probe),
                             nullptr, ORN_ARG_GIMME, 0);
    class_obexoffset_set(c, offsetof(Probe, obex));
    class_addmethod(c, orn_method_cast(probe_notify), "notify", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(probe_userconnect), "userconnect", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(probe_append), "appendtodictionary", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(probe_get), "getvalueof", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(probe_set), "setvalueof", ORN_ARG_CODE, 0);
    class_addmethod(c, orn_method_cast(probe_anything), "anything", ORN_ARG_GIMME, 0);
    class_register(gensym("box"), c);
    probe_class() = c;
}

// Notifications of one message received by any probe.
inline std::vector<Notified> received(orn_symbol *msg) {
    std::vector<Notified> out;
    for (auto &n : world().notified)
        if (n.msg == msg) out.push_back(n);
    return out;
}

// A fresh host without the module, with "probe" registered and a top
// patcher named "top".
class HostFixture : public vexil_test::HostBase {
  protected:
    void SetUp() override {
        HostBase::SetUp();
        register_probe();
        orn::console_clear();
        top = orn::patcher_new("top");
    }

    // Restarts the host, as a user closing everything and opening again.
    void restart() {
        shutdown_and_start();
        register_probe();
        orn::console_clear();
        top = nullptr;
    }

    static std::vector<std::string> errors() { return console_texts(orn::ConsoleKind::Error); }
};

// The short names the host-patcher tests write atoms and read the probes'
// record with: `using namespace probe::short_names;`.
namespace short_names {
using probe::flt;
using probe::lng;
using probe::obj;
using probe::sym;
using probe::world;
} // namespace short_names

} // namespace probe
