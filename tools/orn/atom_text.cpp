#include "atom_text.hpp"

#include <orn/runtime.h>

namespace orn::cli {

bool split_words(const std::string &line, std::vector<Word> *words, std::string *error) {
    orn::TextFault fault;
    if (orn::text_words(line, orn::TextForm::CommandLine, words, &fault)) return true;
    *error = fault.why;
    return false;
}

std::string strip_comment(const std::string &line) {
    std::vector<Word> words;
    std::string why;
    if (!split_words(line, &words, &why)) {
        // A line that cannot be read has no comment to take off.
        size_t b = line.find_first_not_of(" \t\n\v\f\r");
        return b == std::string::npos ? "" : line.substr(b, line.find_last_not_of(" \t\n\v\f\r") + 1 - b);
    }
    if (words.empty()) return "";
    return line.substr(words.front().column, words.back().end - words.front().column);
}

bool word_atoms(const std::vector<Word> &words, size_t from, std::vector<orn_atom> *atoms, std::string *error) {
    atoms->clear();
    for (size_t i = from; i < words.size(); ++i) {
        orn_atom a{};
        orn::TextFault fault;
        if (!orn::word_atom(words[i], &a, &fault)) {
            *error = fault.why;
            return false;
        }
        atoms->push_back(a);
    }
    return true;
}

std::string format_atom(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT:
        return orn::float_text(a.a_w.w_float);
    case ORN_ATOM_SYM:
        return orn::symbol_word(a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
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
