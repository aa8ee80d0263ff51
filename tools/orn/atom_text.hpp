// Atoms as the command language writes them, and the words of a command line.
#pragma once

#include <host/host.h>

#include <string>
#include <vector>

namespace orn::cli {

// One word of a command line: its text (quotes removed) and where it starts.
struct Word {
    std::string text;
    size_t column = 0;   // offset of the word's first character in the line
    size_t end = 0;      // offset just after its last character (a closing quote included)
    bool quoted = false; // written as "..." (always a symbol)
};

// Splits a line into words. Words are separated by blanks; "quoted text" is one
// word in which \" and \\ stand for " and \; a # at the start of a word ends the
// line (a comment). Returns false, with a reason in *error, on an unterminated quote.
bool split_words(const std::string &line, std::vector<Word> *words, std::string *error);

// The line with its comment removed and blanks trimmed at both ends.
std::string strip_comment(const std::string &line);

// The atom a word stands for: an integer, a float, or a symbol. A quoted word
// is always a symbol.
orn_atom word_atom(const Word &w);

// Text of atoms: integers plain, floats in their shortest exact form with a
// decimal point or an exponent (2.0, 0.5, 1e+20), symbols as their text,
// quoted when they would not read back as the same symbol; objects as
// <classname>. Atoms are separated by one blank.
std::string format_atom(const orn_atom &a);
std::string format_atoms(long argc, const orn_atom *argv);

} // namespace orn::cli
