// Patch files (docs/patch-format.md): reading a file into a checked plan,
// building a patcher tree from a plan, and writing a patcher tree as text.
//
// Loading reads and checks the whole file first (read.cpp) and only then
// makes objects (build.cpp), so a file that is malformed, truncated or of the
// wrong shape loads nothing.
#pragma once

#include "patchers/patchers.hpp"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orn::rt {

using Json = nlohmann::ordered_json;

// What went wrong, and where: a JSON pointer ("/patcher/boxes/2/text") or
// "line:column" for text that is not JSON at all.
struct PatchError : std::runtime_error {
    std::string place;
    PatchError(std::string where, const std::string &what)
        : std::runtime_error(what), place(std::move(where)) {}
};

// How deep patchers may nest in a file: the reader refuses deeper files and
// the writer refuses to save a deeper tree, so every saved patch opens again.
constexpr int kMaxPatcherDepth = 1024;

class AtomPlan;
using EntriesPlan = std::vector<std::pair<std::string, std::vector<AtomPlan>>>;

// An atom as read from a file, before any object is made for it. It takes 16
// bytes: a number in place, the text of a symbol or string and the content
// of a dictionary or atom array out of line.
class AtomPlan {
  public:
    enum class Kind : unsigned char { None, Long, Float, Symbol, Dictionary, Array, String };

    AtomPlan() noexcept : l_(0) {}
    static AtomPlan of_long(orn_long v) noexcept;
    static AtomPlan of_float(double v) noexcept;
    static AtomPlan of_text(Kind symbol_or_string, std::string text);
    static AtomPlan of_entries(EntriesPlan entries);
    static AtomPlan of_atoms(std::vector<AtomPlan> atoms);
    AtomPlan(AtomPlan &&o) noexcept;
    AtomPlan &operator=(AtomPlan &&o) noexcept;
    AtomPlan(const AtomPlan &) = delete;
    AtomPlan &operator=(const AtomPlan &) = delete;
    ~AtomPlan();

    Kind kind() const { return kind_; }
    orn_long l() const { return l_; }
    double f() const { return f_; }
    const char *text() const { return text_; }                     // Symbol, String
    const EntriesPlan &entries() const { return *entries_; }       // Dictionary
    const std::vector<AtomPlan> &atoms() const { return *atoms_; } // Array

  private:
    Kind kind_ = Kind::None;
    union {
        orn_long l_;
        double f_;
        char *text_;
        EntriesPlan *entries_;
        std::vector<AtomPlan> *atoms_;
    };
};
static_assert(sizeof(AtomPlan) == 16);

struct PatcherPlan;

// What one voice of a voices box saved apart from the content that all its
// voices share: the saved data and attributes of its boxes, and the same
// for the patchers inside them.
struct BoxStatePlan;
struct StatePlan {
    std::vector<std::unique_ptr<BoxStatePlan>> boxes; // by index of the content's boxes; none: nothing saved
};
struct BoxStatePlan {
    bool has_data = false;
    EntriesPlan data;
    EntriesPlan attributes;
    std::unique_ptr<StatePlan> first; // its first subpatcher; none: nothing saved there
    std::vector<StatePlan> others;    // its further voices; one missing is built like the first
};

// A box's JSON pointer, and a cord's, is its patcher's "boxes" or "cords"
// and its index there.
struct BoxPlan {
    std::string text;
    std::string varname;
    bool has_data = false;
    EntriesPlan data;
    EntriesPlan attributes;
    std::unique_ptr<PatcherPlan> content;
    // A voices box: what its voices 1, 2, ... saved; a voice without an entry
    // is built with the content's own data, as the first voice is. None: no
    // "voices" (held apart, as most boxes have none).
    std::unique_ptr<std::vector<StatePlan>> voices;
};

struct CordPlan {
    size_t src = 0, dst = 0; // indexes into the patcher's boxes
    long outlet = 0, inlet = 0;
};

struct PatcherPlan {
    std::string where;         // its JSON pointer
    std::string name, title;   // empty: none
    std::deque<BoxPlan> boxes; // a box never moves once read
    std::vector<CordPlan> cords;
    std::unordered_map<long long, size_t> ids; // box id to index into boxes
};

