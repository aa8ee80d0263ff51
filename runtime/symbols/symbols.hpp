// Symbols the host itself uses beyond the common-symbol table, interned once.
#pragma once

#include <host/symbols.h>

#include <functional>

namespace orn::rt {

struct HostSymbols {
    orn_symbol *hash_p, *hash_b, *hash_d; // "#P", "#B", "#D"
    orn_symbol *notify;                   // clients' notification method
    orn_symbol *setmethod, *set_default;  // methods of attribute objects
    orn_symbol *attribute, *attr_offset;  // classes of dynamic and class attribute objects
    orn_symbol *inlet, *hashtab;          // classes of further inlets and hash tables
    orn_symbol *dictionary, *atomarray, *string; // classes recognised by atomis*
    orn_symbol *sticky_attr;
};

// The common-symbol table, filled on first use.
const orn_common_symbols &cs();
const HostSymbols &hs();

// Calls fn for every symbol interned so far.
void for_each_symbol(const std::function<void(orn_symbol *)> &fn);

} // namespace orn::rt
