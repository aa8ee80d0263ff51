// Registration of objects by name in a namespace.
#include "core/core.hpp"
#include "core/namespaces.hpp"
#include "objects/objects.hpp"

#include <unordered_map>

namespace orn::rt {
namespace {

// Finds objects by namespace and name, and keeps the reverse list in where so that dropping an
// object removes its names without searching every namespace. object_register adds to both maps,
// and registry_drop_object and registry_reset remove from both, to keep them in step.
struct Registry {
    NameSpaces<void *> spaces;
    // Where each registered object is registered: (namespace, name) pairs.
    std::unordered_map<void *, std::vector<std::pair<orn_symbol *, orn_symbol *>>> where;
};

// Allocated once and not deleted, so it stays usable while static objects are destroyed at exit.
Registry &reg() {
    static auto *r = new Registry;
    return *r;
}

} // namespace

void registry_drop_object(void *x) {
    auto &r = reg();
    auto it = r.where.find(x);
    if (it == r.where.end()) return;
    for (auto &[ns, name] : it->second)
        r.spaces[ns].erase(name);
    r.where.erase(it);
}

void registry_reset() {
    reg().spaces.clear();
    reg().where.clear();
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API void *object_register(orn_symbol *name_space, orn_symbol *name, void *x) {
    if (!api_check(name_space && name && x, "object_register", "null namespace, name or object"))
        return nullptr;
    auto [held, taken] = namespace_take(reg().spaces, name_space, name, x);
    // A held name is not taken over: its holder gets x back, another object gets null, and where
    // gains no duplicate pair.
    if (!taken) return held == x ? x : nullptr;
    reg().where[x].emplace_back(name_space, name);
    return x;
}

ORN_API void *object_findregistered(orn_symbol *name_space, orn_symbol *name) {
    return namespace_find(reg().spaces, name_space, name);
}

ORN_API orn_err object_unregister(void *x) {
    if (!reg().where.count(x)) return ORN_ERR_GENERIC;
    registry_drop_object(x);
    return ORN_ERR_NONE;
}

} // extern "C"