// At most this many bytes of a file's text are quoted in an error.
constexpr size_t kExcerptBytes = 40;

// A quotation for a one-line error: at most max bytes of text, its start or
// (keep_end) its end, cut at a character boundary with "..." for the rest,
// and control characters and bytes that are no UTF-8 character escaped (\n,
// \t, \r, \xHH).
std::string excerpt(std::string_view text, size_t max = kExcerptBytes, bool keep_end = false);

// Parses and checks a patch file's text; throws PatchError.
PatcherPlan read_patch(const std::string &text);
// The same for a text read as it is parsed: more puts the text's next bytes
// in a buffer of size bytes and says how many (0 at its end); it throws to
// end the reading.
using TextSource = std::function<size_t(char *buffer, size_t size)>;
PatcherPlan read_patch(const TextSource &more);

// Builds a new top-level patcher from a plan inside a load (event-context
// frame 8, "#P" bound to each patcher while its boxes are made), then sends
// "loadbang_vexil" through the tree. Throws PatchError (having freed what it
// made) when a cord cannot be drawn.
Patcher *build_patch(const PatcherPlan &plan);

// The patch file text of a patcher tree; throws PatchError when a text of the
// tree cannot be written (not valid UTF-8).
std::string write_patch(Patcher *p);

// ---- other JSON documents (a storage object's presets) ------------------------

// A document as the patch file writer lays it out (see write.cpp), with a
// final newline; throws PatchError when a text cannot be written (not valid UTF-8).
std::string json_text(const Json &document);
// Parses a JSON text with the checks of a patch file's parse (a value that an
// atom could not keep exactly is refused at its place); throws PatchError,
// placed "line:column" for text that is not JSON.
Json read_json(const TextSource &more);
// The same for a file of at most the patch size limit; a file that cannot be
// read or is larger throws PatchError without a place.
Json read_json_file(const std::string &path);
// The one-line error for a fault of the file or text name: "NAME:LINE:COLUMN:
// what", "NAME: /json/pointer: what" or "NAME: what", of bounded length.
std::string error_line(const std::string &name, const PatchError &e);

// Replaces the file at path (a symlink's file) by text whole, or leaves it as
// it was (docs/patch-format.md, "Saving a file"); false, with the reason,
// when it did not.
bool write_file_whole(const std::string &path, const std::string &text, std::string *why);

// ---- atoms and JSON ---------------------------------------------------------

// Why an atom could not keep a JSON number (its text) or a JSON string or
// key exactly (docs/patch-format.md, Atoms): a number that is no 64-bit
// integer or double by the number rule of texts (an integer beyond 64 bits,
// which the library would make a float; a float that would become zero or
// infinite), a text holding U+0000, at which symbols, names and texts end.
// None when it can. The reader refuses such a value at its place while the
// text is parsed.
const char *inexact_number(const std::string &text);
const char *inexact_text(const std::string &s);

// Reads atoms from JSON (at where). Objects (dictionaries, atom arrays,
// strings) only when objects is true.
AtomPlan read_atom(const Json &j, const std::string &where, bool objects, int depth);
std::vector<AtomPlan> read_atoms(const Json &j, const std::string &where, bool objects, int depth = 0);
EntriesPlan read_entries(const Json &j, const std::string &where, bool objects, int depth = 0);
// Makes atoms from a plan; the objects made are the caller's.
std::vector<orn_atom> make_atoms(const std::vector<AtomPlan> &plan);
orn_dictionary *make_dictionary(const EntriesPlan &plan);

// Writes atoms as JSON; objects (dictionaries, atom arrays, strings) only when
// objects is true, others as null.
Json write_atoms(long argc, const orn_atom *argv, bool objects);
Json write_dictionary(orn_dictionary *d);

// A JSON pointer one step further.
std::string pointer_join(const std::string &where, const std::string &key);
std::string pointer_join(const std::string &where, size_t index);

} // namespace orn::rt
