// Atoms as text, both ways: the one reader of box texts, attribute texts and
// orn's command lines, and the one writer of floats and of symbols as words
// (docs/host.md, "Atoms as text").
#include "core/internal.hpp"

#include <charconv>
#include <cmath>

namespace orn::rt {
namespace {

const char *const kNul = "a text cannot hold the NUL character";

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

size_t digits(std::string_view w, size_t i) {
    size_t n = 0;
    while (i + n < w.size() && is_digit(w[i + n]))
        ++n;
    return n;
}

enum class Syntax { None, Integer, Float };

// Decimal numbers only: [+-] digits, or [+-] digits? . digits? (a digit on
// either side) with an optional exponent, or digits with an exponent.
Syntax number_syntax(std::string_view w) {
    size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
    size_t whole = digits(w, i);
    i += whole;
    bool point = i < w.size() && w[i] == '.';
    size_t fraction = 0;
    if (point) {
        fraction = digits(w, i + 1);
        i += 1 + fraction;
    }
    if (whole + fraction == 0) return Syntax::None;
    bool exponent = i < w.size() && (w[i] == 'e' || w[i] == 'E');
    if (exponent) {
        size_t j = i + 1;
        if (j < w.size() && (w[j] == '+' || w[j] == '-')) ++j;
        size_t d = digits(w, j);
        if (d == 0) return Syntax::None;
        i = j + d;
    }
    if (i != w.size()) return Syntax::None;
    return point || exponent ? Syntax::Float : Syntax::Integer;
}

bool fail(TextFault *fault, size_t at, std::string why) {
    if (fault) *fault = TextFault{at, std::move(why)};
    return false;
}

// The length of the well-formed UTF-8 sequence at p (1 for ASCII), 0 when the
// byte there starts none.
size_t utf8_length(const unsigned char *p, size_t n) {
    auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
        return k < n && p[k] >= lo && p[k] <= hi;
    };
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    if (b >= 0xc2 && b <= 0xdf) return cont(1) ? 2 : 0;
    if (b >= 0xe0 && b <= 0xef) {
        bool second = b == 0xe0 ? cont(1, 0xa0) : b == 0xed ? cont(1, 0x80, 0x9f) : cont(1);
        return second && cont(2) ? 3 : 0;
    }
    if (b >= 0xf0 && b <= 0xf4) {
        bool second = b == 0xf0 ? cont(1, 0x90) : b == 0xf4 ? cont(1, 0x80, 0x8f) : cont(1);
        return second && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Appends text with the characters a line cannot show written as escapes
// (and, with marks, quotes and backslashes too). A C1 control character
// (U+0080 to U+009F) and a byte that is not UTF-8 are written byte by byte.
// Returns whether anything was escaped (quotes and backslashes not counted).
bool append_escaped(std::string *out, std::string_view s, bool marks) {
    static const char hex[] = "0123456789ABCDEF";
    auto byte = [&](unsigned char b) {
        if (out) *out += {'\\', 'x', hex[b >> 4], hex[b & 15]};
    };
    auto text = [&](std::string_view t) {
        if (out) *out += t;
    };
    bool escaped = false;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    for (size_t i = 0, n = s.size(); i < n;) {
        unsigned char b = p[i];
        size_t len = b < 0x80 ? 1 : utf8_length(p + i, n - i);
        if (b == '\n' || b == '\t' || b == '\r') {
            text(b == '\n' ? "\\n" : b == '\t' ? "\\t" : "\\r");
            escaped = true;
        } else if (b < 0x20 || b == 0x7f || len == 0) {
            byte(b);
            escaped = true;
            len = 1;
        } else if (b == 0xc2 && p[i + 1] < 0xa0) {
            byte(b);
            byte(p[i + 1]);
            escaped = true;
        } else {
            if (marks && (b == '"' || b == '\\')) text("\\");
            text(s.substr(i, len));
        }
        i += len;
    }
    return escaped;
}

// Up to 40 bytes of a word, for a message.
std::string excerpt(std::string_view w) {
    return w.size() <= 40 ? std::string(w) : std::string(w.substr(0, 37)) + "...";
}

} // namespace

NumberRead read_number(std::string_view w, orn_atom *a) {
    Syntax syntax = number_syntax(w);
    if (syntax == Syntax::None) return NumberRead::NotANumber;
    const char *b = w.data(), *e = w.data() + w.size();
    if (*b == '+') ++b; // the library takes a minus sign only
    if (syntax == Syntax::Integer) {
        orn_long v = 0;
        auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e) return NumberRead::IntegerOutOfRange;
        atom_setlong(a, v);
        return NumberRead::Number;
    }
    double v = 0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e) return NumberRead::FloatOutOfRange;
    atom_setfloat(a, v);
    return NumberRead::Number;
}

std::string joined_atoms(long argc, const orn_atom *argv, std::string (*one)(const orn_atom &)) {
    std::string out;
    for (long i = 0; argv && i < argc; ++i) {
        if (i) out += ' ';
        out += one(argv[i]);
    }
    return out;
}

} // namespace orn::rt

