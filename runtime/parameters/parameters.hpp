// The parameter system: per-object parameter state kept beside the object
// (the object's record has no room for it), the settings tests and tools
// change, and the log of what objects told the system.
#pragma once

#include "core/internal.hpp"

#include <list>
#include <vector>

namespace orn::rt::params {

// A value taken over by object_parameter_value_setvalueof, waiting to be
// handed back through the object's "setvalueof". Dictionaries, atom arrays
// and strings in it are the system's own copies (clones), freed after the
// hand-back; any other object atom points to the object it was given.
struct Pending {
    std::vector<orn_atom> atoms;
    std::vector<void *> clones;
};

struct State {
    // The serial of the object when init ran. An entry left behind by a freed
    // object never matches a later object at the same address, whose serial
    // differs even where its host state took the freed one's place.
    uint64_t serial = 0;
    long type = 0;       // the second argument of object_parameter_init
    orn_long enable = 0; // the "parameter_enable" attribute
    bool initialized = false;
    orn_object *valueof = nullptr; // the "valueof" attribute object, for a parameter class
    orn_qelem *handback = nullptr;
    // Oldest first. A list: a state is made for every instance, and an empty
    // list takes no memory.
    std::list<Pending> pending;
};

// The state of x found in the table of all of them. A record found there that
// was left by a freed object is released, and none is returned.
State *state_by_table(void *x);

// The state of x, or none when x has none (never initialised, released, or
// an entry left behind by a freed object).
// A live object's state is the one its host state points to: a record is
// made for a live object only with that pointer, which goes with the record.
// Any other record under a live object's address is one left by a freed
// object, which object_parameter_init and object_parameter_free clear.
inline State *state(void *x) {
    ObjectState *host = state_of(x);
    if (host) return static_cast<State *>(host->param_state);
    return state_by_table(x);
}

// The hub class ("parameter_hub"), made at runtime_init.
void hub_class_init();
void hub_class_forget();

// Values withheld from extra stores by orn::obex_withhold_box, forgotten at shutdown.
void withhold_forget();

} // namespace orn::rt::params
