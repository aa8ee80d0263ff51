// Atoms as the command language writes them, and the words of a command line.
// The rules are the host's (docs/host.md, "Atoms as text"): the words of a
// line are orn::text_words in the command-line form, their atoms
// orn::word_atom.
#pragma once

#include <host/host.h>
#include <orn/runtime.h>

#include <string>
#include <vector>

namespace orn::cli {

// One word of a command line: its text (quotes removed, escapes decoded),
// where it starts and ends, and whether it was quoted (always a symbol).
using Word = orn::TextWord;

// Splits a line into words. Words are separated by blanks; "quoted text" is one
// word (with the escapes \" \\ \n \t \r \xHH); a # at the start of a word ends
// the line (a comment). Returns false, with a reason in *error, on a line that
// cannot be read (an unterminated quote, for one).
bool split_words(const std::string &line, std::vector<Word> *words, std::string *error);

// The line with its comment removed and blanks trimmed at both ends.
std::string strip_comment(const std::string &line);

// The atoms words from..end stand for; false, with a reason in *error, for a
// number out of range.
bool word_atoms(const std::vector<Word> &words, size_t from, std::vector<orn_atom> *atoms,
                std::string *error);

// Text of atoms, as the host writes them (orn::atom_text): integers plain,
// floats by orn::float_text (2.0, 0.5, 1e+20, nan), symbols by
// orn::symbol_word (quoted, with escapes, when they would not read back as
// the same symbol or could be taken for another atom); objects as
// <classname>. Atoms are separated by one blank.
inline std::string format_atom(const orn_atom &a) { return orn::atom_text(a); }
inline std::string format_atoms(long argc, const orn_atom *argv) { return orn::atoms_text(argc, argv); }

// The message that atoms make at an inlet, as a patch cord would carry them:
// none is "bang"; a leading symbol is the selector (taken out of *atoms);
// one number is "int" or "float", several "list".
orn_symbol *message_selector(std::vector<orn_atom> *atoms);

} // namespace orn::cli
