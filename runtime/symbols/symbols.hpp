// Symbols the host itself uses beyond the common-symbol table, interned once.
#pragma once

#include <host/symbols.h>

#include <functional>

namespace orn::rt {

struct HostSymbols {
    orn_symbol *hash_p, *hash_b, *hash_d;        // "#P", "#B", "#D"
    orn_symbol *notify;                          // clients' notification method
    orn_symbol *setmethod, *set_default;         // methods of attribute objects
    orn_symbol *attribute, *attr_offset;         // classes of dynamic and class attribute objects
    orn_symbol *inlet, *hashtab;                 // classes of further inlets and hash tables
    orn_symbol *dictionary, *atomarray, *string; // classes recognised by atomis*
    orn_symbol *sticky_attr;
};

// The common-symbol table and the host's own symbols, filled on first use.
// After that, reading them costs one load (the pointers start out null before
// any initializer runs, so a use from another file's initializer is safe).
const orn_common_symbols &cs_first_use();
const HostSymbols &hs_first_use();
extern const orn_common_symbols *g_common_symbols;
extern const HostSymbols *g_host_symbols;
inline const orn_common_symbols &cs() { return g_common_symbols ? *g_common_symbols : cs_first_use(); }
inline const HostSymbols &hs() { return g_host_symbols ? *g_host_symbols : hs_first_use(); }
// Both tables, for code that can only run after they were filled: the
// attribute classes fill them when they are made, so the methods of an
// attribute object read them with one load and keep no frame for the first use.
inline const orn_common_symbols &cs_made() { return *g_common_symbols; }
inline const HostSymbols &hs_made() { return *g_host_symbols; }

// Calls fn for every symbol interned so far.
void for_each_symbol(const std::function<void(orn_symbol *)> &fn);

// See orn::symbols_restart_unique.
void restart_unique_names();

} // namespace orn::rt
