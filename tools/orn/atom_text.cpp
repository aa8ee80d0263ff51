/*
 * Turns a command line into words, words into atoms, and atoms into the selector and arguments of
 * a message. The reading rules stay in the host's text functions.
 */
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
    // The result is cut from the line itself, from the first word's column to the last word's end,
    // so quotes and escapes stay as typed.
    if (!split_words(line, &words, &why)) {
        // A line that cannot be read has no comment to take off.
        size_t b = line.find_first_not_of(" \t\n\v\f\r");
        return b == std::string::npos ? "" : line.substr(b, line.find_last_not_of(" \t\n\v\f\r") + 1 - b);
    }
    if (words.empty()) return "";
    return line.substr(words.front().column, words.back().end - words.front().column);
}

bool word_atoms(const std::vector<Word> &words, size_t from, std::vector<orn_atom> *atoms,
                std::string *error) {
    atoms->clear();
    for (size_t i = from; i < words.size(); ++i) {
        orn_atom a{};
        orn::TextFault fault;
        // On failure *atoms keeps what was made before the bad word.
        if (!orn::word_atom(words[i], &a, &fault)) {
            *error = fault.why;
            return false;
        }
        atoms->push_back(a);
    }
    return true;
}

orn_symbol *message_selector(std::vector<orn_atom> *atoms) {
    orn_common_symbols *cs = common_symbols_gettable();
    if (atoms->empty()) return cs->s_bang;
    if ((*atoms)[0].a_type == ORN_ATOM_SYM) {
        orn_symbol *selector = (*atoms)[0].a_w.w_sym;
        atoms->erase(atoms->begin());
        return selector;
    }
    if (atoms->size() > 1) return cs->s_list;
    // With "set 1 2" the selector is taken out and 1 2 remain; here the lone atom stays, and
    // whatever is not a long goes as float.
    return (*atoms)[0].a_type == ORN_ATOM_LONG ? cs->s_int : cs->s_float;
}

} // namespace orn::cli
