#include "fuzz_input.h"

#include "support/edge_values.h"

#include <orn/runtime.h>

#include <algorithm>
#include <cstring>

namespace vexil_fuzz {

uint16_t FuzzInput::u16() { return uint16_t(byte() | (uint16_t(byte()) << 8)); }
uint32_t FuzzInput::u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
uint64_t FuzzInput::u64() { return uint64_t(u32()) | (uint64_t(u32()) << 32); }

size_t FuzzInput::below(size_t n) {
    if (n <= 1) return 0;
    if (n <= 256) return byte() % n;
    return u32() % n;
}

std::string FuzzInput::text(size_t max) {
    size_t n = below(max + 1);
    std::string out;
    while (n-- > 0 && !done())
        out.push_back(char(byte()));
    return out;
}

bool generated_name(const char *text) {
    if (text[0] != 'u' || std::strlen(text) != 10) return false;
    return std::all_of(text + 1, text + 10, [](char c) { return c >= '0' && c <= '9'; });
}

orn_symbol *interesting_symbol(FuzzInput &in) {
    static const char *const texts[] = {
        // boxes of the fuzz patches and paths to them
        "a",
        "b",
        "c",
        "d",
        "e",
        "n",
        "m",
        "t",
        "v",
        "sub",
        "inner",
        "store",
        "sub:m",
        "sub:c",
        "sub::m",
        "sub:m:",
        ":m",
        ":::",
        "sub/m",
        "sub/m@max",
        "n@min",
        "n@label",
        "t@level",
        "t@count",
        "t@tag",
        "t@nosuch",
        "a:b",
        "sub:inner:d",
        "sub/inner/d",
        "poly:v",
        "<<top>>",
        "u000000001",
        // attributes
        "bindto",
        "dirty",
        "autorestore",
        "thru",
        "type",
        "invisible",
        "default_priority",
        "default_active",
        "default_interp",
        "initial",
        "size",
        "name",
        "varname",
        "valueof",
        "parameter_enable",
        "parameter_initial",
        "parameter_initial_enable",
        "min",
        "max",
        "label",
        "level",
        "count",
        "tag",
        // selectors and the module's own words
        "bang",
        "int",
        "float",
        "list",
        "anything",
        "dictionary",
        "init",
        "assign",
        "prestore",
        "restore",
        "set",
        "loadbang_vexil",
        "vexil_new",
        "isvexil",
        "getvalueof",
        "setvalueof",
        "notify",
        "free",
        "retry",
        "modified",
        "attr_modified",
        "array",
        "string",
        // types and interpolation names
        "atom",
        "char",
        "long",
        "float32",
        "float64",
        "symbol",
        "int32",
        "int64",
        "off",
        "linear",
        "thresh",
        "ithresh",
        "pow",
        "exp",
        "table",
        // texts at the edges
        "",
        " ",
        "a b",
        "@thru",
        "@bindto",
        "@initial",
        "@type",
        "@name",
        "-",
        "1-2",
        "inf",
        "nan",
        "#P",
        "#B",
        "#D",
        "#X",
        "%s%s%n",
        "caf\xc3\xa9",
        "\xff\xfe",
        "say \"hi\"",
        "back\\slash",
    };
    // Few texts of the input's own, since every symbol stays for the life of
    // the process.
    switch (in.byte() % 32) {
    case 0:
        return gensym(in.text(40).c_str());
    case 1: {
        // Components and names beyond the 511 characters of a path component.
        std::string s(size_t(500 + in.below(40)), 'x');
        if (in.byte() & 1) s = "sub:" + s;
        return gensym(s.c_str());
    }
    default: {
        static const Symbols symbols(texts);
        return symbols.pick(in);
    }
    }
}

namespace {

orn_long edge_long(FuzzInput &in) {
    switch (in.byte() % 4) {
    case 0:
        return orn_long(in.u64());
    case 1:
        return orn_long(int8_t(in.byte()));
    default:
        return in.pick(vexil_test::edge_longs);
    }
}

double edge_float(FuzzInput &in) {
    if (in.byte() % 4 == 0) {
        uint64_t bits = in.u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return in.pick(vexil_test::edge_floats);
}

// A plain atom: integer, float, symbol or empty.
orn_atom plain_atom(FuzzInput &in) {
    orn_atom a{};
    switch (in.byte() % 5) {
    case 0:
        atom_setlong(&a, edge_long(in));
        break;
    case 1:
        atom_setfloat(&a, edge_float(in));
        break;
    case 2:
        atom_setsym(&a, interesting_symbol(in));
        break;
    case 3:
        break; // empty atom
    default:
        atom_setlong(&a, orn_long(in.byte()));
        break;
    }
    return a;
}

void *fuzz_object(FuzzInput &in, int depth);

orn_atom nested_atom(FuzzInput &in, int depth) {
    if (depth < 3 && in.byte() % 6 == 0) {
        orn_atom a{};
        if (void *o = fuzz_object(in, depth + 1)) atom_setobj(&a, o);
        return a;
    }
    return plain_atom(in);
}

// A dictionary (owning what its entries hold), an atom array or a string.
void *fuzz_object(FuzzInput &in, int depth) {
    switch (in.byte() % 3) {
    case 0: {
        orn_dictionary *d = dictionary_new();
        for (size_t entries = in.below(4); entries > 0; --entries) {
            orn_symbol *key = interesting_symbol(in);
            std::vector<orn_atom> atoms;
            for (size_t n = in.below(4); n > 0; --n)
                atoms.push_back(nested_atom(in, depth));
            dictionary_appendatoms(d, key, long(atoms.size()), atoms.data());
        }
        return d;
    }
    case 1: {
        std::vector<orn_atom> atoms;
        for (size_t n = in.below(5); n > 0; --n)
            atoms.push_back(plain_atom(in));
        return atomarray_new(long(atoms.size()), atoms.data());
    }
    default:
        return string_new(in.text(24).c_str());
    }
}

} // namespace

orn_atom fuzz_atom(FuzzInput &in, AtomObjects &objects) {
    if (in.byte() % 8 != 0) return plain_atom(in);
    orn_atom a{};
    void *o = fuzz_object(in, 0);
    if (!o) return a;
    objects.made.push_back(o);
    if (in.byte() % 4 == 0) {
        // The name under which the object is registered, as a "dictionary"
        // message and a storage recall hand it over.
        orn_symbol *name = nullptr;
        void *registered = nullptr;
        static orn_symbol *const dictionary = gensym("dictionary");
        static orn_symbol *const atomarray = gensym("atomarray");
        if (object_classname_compare(o, dictionary))
            registered = dictobj_register(static_cast<orn_dictionary *>(o), &name);
        else if (object_classname_compare(o, atomarray))
            registered = arrayobj_register(static_cast<orn_atomarray *>(o), &name);
        else
            registered = stringobj_register(static_cast<orn_string *>(o), &name);
        if (registered && name) {
            atom_setsym(&a, name);
            return a;
        }
    }
    atom_setobj(&a, o);
    return a;
}

long fuzz_count(FuzzInput &in) {
    static const long buffer_edges[] = {254, 255, 256, 257};
    static const long long_edges[] = {32766, 32767, 32768, 65535, 65536};
    uint8_t b = in.byte();
    if (b < 224) return b % 9;
    if (b < 252) return long(in.byte());
    if (b < 255) return in.pick(buffer_edges);
    // Long messages cost far more than the rest of an input, so they take
    // one more byte to choose: mostly a few thousand atoms, rarely up to 65,536.
    uint8_t c = in.byte();
    if (c < 8) return in.pick(long_edges);
    if (c < 16) return long(in.u16()) + (in.byte() & 1);
    return 256 + long(in.u16() % 3840);
}

std::vector<orn_atom> fuzz_atoms(FuzzInput &in, AtomObjects &objects, long count) {
    const size_t n = size_t(count);
    const size_t distinct = n < 12 ? n : 12;
    std::vector<orn_atom> out(n);
    for (size_t i = 0; i < distinct; ++i)
        out[i] = fuzz_atom(in, objects);
    // The rest repeats them, a doubling block at a time: a long message is
    // made in a few copies, not atom by atom.
    for (size_t done = distinct; done < n;) {
        size_t block = std::min(done, n - done);
        std::copy_n(out.begin(), block, out.begin() + long(done));
        done += block;
    }
    // Objects only among the decoded atoms: a long value of copies of one
    // dictionary would spend the run copying it. Their copies hold their
    // index instead.
    for (size_t first = 0; first < distinct; ++first) {
        if (atom_gettype(&out[first]) != ORN_ATOM_OBJ) continue;
        for (size_t i = first + distinct; i < n; i += distinct)
            atom_setlong(&out[i], orn_long(i));
    }
    return out;
}

std::string atoms_text(const std::vector<orn_atom> &atoms) {
    std::string out;
    for (size_t i = 0; i < atoms.size() && i < 4; ++i) {
        // The host's own text of the atom, cut short for a trace line.
        std::string t = orn::atom_text(atoms[i]);
        out += t.size() > 42 ? t.substr(0, 40) + "..." : t;
        out += ' ';
    }
    return out + "(" + std::to_string(atoms.size()) + " atoms)";
}

} // namespace vexil_fuzz
