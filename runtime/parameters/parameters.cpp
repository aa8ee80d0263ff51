// The parameter system.
//
// A parameter class (class_parameter_init) has the class attribute
// "parameter_enable"; each of its instances gets, from object_parameter_init,
// a dynamic attribute "valueof" (the instance's value, read and written
// through its "getvalueof" and "setvalueof") which carries the attributes
// "parameter_initial" (atoms) and "parameter_initial_enable" (long).
//
// Senders of the resulting notifications follow the core's rules: a write of
// "parameter_enable" is sent by the instance; a write of one of the two
// attributes of "valueof" is sent by the "valueof" attribute object, and
// reaches the instance's clients because "valueof" belongs to the instance.
//
// A value taken over by object_parameter_value_setvalueof is handed back
// through the instance's "setvalueof" from the instance's own queue element,
// so nothing is stored before the host services its queues.
#include "parameters/parameters.hpp"

#include "attributes/attributes.hpp"
#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <orn/runtime.h>

#include <cstdarg>
#include <unordered_map>

namespace orn::rt::params {
namespace {

struct Settings {
    bool at_once = true;
    bool in_dovu = false;
    bool in_orntilde = false;
};

struct System {
    // Each record lies in the pool of records (atoms/records.hpp), made
    // while its object is, so a write that reads it reads memory near the
    // object's other records.
    std::unordered_map<void *, State, std::hash<void *>, std::equal_to<void *>,
                       RecordAllocator<std::pair<void *const, State>>>
        states;
    Settings settings;
    std::vector<orn::ParameterEvent> log;
    orn_symbol *parameter_enable = nullptr, *valueof = nullptr;
    orn_symbol *parameter_initial = nullptr, *parameter_initial_enable = nullptr;
};

System &sys() {
    static System *s = new System;
    return *s;
}

using Getter = orn_err (*)(void *, void *, long *, orn_atom **);

bool owned_kind(const orn_atom &a) { return atomisdictionary(&a) || atomisatomarray(&a) || atomisstring(&a); }

void free_pending(Pending &p) {
    for (void *c : p.clones)
        object_free(c);
    p.clones.clear();
}

void release(State &s) {
    qelem_free(s.handback);
    s.handback = nullptr;
    for (auto &p : s.pending)
        free_pending(p);
    s.pending.clear();
}

void record(orn::ParameterCall call, void *x, long number, long argc, const orn_atom *argv) {
    orn::ParameterEvent e;
    e.call = call;
    e.object = x;
    e.number = number;
    if (argc > 0 && argv) e.atoms.assign(argv, argv + argc);
    sys().log.push_back(std::move(e));
}

// The instance's queue element: every waiting value, oldest first, goes back
// through "setvalueof". A store may take over a further value meanwhile; it
// waits for the next run.
void handback_task(void *x) {
    State *s = state(x);
    if (!s) return;
    size_t n = s->pending.size();
    for (size_t i = 0; i < n; ++i) {
        s = state(x);
        if (!s || s->pending.empty()) return;
        Pending p = std::move(s->pending.front());
        s->pending.pop_front();
        object_setvalueof(x, static_cast<long>(p.atoms.size()), p.atoms.data());
        free_pending(p);
    }
}

// "parameter_enable": kept in the parameter state, 0 for an object without one.
orn_long enable_read(void *x) {
    State *s = state(x);
    return s ? s->enable : 0;
}

orn_err enable_get(void *x, void *, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_NONE;
    if (*argc == 0 || !*argv) {
        *argv = static_cast<orn_atom *>(sysmem_newptr(sizeof(orn_atom)));
        if (!*argv) {
            *argc = 0;
            return ORN_ERR_OUT_OF_MEM;
        }
    }
    *argc = 1;
    orn_atom &a = **argv;
    a.a_type = ORN_ATOM_LONG;
    a.a_w.w_long = enable_read(x);
    return ORN_ERR_NONE;
}

orn_err enable_set(void *x, void *, long argc, orn_atom *argv) {
    State *s = state(x);
    if (!s) return ORN_ERR_GENERIC;
    if (argc < 1 || !argv) return ORN_ERR_NONE;
    s->enable = atom_getlong(argv);
    return ORN_ERR_NONE;
}

// "valueof": the instance's own value.
orn_err valueof_get(void *x, void *, long *argc, orn_atom **argv) {
    if (!argc || !argv) return ORN_ERR_NONE;
    long n = 0;
    orn_atom *a = nullptr;
    orn_err e = object_getvalueof(x, &n, &a);
    if (e != ORN_ERR_NONE) {
        sysmem_freeptr(a);
        return e;
    }
    if (*argc > 0 && *argv) {
        if (n < *argc) *argc = n;
        sysmem_copyptr(a, *argv, static_cast<long>(sizeof(orn_atom)) * *argc);
        sysmem_freeptr(a);
    } else {
        *argc = n;
        *argv = a;
    }
    return ORN_ERR_NONE;
}

orn_err valueof_set(void *x, void *, long argc, orn_atom *argv) { return object_setvalueof(x, argc, argv); }

// Makes "valueof" with its two attributes and adds it to x; none when x
// already has an attribute of that name.
orn_object *make_valueof(void *x) {
    System &y = sys();
    if (object_attr_get(x, y.valueof)) return nullptr;
    const orn_common_symbols &k = cs();
    void *v = attribute_new(y.valueof->s_name, k.s_atom, ORN_ATTR_GET_OPAQUE | ORN_ATTR_SET_OPAQUE,
                            orn_method_cast(&valueof_get), orn_method_cast(&valueof_set));
    if (!v) return nullptr;
    void *initial = attribute_new(y.parameter_initial->s_name, k.s_atom, 0, nullptr, nullptr);
    void *enable = attribute_new(y.parameter_initial_enable->s_name, k.s_long, 0, nullptr, nullptr);
    if (initial) object_addattr(v, initial);
    if (enable) {
        object_addattr(v, enable);
        // An enable that was never written reads 0 rather than nothing.
        orn_atom zero;
        atom_setlong(&zero, 0);
        using Setter = orn_err (*)(void *, void *, long, orn_atom *);
        auto set = reinterpret_cast<Setter>(object_method_imp(enable, hs().set_default, 0, nullptr));
        if (set) set(v, enable, 1, &zero);
    }
    if (object_addattr(x, v) != ORN_ERR_NONE) {
        freeobject(v);
        return nullptr;
    }
    return static_cast<orn_object *>(v);
}

// Forgets every record; objects still live no longer point to theirs.
void forget_states(System &y) {
    for (auto &[x, s] : y.states) {
        if (still_live(x, s.serial)) st(x)->param_state = nullptr;
        release(s);
    }
    y.states.clear();
}

void init() {
    System &y = sys();
    forget_states(y);
    y.log.clear();
    y.settings = Settings{};
    y.parameter_enable = gensym("parameter_enable");
    y.valueof = gensym("valueof");
    y.parameter_initial = gensym("parameter_initial");
    y.parameter_initial_enable = gensym("parameter_initial_enable");
    hub_class_init();
}

void shutdown() {
    System &y = sys();
    forget_states(y);
    y.states.clear();
    y.log.clear();
    withhold_forget();
    hub_class_forget();
}

const bool registered = add_subsystem("parameters", &init, &shutdown);

} // namespace

State *state_by_table(void *x) {
    auto &m = sys().states;
    auto it = m.find(x);
    if (it == m.end()) return nullptr;
    if (!still_live(x, it->second.serial)) {
        // Left behind by an object freed without object_parameter_free.
        release(it->second);
        m.erase(it);
        return nullptr;
    }
    return &it->second;
}

} // namespace orn::rt::params

