#include "atom_text.hpp"

#include <orn/runtime.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orn::cli {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whole-word integer: optional sign, then decimal digits only, in range.
bool parse_integer(const std::string &t, orn_long *out) {
    const char *b = t.data(), *e = t.data() + t.size();
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e;
}

// Whole-word float: digits with a point or an exponent. "inf" and "nan" stay symbols.
bool parse_float(const std::string &t, orn_float *out) {
    bool digit = false;
    for (char c : t) {
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (!std::strchr("+-.eE", c)) return false;
    }
    if (!digit) return false;
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool needs_quotes(const std::string &t) {
    if (t.empty() || t[0] == '#') return true;
    for (char c : t)
        if (is_blank(c) || c == '"' || c == '\\') return true;
    orn_long l;
    orn_float f;
    return parse_integer(t, &l) || parse_float(t, &f);
}

} // namespace

bool split_words(const std::string &line, std::vector<Word> *words, std::string *error) {
    words->clear();
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && is_blank(line[i])) ++i;
        if (i >= n || line[i] == '#') break;
        Word w;
        w.column = i;
        if (line[i] == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                w.text += c;
            }
            if (!closed) {
                *error = "unterminated quote";
                return false;
            }
            if (i < n && !is_blank(line[i])) {
                *error = "a quoted word must end at a blank";
                return false;
            }
        } else {
            while (i < n && !is_blank(line[i])) w.text += line[i++];
        }
        w.end = i;
        words->push_back(std::move(w));
    }
    return true;
}

std::string strip_comment(const std::string &line) {
    size_t end = line.size();
    bool in_quote = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_quote) {
            if (c == '\\' && i + 1 < line.size()) ++i;
            else if (c == '"') in_quote = false;
        } else if (c == '"') {
            in_quote = true;
        } else if (c == '#' && (i == 0 || is_blank(line[i - 1]))) {
            end = i;
            break;
        }
    }
    size_t b = 0;
    while (b < end && is_blank(line[b])) ++b;
    while (end > b && is_blank(line[end - 1])) --end;
    return line.substr(b, end - b);
}

orn_atom word_atom(const Word &w) {
    orn_atom a{};
    orn_long l;
    orn_float f;
    if (!w.quoted && parse_integer(w.text, &l)) atom_setlong(&a, l);
    else if (!w.quoted && parse_float(w.text, &f)) atom_setfloat(&a, f);
    else atom_setsym(&a, gensym(w.text.c_str()));
    return a;
}

std::string format_atom(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, a.a_w.w_float);
        std::string t(buf, r.ptr);
        if (t.find_first_of(".en") == std::string::npos) t += ".0";
        return t;
    }
    case ORN_ATOM_SYM: {
        std::string t = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
        if (!needs_quotes(t)) return t;
        std::string q = "\"";
        for (char c : t) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    }
    case ORN_ATOM_OBJ: {
        // Only a live object is asked for its class: an atom may outlive its object.
        orn_symbol *c = orn::object_is_live(a.a_w.w_obj) ? object_classname(a.a_w.w_obj) : nullptr;
        return std::string("<") + (c ? c->s_name : "object") + ">";
    }
    default:
        return "<none>";
    }
}

std::string format_atoms(long argc, const orn_atom *argv) {
    std::string out;
    for (long i = 0; argv && i < argc; ++i) {
        if (i) out += ' ';
        out += format_atom(argv[i]);
    }
    return out;
}

} // namespace orn::cli