namespace orn {

using rt::fail;
using rt::is_blank;

bool text_words(std::string_view text, TextForm form, std::vector<TextWord> *words, TextFault *fault) {
    const bool line = form == TextForm::CommandLine;
    words->clear();
    size_t i = 0, n = text.size();
    for (;;) {
        while (i < n && is_blank(text[i]))
            ++i;
        if (i >= n || (line && text[i] == '#')) break;
        TextWord w;
        w.column = i;
        if (text[i] != '"') {
            for (; i < n && !is_blank(text[i]); ++i) {
                if (text[i] == '\0') return fail(fault, i, rt::kNul);
                w.text += text[i];
            }
        } else {
            w.quoted = true;
            bool closed = false;
            for (++i; i < n;) {
                char c = text[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\0' || (c == '\\' && i + 1 < n && text[i + 1] == '\0'))
                    return fail(fault, i, rt::kNul);
                char e = c == '\\' && i + 1 < n ? text[i + 1] : '\0';
                if (e == '"' || e == '\\') {
                    w.text += e;
                    i += 2;
                } else if (!line || c != '\\' || i + 1 >= n) {
                    w.text += c; // in a box text a backslash before anything else is itself
                    ++i;
                } else if (e == 'n' || e == 't' || e == 'r') {
                    w.text += e == 'n' ? '\n' : e == 't' ? '\t' : '\r';
                    i += 2;
                } else if (e == 'x') {
                    int hi = i + 2 < n ? rt::hex_value(text[i + 2]) : -1;
                    int lo = i + 3 < n ? rt::hex_value(text[i + 3]) : -1;
                    if (hi < 0 || lo < 0) return fail(fault, i, "an escape \\x takes two hex digits");
                    if (hi == 0 && lo == 0) return fail(fault, i, rt::kNul);
                    w.text += static_cast<char>(hi * 16 + lo);
                    i += 4;
                } else {
                    return fail(fault, i,
                                "unknown escape '\\" + escape_controls(text.substr(i + 1, 1)) + "'");
                }
            }
            if (line && !closed) return fail(fault, w.column, "unterminated quote");
            if (line && i < n && !is_blank(text[i]))
                return fail(fault, i, "a quoted word must end at a blank");
        }
        w.end = i;
        words->push_back(std::move(w));
    }
    return true;
}

bool word_atom(const TextWord &word, orn_atom *atom, TextFault *fault) {
    *atom = orn_atom{};
    if (!word.quoted) {
        switch (rt::read_number(word.text, atom)) {
        case rt::NumberRead::Number:
            return true;
        case rt::NumberRead::IntegerOutOfRange:
            return fail(fault, word.column, "integer out of range: " + rt::excerpt(word.text));
        case rt::NumberRead::FloatOutOfRange:
            return fail(fault, word.column, "float out of range: " + rt::excerpt(word.text));
        case rt::NumberRead::NotANumber:
            break;
        }
    }
    atom_setsym(atom, gensym(word.text.c_str()));
    return true;
}

bool text_atoms(std::string_view text, TextForm form, std::vector<orn_atom> *atoms, TextFault *fault) {
    // At most one word per run of characters between blanks: room for them
    // at once, not by growing.
    size_t runs = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!is_blank(text[i]) && (i == 0 || is_blank(text[i - 1]))) ++runs;
    // The words' list keeps its room from text to text (every box text is
    // read here), unless a long text made it large.
    constexpr size_t kKeptWords = 256;
    static thread_local std::vector<TextWord> words;
    words.clear();
    if (words.capacity() > kKeptWords) std::vector<TextWord>().swap(words);
    words.reserve(runs);
    atoms->clear();
    bool read = text_words(text, form, &words, fault);
    atoms->resize(read ? words.size() : 0);
    for (size_t i = 0; read && i < words.size(); ++i)
        read = word_atom(words[i], &(*atoms)[i], fault);
    words.clear();
    return read;
}

std::string float_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string t(buf, r.ptr);
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    return t;
}

std::string atom_text(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT:
        return float_text(a.a_w.w_float);
    case ORN_ATOM_SYM:
        return symbol_word(a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    case ORN_ATOM_OBJ: {
        // Only a live object is asked for its class: an atom may outlive its object.
        orn_symbol *c = object_is_live(a.a_w.w_obj) ? object_classname(a.a_w.w_obj) : nullptr;
        return std::string("<") + (c ? c->s_name : "object") + ">";
    }
    default:
        return "<none>";
    }
}

std::string atoms_text(long argc, const orn_atom *argv) { return rt::joined_atoms(argc, argv, atom_text); }

std::string symbol_word(std::string_view s, TextForm form) {
    bool plain = !s.empty() && s[0] != '#' && s[0] != '<' && s != "nan" && s != "inf" && s != "-inf" &&
                 rt::number_syntax(s) == rt::Syntax::None;
    for (char c : s)
        if (is_blank(c) || c == '"' || c == '\\') plain = false;
    if (form == TextForm::Box) {
        if (plain) return std::string(s);
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    if (plain && !has_controls(s)) return std::string(s);
    std::string out = "\"";
    rt::append_escaped(&out, s, true);
    return out + "\"";
}

std::string escape_controls(std::string_view text) {
    std::string out;
    rt::append_escaped(&out, text, false);
    return out;
}

bool has_controls(std::string_view text) { return rt::append_escaped(nullptr, text, false); }

} // namespace orn
