// Test hook: an object made for a box whose "#B" shows up in its extra store
// only some queue runs later, as it may in a host that finishes a box after
// its object.
#include "parameters/parameters.hpp"

#include "core/core.hpp"
#include "symbols/symbols.hpp"

#include <orn/runtime.h>

#include <unordered_map>

namespace orn::rt::params {
namespace {

struct Withheld {
    uint64_t serial = 0; // of the object when the hook was set: a later object at its address has another
    void *box = nullptr;
    long remaining = 0;
};

std::unordered_map<void *, Withheld> &withheld() {
    static auto *m = new std::unordered_map<void *, Withheld>;
    return *m;
}

// One run of the hook; work aimed at a freed object never runs.
void withhold_run(void *x, orn_symbol *, short, orn_atom *) {
    auto &m = withheld();
    auto it = m.find(x);
    if (it == m.end() || !still_live(x, it->second.serial)) return;
    if (--it->second.remaining > 0) {
        defer_low(x, orn_method_cast(&withhold_run), nullptr, 0, nullptr);
        return;
    }
    object_obex_store(x, hs().hash_b, it->second.box);
    m.erase(it);
}

} // namespace

void withhold_forget() { withheld().clear(); }

} // namespace orn::rt::params

namespace orn {

using namespace orn::rt;
using namespace orn::rt::params;

ORN_API void obex_withhold_box(void *object, long runs) {
    uint64_t serial = serial_of(object);
    if (!serial || runs <= 0) return;
    void *box = object_obex_lookup(object, hs().hash_b, nullptr);
    if (!box) return;
    object_obex_store(object, hs().hash_b, nullptr);
    withheld()[object] = {serial, box, runs};
    defer_low(object, orn_method_cast(&withhold_run), nullptr, 0, nullptr);
}

} // namespace orn
