// Names in namespaces: the class table and the object registry each keep a
// map from a namespace to the names in it, with one rule for taking a name.
#pragma once

#include <host/host.h>

#include <unordered_map>
#include <utility>

namespace orn::rt {

template <typename V>
using NameSpaces = std::unordered_map<orn_symbol *, std::unordered_map<orn_symbol *, V>>;

// What name stands for in name_space, or none.
template <typename V>
V namespace_find(const NameSpaces<V> &spaces, orn_symbol *name_space, orn_symbol *name) {
    auto sp = spaces.find(name_space);
    if (sp == spaces.end()) return nullptr;
    auto it = sp->second.find(name);
    return it == sp->second.end() ? nullptr : it->second;
}

// Gives name in name_space to v unless the name is taken: what the name
// stands for afterwards, and whether v took it now.
template <typename V>
std::pair<V, bool> namespace_take(NameSpaces<V> &spaces, orn_symbol *name_space, orn_symbol *name, V v) {
    auto [it, taken] = spaces[name_space].try_emplace(name, v);
    return {it->second, taken};
}

} // namespace orn::rt
