// Parsing text into atoms.
#include "core/internal.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orn::rt {
namespace {

// Reads a word as a number when all of it is one.
bool read_number(const std::string &w, orn_atom *a) {
    bool digit = false;
    // Of letters only e and E pass, so words strtod would accept, such as inf, nan or 0x10, stay
    // symbols.
    for (char ch : w) {
        if (std::isdigit(static_cast<unsigned char>(ch))) digit = true;
        else if (!std::strchr("+-.eE", ch)) return false;
    }
    if (!digit) return false;
    char *end = nullptr;
    errno = 0;
    // Integers come first: 12 becomes a long, while 1.5 stops at the point and a value too large
    // for long long sets errno, so both go on to strtod.
    long long v = std::strtoll(w.c_str(), &end, 10);
    if (*end == '\0' && errno == 0) {
        atom_setlong(a, v);
        return true;
    }
    errno = 0;
    double f = std::strtod(w.c_str(), &end);
    if (*end != '\0') return false;
    atom_setfloat(a, f);
    return true;
}

} // namespace

std::vector<orn_atom> parse_atoms(const char *text) {
    std::vector<orn_atom> out;
    if (!text) return out;
    const char *p = text;
    for (;;) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        orn_atom a{};
        std::string word;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') {
                // Before any other character the backslash itself is kept; p[1] is at worst the
                // terminating NUL.
                if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
                word += *p++;
            }
            if (*p == '"') ++p;
            // Quoted text skips read_number, so "12" in quotes is a symbol, and an empty pair of
            // quotes still yields an atom.
            atom_setsym(&a, gensym(word.c_str()));
        } else {
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) word += *p++;
            if (!read_number(word, &a)) atom_setsym(&a, gensym(word.c_str()));
        }
        out.push_back(a);
    }
    return out;
}

} // namespace orn::rt
