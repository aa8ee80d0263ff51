// Registries of dictionaries, atom arrays and strings by name.
//
// Each kind has a registry of its own, so one name can stand for a dictionary
// and an atom array at the same time. Registering takes ownership: the object
// starts with one reference. A retaining look-up adds one, a release gives one
// back, and the object is freed when none is left. object_free of a
// registered object frees it at once, whatever its count, and unregisters it
// (its free method calls registry_forget). A release of an object that is not
// registered (any more) is refused without touching the object.
//
// A release is known by the address alone, so an object freed by object_free
// while registered keeps its address: the memory of its record is withheld
// (freeobject leaves it to the registry) until as many releases as it had
// references have come and been refused, so that no later object, registered
// or not, is given that address and released in its place. The registry
// withholds at most kMaxWithheld addresses, the oldest going back first, and
// gives every one back at shutdown.
#include "dictionaries/dictionaries.hpp"

#include "atoms/memory.hpp"

#include <deque>
#include <unordered_map>

namespace orn::rt {
namespace {

struct Registration {
    orn_symbol *name;
    long refs;
};

// The address of an object freed while registered, and how many releases may still come for it.
struct Withheld {
    void *address;
    long releases;
};
constexpr size_t kMaxWithheld = 256;

struct Registry {
    std::unordered_map<orn_symbol *, void *> by_name;
    std::unordered_map<void *, Registration> by_object;
    std::deque<Withheld> withheld; // oldest first

    void *add(void *x, orn_symbol **name) {
        if (!x || !name) return nullptr;
        auto known = by_object.find(x);
        if (known != by_object.end()) {
            *name = known->second.name;
            return x;
        }
        orn_symbol *want = *name;
        if (!want || want == gensym("") || by_name.count(want)) want = symbol_unique();
        by_name[want] = x;
        by_object[x] = Registration{want, 1};
        *name = want;
        return x;
    }

    void *retain(orn_symbol *name) {
        auto it = by_name.find(name);
        if (it == by_name.end()) return nullptr;
        ++by_object[it->second].refs;
        return it->second;
    }

    orn_err release(void *x) {
        auto it = by_object.find(x);
        if (it == by_object.end()) {
            refuse_late_release(x);
            return ORN_ERR_GENERIC;
        }
        if (--it->second.refs > 0) return ORN_ERR_NONE;
        forget(x);
        object_free(x);
        return ORN_ERR_NONE;
    }

    // Forgets x; returns the references it had (0: it was not registered).
    long forget(void *x) {
        auto it = by_object.find(x);
        if (it == by_object.end()) return 0;
        long refs = it->second.refs;
        by_name.erase(it->second.name);
        by_object.erase(it);
        return refs;
    }

    // x is being freed while registered: its address stays out of use while
    // releases may still come for it.
    void withhold(void *x, long refs) {
        if (ObjectState *s = state_of(x)) s->withhold_address = true;
        withheld.push_back({x, refs});
        if (withheld.size() > kMaxWithheld) {
            free_withheld_block(withheld.front().address);
            withheld.pop_front();
        }
    }

    void refuse_late_release(void *x) {
        for (auto it = withheld.begin(); it != withheld.end(); ++it) {
            if (it->address != x) continue;
            if (--it->releases <= 0) {
                free_withheld_block(x);
                withheld.erase(it);
            }
            return;
        }
    }

    void free_all() {
        while (!by_object.empty()) {
            void *x = by_object.begin()->first;
            forget(x);
            object_free(x);
        }
        by_name.clear();
        for (const Withheld &w : withheld)
            free_withheld_block(w.address);
        withheld.clear();
    }
};

Registry g_dictionaries, g_atomarrays, g_strings;

} // namespace

void registry_forget(void *x) {
    for (Registry *r : {&g_dictionaries, &g_atomarrays, &g_strings})
        if (long refs = r->forget(x)) r->withhold(x, refs);
}

void registry_free_all() {
    g_dictionaries.free_all();
    g_atomarrays.free_all();
    g_strings.free_all();
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

orn_dictionary *dictobj_register(orn_dictionary *d, orn_symbol **name) {
    return is_dictionary(d) ? static_cast<orn_dictionary *>(g_dictionaries.add(d, name)) : nullptr;
}
orn_dictionary *dictobj_findregistered_retain(orn_symbol *name) {
    return static_cast<orn_dictionary *>(g_dictionaries.retain(name));
}
orn_err dictobj_release(orn_dictionary *d) { return g_dictionaries.release(d); }

orn_atomarray *arrayobj_register(orn_atomarray *a, orn_symbol **name) {
    return is_atomarray(a) ? static_cast<orn_atomarray *>(g_atomarrays.add(a, name)) : nullptr;
}
orn_atomarray *arrayobj_findregistered_retain(orn_symbol *name) {
    return static_cast<orn_atomarray *>(g_atomarrays.retain(name));
}
orn_err arrayobj_release(orn_atomarray *a) { return g_atomarrays.release(a); }

orn_string *stringobj_register(orn_string *s, orn_symbol **name) {
    return is_string(s) ? static_cast<orn_string *>(g_strings.add(s, name)) : nullptr;
}
orn_string *stringobj_findregistered_retain(orn_symbol *name) {
    return static_cast<orn_string *>(g_strings.retain(name));
}
orn_err stringobj_release(orn_string *s) { return g_strings.release(s); }

} // extern "C"