using namespace orn::rt;
using namespace orn::rt::params;

extern "C" {

ORN_API orn_err class_parameter_addmethod(orn_class *c, orn_method fn, const char *name, long flags, ...) {
    va_list ap;
    va_start(ap, flags);
    orn_err e = add_method_v(c, fn, name, ap, flags, true);
    va_end(ap);
    return e;
}

ORN_API orn_err class_parameter_init(orn_class *c) {
    if (!api_check(c != nullptr, "class_parameter_init", "null class")) return ORN_ERR_INVALID_PTR;
    if (c->parameter_class) return ORN_ERR_NONE;
    System &y = sys();
    void *attr = attr_offset_new(y.parameter_enable->s_name, cs().s_long, 0, orn_method_cast(&enable_get),
                                 orn_method_cast(&enable_set), 0);
    if (!attr) return ORN_ERR_GENERIC;
    attr_add_long_reader(orn_method_cast(&enable_get), &enable_read);
    orn_err e = class_addattr(c, attr);
    if (e != ORN_ERR_NONE) return e;
    class_attr_addattr_parse(c, y.parameter_enable->s_name, "label", cs().s_symbol, 0,
                             "\"Parameter Mode Enable\"");
    class_attr_addattr_parse(c, y.parameter_enable->s_name, "style", cs().s_symbol, 0, "onoff");
    class_attr_addattr_parse(c, y.parameter_enable->s_name, "save", cs().s_long, 0, "1");
    c->parameter_class = true;
    return ORN_ERR_NONE;
}

ORN_API orn_err object_parameter_init(void *x, long type) {
    ObjectState *host = state_of(x);
    if (!api_check(host != nullptr, "object_parameter_init", "not a live object")) return ORN_ERR_INVALID_PTR;
    // A record left under this address by a freed object is released here.
    if (state_by_table(x)) return ORN_ERR_NONE;
    System &y = sys();
    State s;
    s.serial = host->serial;
    s.type = type;
    s.initialized = y.settings.at_once;
    s.handback = qelem_new(x, orn_method_cast(&handback_task));
    auto *ob = static_cast<orn_object *>(x);
    if (ob->o_class && ob->o_class->parameter_class) s.valueof = make_valueof(x);
    host->param_state = &(y.states[x] = std::move(s));
    return ORN_ERR_NONE;
}

ORN_API void object_parameter_free(void *x) {
    auto &m = sys().states;
    auto it = m.find(x);
    if (it == m.end()) return;
    if (still_live(x, it->second.serial)) st(x)->param_state = nullptr;
    release(it->second);
    m.erase(it);
}

ORN_API long object_parameter_is_initialized(void *x) {
    State *s = state(x);
    return s && s->initialized ? 1 : 0;
}

ORN_API long object_parameter_is_in_Dovu(void *) { return sys().settings.in_dovu ? 1 : 0; }

ORN_API long object_parameter_is_in_orntilde(void *) { return sys().settings.in_orntilde ? 1 : 0; }

ORN_API orn_err object_parameter_value_setvalueof(void *x, long argc, orn_atom *argv, long final) {
    if (!api_check(argc >= 0 && (argc == 0 || argv), "object_parameter_value_setvalueof",
                   "bad count or atoms"))
        return ORN_ERR_GENERIC;
    record(orn::ParameterCall::SetValueOf, x, final, argc, argv);
    State *s = state(x);
    if (!s) return ORN_ERR_INVALID_PTR;
    Pending p;
    p.atoms.assign(argv, argv + argc);
    for (auto &a : p.atoms) {
        if (!owned_kind(a)) continue;
        void *copy = object_clone(atom_getobj(&a));
        if (!copy) continue;
        atom_setobj(&a, copy);
        p.clones.push_back(copy);
    }
    s->pending.push_back(std::move(p));
    qelem_set(s->handback);
    return ORN_ERR_NONE;
}

ORN_API orn_err object_parameter_setinfo(void *x, long info, long argc, orn_atom *argv) {
    if (!api_check(argc >= 0 && (argc == 0 || argv), "object_parameter_setinfo", "bad count or atoms"))
        return ORN_ERR_GENERIC;
    record(orn::ParameterCall::SetInfo, x, info, argc, argv);
    return state(x) ? ORN_ERR_NONE : ORN_ERR_INVALID_PTR;
}

ORN_API orn_err object_parameter_value_changed_nonotify(void *x, long blocking) {
    long n = 0;
    orn_atom *a = nullptr;
    if (state(x) && object_getvalueof(x, &n, &a) != ORN_ERR_NONE) n = 0;
    record(orn::ParameterCall::Changed, x, blocking, n, a);
    sysmem_freeptr(a);
    return state(x) ? ORN_ERR_NONE : ORN_ERR_INVALID_PTR;
}

} // extern "C"

namespace orn {

ORN_API const std::vector<ParameterEvent> &parameter_log() { return sys().log; }
ORN_API void parameter_log_clear() { sys().log.clear(); }

ORN_API void parameters_set_initialize_at_once(bool on) { sys().settings.at_once = on; }

ORN_API void parameters_initialize() {
    for (auto &[x, s] : sys().states)
        s.initialized = true;
}

ORN_API void parameters_set_in_Dovu(bool on) { sys().settings.in_dovu = on; }
ORN_API void parameters_set_in_orntilde(bool on) { sys().settings.in_orntilde = on; }

ORN_API long parameters_pending() {
    long n = 0;
    for (auto &[x, s] : sys().states)
        n += static_cast<long>(s.pending.size());
    return n;
}

} // namespace orn
