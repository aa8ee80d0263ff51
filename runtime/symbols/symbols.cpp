// The symbol table: texts interned once, never freed, for the life of the
// process (they survive runtime_shutdown, since modules keep symbol pointers
// in their globals). Only gensym hashes text; everything else compares
// symbol pointers.
#include "symbols/symbols.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace orn::rt {
namespace {

// Each text keeps the round of generated names in which it was last interned
// or looked up: symbol_unique skips the texts of the current round. Until the
// first restart of the generated names every text is of round 0, so a
// generated name is one no symbol has had before.
struct Entry {
    orn_symbol *symbol;
    uint64_t round;
};

struct SymbolTable {
    std::unordered_map<std::string_view, Entry> by_text;
    unsigned long next_unique = 1;
    uint64_t round = 0;
};

SymbolTable &symtab() {
    static SymbolTable *t = new SymbolTable;
    return *t;
}

orn_symbol *intern(const char *text) {
    auto &t = symtab();
    auto it = t.by_text.find(std::string_view(text));
    if (it != t.by_text.end()) {
        it->second.round = t.round;
        return it->second.symbol;
    }
    size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    auto *s = new orn_symbol{copy, nullptr};
    t.by_text.emplace(std::string_view(copy, n), Entry{s, t.round});
    return s;
}

orn_common_symbols make_common() {
    orn_common_symbols c{};
    c.s_empty = intern("");
    c.s_atom = intern("atom");
    c.s_char = intern("char");
    c.s_long = intern("long");
    c.s_float32 = intern("float32");
    c.s_float64 = intern("float64");
    c.s_symbol = intern("symbol");
    c.s_int32 = intern("int32");
    c.s_int64 = intern("int64");
    c.s_get = intern("get");
    c.s_set = intern("set");
    c.s_gettype = intern("gettype");
    c.s_getname = intern("getname");
    c.s_name = intern("name");
    c.s_dumpout = intern("dumpout");
    c.s_varname = intern("varname");
    c.s_objbox = intern("objectbox");
    c.s_disabled_while_bound = intern("type");
    c.s_untitled = intern("Untitled");
    c.s_getcontainer = intern("getcontainer");
    c.s_subpatcher = intern("subpatcher");
    c.s_modified = intern("modified");
    c.s_setvalueof = intern("setvalueof");
    c.s_getvalueof = intern("getvalueof");
    c.s_attr_modified = intern("attr_modified");
    c.s_free = intern("free");
    c.s_retry = intern("retry");
    c.s_bang = intern("bang");
    c.s_int = intern("int");
    c.s_float = intern("float");
    c.s_list = intern("list");
    c.s_anything = intern("anything");
    c.s_dictionary = intern("dictionary");
    c.s_string = intern("string");
    c.s_box = intern("box");
    c.s_nobox = intern("nobox");
    return c;
}

HostSymbols make_host() {
    HostSymbols h{};
    h.hash_p = intern("#P");
    h.hash_b = intern("#B");
    h.hash_d = intern("#D");
    h.notify = intern("notify");
    h.setmethod = intern("setmethod");
    h.set_default = intern("set_default");
    h.attribute = intern("attribute");
    h.attr_offset = intern("attr_offset");
    h.inlet = intern("inlet");
    h.hashtab = intern("hashtab");
    h.dictionary = intern("dictionary");
    h.atomarray = intern("atomarray");
    h.string = intern("string");
    h.sticky_attr = intern("sticky_attr");
    return h;
}

} // namespace

const orn_common_symbols *g_common_symbols = nullptr;
const HostSymbols *g_host_symbols = nullptr;

const orn_common_symbols &cs_first_use() {
    static orn_common_symbols *c = new orn_common_symbols(make_common());
    g_common_symbols = c;
    return *c;
}

const HostSymbols &hs_first_use() {
    static HostSymbols h = make_host();
    g_host_symbols = &h;
    return h;
}

void for_each_symbol(const std::function<void(orn_symbol *)> &fn) {
    for (auto &[text, entry] : symtab().by_text)
        fn(entry.symbol);
}

void restart_unique_names() {
    auto &t = symtab();
    t.next_unique = 1;
    ++t.round;
}

} // namespace orn::rt

using namespace orn::rt;

extern "C" {

ORN_API orn_symbol *gensym(const char *text) { return intern(text ? text : ""); }

ORN_API orn_symbol *gensym_tr(const char *text) { return gensym(text); }

ORN_API orn_symbol *symbol_unique(void) {
    auto &t = symtab();
    char buf[16];
    for (;;) {
        std::snprintf(buf, sizeof buf, "u%09lu", t.next_unique % 1000000000UL);
        ++t.next_unique;
        auto it = t.by_text.find(std::string_view(buf));
        // A text of an earlier round is free again, unless an object is
        // still bound to its symbol.
        if (it == t.by_text.end() || (it->second.round != t.round && !it->second.symbol->s_thing))
            return intern(buf);
    }
}

ORN_API orn_common_symbols *common_symbols_gettable(void) { return const_cast<orn_common_symbols *>(&cs()); }

} // extern "C"
