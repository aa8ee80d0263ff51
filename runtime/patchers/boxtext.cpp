// Box texts: "vexil foo 2 @thru 1" into atoms.
#include "patchers/patchers.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace orn::rt {
namespace {

// Turns the typed text of a box into atoms in one pass from left to right. parse_box_text skips
// white space, makes a symbol straight from a quoted run, and cuts the rest into words at white
// space. Each word goes to word_atom, which tries an integer, then a float, and falls back to a
// symbol.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An integer, a float or a symbol, by the rule of parse_box_text.
orn_atom word_atom(const std::string &w) {
    orn_atom a{};
    size_t i = (w[0] == '-' || w[0] == '+') ? 1 : 0;
    // A lone "-" or "+" leaves this false, so it ends as a symbol.
    bool digits = i < w.size();
    bool has_digit = false;
    for (size_t k = i; k < w.size(); ++k) {
        bool d = std::isdigit(static_cast<unsigned char>(w[k])) != 0;
        digits = digits && d;
        has_digit = has_digit || d;
    }
    if (digits) {
        errno = 0;
        long long v = std::strtoll(w.c_str(), nullptr, 10);
        // An integer too large for long long falls through and becomes a float.
        if (errno != ERANGE) {
            atom_setlong(&a, v);
            return a;
        }
    }
    // strtod also takes words such as "inf" and "nan"; without a digit they stay symbols.
    if (has_digit) {
        char *end = nullptr;
        double f = std::strtod(w.c_str(), &end);
        // The whole word must be a number: "1e3" gives 1000.0, "2x" a symbol.
        if (end && *end == '\0') {
            atom_setfloat(&a, f);
            return a;
        }
    }
    atom_setsym(&a, gensym(w.c_str()));
    return a;
}

} // namespace

std::vector<orn_atom> parse_box_text(const std::string &text) {
    std::vector<orn_atom> out;
    size_t i = 0, n = text.size();
    while (i < n) {
        if (is_space(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            std::string sym;
            for (++i; i < n && text[i] != '"'; ++i) {
                // A backslash is dropped only before a quote or another backslash; before other
                // characters it stays in the symbol.
                if (text[i] == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
                sym += text[i];
            }
            ++i; // the closing quote, when there is one
            orn_atom a{};
            atom_setsym(&a, gensym(sym.c_str()));
            out.push_back(a);
            continue;
        }
        size_t start = i;
        // A quote inside a word does not end it: foo"bar is one word.
        while (i < n && !is_space(text[i]))
            ++i;
        out.push_back(word_atom(text.substr(start, i - start)));
    }
    return out;
}

} // namespace orn::rt
