// The host's own control interface: what the command-line host, the tests and
// the benchmarks use to drive the runtime. The module never sees this header.
#pragma once

#include <host/host.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orn {

// ---- process -----------------------------------------------------------
// Sets up symbols, common symbols and the built-in classes. Idempotent.
ORN_API void runtime_init();
// Runs the quit tasks, frees every open patcher and forgets all state, so
// that runtime_init() starts a fresh host (classes of loaded modules are
// registered again by loading the module again).
ORN_API void runtime_shutdown();
// Runs queued work (queue elements and low-priority deferrals, in one queue in
// the order they were set) until none is left, or max_runs runs have happened.
// Returns the number of runs.
ORN_API long service_queues(long max_runs = 1000000);
// Starts the generated names over: symbol_unique counts from u000000001
// again and skips only the texts interned or looked up since this call (and
// texts whose symbol has an object bound). For a harness whose runs must not
// depend on the runs before them, called between runs, when nothing a run
// made is left.
ORN_API void symbols_restart_unique();

// ---- modules -----------------------------------------------------------
struct ModuleInfo {
    std::string path;
    std::string metadata; // the module's metadata document, byte for byte
    long main_result = 0;
};
// Opens a module file, reads its metadata and calls ext_main once. On failure
// prints a console error naming the file and returns false.
ORN_API bool load_module(const std::string &path, ModuleInfo *info = nullptr);

// ---- console -----------------------------------------------------------
enum class ConsoleKind { Post, Error, Warn, Obtrusive };
struct ConsoleLine {
    ConsoleKind kind;
    void *object;      // the object the line is tied to, or none
    std::string label; // the class name of that object, or empty
    std::string text;
};
ORN_API const std::vector<ConsoleLine> &console_lines();
ORN_API void console_clear();
// Whether lines are also printed to standard error (on by default).
ORN_API void console_set_echo(bool on);

// ---- memory counters ----------------------------------------------------
struct MemoryCounters {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    int64_t bytes_live = 0;
};
ORN_API MemoryCounters memory_counters();

// ---- patchers and boxes --------------------------------------------------
// A new top-level patcher. Freed with patcher_free (or at shutdown).
ORN_API void *patcher_new(const char *name = nullptr);
ORN_API void patcher_free(void *patcher);
// Makes a box from its text ("vexil foo @thru 2") outside any load context.
// varname may be null. Returns the box, or none (console error) when the
// class is unknown. A box whose constructor refused stays without object.
ORN_API void *patcher_newbox(void *patcher, const char *text, const char *varname = nullptr);
ORN_API void box_free(void *box);
// The subpatcher held by a box, or none (the first one for a hosting box).
ORN_API void *box_subpatcher(void *box);
// Draws a cord; calls the source object's "userconnect". false when refused.
ORN_API bool patcher_connect(void *src_box, long outlet, void *dst_box, long inlet);
ORN_API bool patcher_disconnect(void *src_box, long outlet, void *dst_box, long inlet);
// The box text as typed ("vexil foo @thru 2").
ORN_API std::string box_text(void *box);
// Resolves a path of scripting names from the top patcher ("fx:gain"); none when not found.
ORN_API void *box_find(void *patcher, const std::string &path);
// Changes a box's scripting name in the box, as a user in the inspector.
ORN_API orn_err box_rename(void *box, orn_symbol *name);

// ---- patch files -------------------------------------------------------
// The largest patch file (or text) that loading accepts, in bytes: a larger
// one is refused with one console error, before more than the limit is read.
// 64 MiB unless set; 0 sets the default again. The setting stays through
// runtime_shutdown and runtime_init.
constexpr uint64_t kDefaultPatchSizeLimit = uint64_t(64) << 20;
ORN_API void patch_set_size_limit(uint64_t bytes);
ORN_API uint64_t patch_size_limit();
// Loads a patch file into a new top-level patcher; on failure prints one
// console error naming the file and the place (or the system's reason when
// the file cannot be read), loads nothing and returns none.
ORN_API void *patch_load_file(const std::string &path);
ORN_API void *patch_load_text(const std::string &text, const std::string &name = "<text>");
// Saves the patcher (asking each box for its saved data); returns the text.
ORN_API std::string patch_save_text(void *patcher);
// Writes the saved text to a file, replacing it whole or not at all (a new
// file beside it, synced, renamed over it; docs/patch-format.md); a target
// that is not a regular file or may not be written is refused. On failure
// one console error names the file and the reason, and the file is as it was.
ORN_API bool patch_save_file(void *patcher, const std::string &path);
// A JSON text laid out as a patch file is (docs/patch-format.md, Saving),
// with a final newline; the text as it is when it is no JSON.
ORN_API std::string json_layout(const std::string &json);

// ---- unsaved changes ------------------------------------------------------
// What changed in a patch since it was loaded, taken as clean or saved with
// patch_save_file. The host counts the edits made through this interface
// (boxes made and deleted, cords drawn and removed, renames), the presets
// that storage objects store and every jpatcher_set_dirty (patcher, 1) of
// an object, and marks the patcher where each happened modified. What no
// edit tells, a value or attribute that is saved, shows in `content`: the
// text that would be saved is not the one taken as clean.
struct PatchChanges {
    long boxes_made = 0, boxes_freed = 0;
    long cords_drawn = 0, cords_removed = 0;
    long boxes_renamed = 0;
    long marks = 0;                   // jpatcher_set_dirty (patcher, 1) by objects
    long preset_edits = 0;            // presets deleted, copied, named, cleared or read
    std::vector<long> presets_stored; // preset numbers, as first stored, without repeats
    bool content = false;             // the text that would be saved differs
    bool any() const {
        return boxes_made || boxes_freed || cords_drawn || cords_removed || boxes_renamed || marks ||
               preset_edits || !presets_stored.empty() || content;
    }
};
// The changes of the patch that patcher belongs to. `content` is worked out
// by saving the patch to a text, when the patch has been taken as clean and
// no edit was counted.
ORN_API PatchChanges patch_changes(void *patcher);
// Takes the patch as it stands as saved: forgets its changes, clears the
// modified flag of every patcher in it and keeps what its text would be.
ORN_API void patch_mark_clean(void *patcher);
// Adds changes to those of a patch (a patch opened again from the text of
// one that had unsaved changes).
ORN_API void patch_add_changes(void *patcher, const PatchChanges &changes);
// The changes in words, "preset 9 stored, 2 boxes made"; "" for none.
ORN_API std::string patch_changes_text(const PatchChanges &changes);

// ---- atoms as text (docs/host.md, "Atoms as text") -------------------------
// Every text the host and orn read atoms from goes through text_words and
// word_atom, and every float they print through float_text.

// Box texts and attribute texts are read in the box form; orn's command lines
// in the command-line form, which adds comments, escapes for the characters
// a line cannot hold, and refuses quotes that do not close.
enum class TextForm { Box, CommandLine };

// One word of a text.
struct TextWord {
    std::string text;  // quotes removed, escapes decoded
    size_t column = 0; // offset of its first character in the text
    size_t end = 0;    // offset just after its last character (a closing quote included)
    bool quoted = false;
};

// Why a text or a word cannot be read, and the offset in the text where.
struct TextFault {
    size_t at = 0;
    std::string why;
};

// Splits a text into words. false, with the first fault, when it cannot be
// read (a NUL character; in the command-line form also a quote that does not
// close, text glued to a closing quote, an unknown escape).
ORN_API bool text_words(std::string_view text, TextForm form, std::vector<TextWord> *words, TextFault *fault);
// The atom a word stands for: a quoted word is a symbol; otherwise an
// integer, a float or a symbol. false, with a fault, for a number that an
// integer or a float cannot hold (beyond 64 bits, overflowing, or a nonzero
// number that would become zero).
ORN_API bool word_atom(const TextWord &word, orn_atom *atom, TextFault *fault);
// Both: the atoms of a whole text.
ORN_API bool text_atoms(std::string_view text, TextForm form, std::vector<orn_atom> *atoms, TextFault *fault);

// A float in the shortest form that reads back as the same double, always with
// a point or an exponent ("2.0", "50.0", "0.1", "1e+20", "-0.0", "5e-324");
// "nan", "inf" and "-inf" for the floats that no number stands for.
ORN_API std::string float_text(double v);
// A symbol as a word of a command line: its text when that reads back alone
// as the same symbol and cannot be taken for anything else, else in quotes,
// with escapes for quotes, backslashes and the characters a line cannot show.
// In the box form, a word of a box text: quoted the same way, but only quotes
// and backslashes are escaped (a box text holds any other character as it is).
ORN_API std::string symbol_word(std::string_view s, TextForm form = TextForm::CommandLine);
// An atom as a word of a command line: an integer plain, a float by
// float_text, a symbol by symbol_word, an object as <CLASS> (<object> once it
// is freed), an atom of no type as <none>. atoms_text: the atoms so, one
// blank between them.
ORN_API std::string atom_text(const orn_atom &a);
ORN_API std::string atoms_text(long argc, const orn_atom *argv);
// Text with the characters a line cannot show (control characters, bytes that
// are not UTF-8) written as escapes (\n, \t, \r, \xHH); all else unchanged.
ORN_API std::string escape_controls(std::string_view text);
// Whether escape_controls would change the text.
ORN_API bool has_controls(std::string_view text);

// ---- messages ------------------------------------------------------------
// A message to the left inlet of the box's object, by selector and atoms.
ORN_API orn_err box_send(void *box, orn_symbol *selector, long argc, orn_atom *argv);

// ---- introspection for tools -----------------------------------------------
// True while x is an object that the host made and has not freed yet.
ORN_API bool object_is_live(void *x);
// How many objects the host has made and freed since the process started.
// While both are unchanged, no box or patcher has come or gone.
struct ObjectCounts {
    uint64_t made = 0;
    uint64_t freed = 0;
    bool operator==(const ObjectCounts &) const = default;
};
ORN_API ObjectCounts object_counts();
// How many times since the process started a box was put into or taken out
// of a patcher, a box's object changed, or a patcher was made or freed.
// While it is unchanged, a walk of any patchers that are still there (their
// boxes, the boxes' objects and subpatchers) finds what it found before.
ORN_API uint64_t patcher_tree_changes();
// The objects x is attached to as a client, in attachment order.
ORN_API std::vector<void *> object_servers(void *x);
// The clip filter of an attribute object (attr_addfilter_clip); false when it
// has none, or one that bounds neither end.
struct AttrClip {
    bool usemin = false, usemax = false;
    double min = 0, max = 0;
};
ORN_API bool attr_clip(void *attr, AttrClip *clip);
// A cord between two boxes of one patcher (inlet 0 is the left inlet).
struct Cord {
    void *src_box = nullptr;
    long outlet = 0;
    void *dst_box = nullptr;
    long inlet = 0;
};
// The cords leaving the boxes of a patcher: boxes in the patcher's order,
// outlets from the left, each outlet's connections in their order.
ORN_API std::vector<Cord> patcher_cords(void *patcher);

} // namespace orn

// ---- patchers: observation and helpers for tests and tools ------------------
namespace orn {

// One message that reached a print box: its object, its label and the message as text.
struct PrintLine {
    void *object = nullptr;
    std::string label;
    std::string text; // "5", "1 2 3", "foo 1 2", "bang"
};
// Every line printed by print boxes since the host started or the last clear.
ORN_API const std::vector<PrintLine> &print_log();
ORN_API void print_log_clear();

// The boxes handed to the last object_show call.
ORN_API const std::vector<void *> &shown_boxes();

// The saved data a box was made from (its "#D" dictionary), or none. Owned by the box.
ORN_API orn_dictionary *box_saved_data(void *box);

// Makes a box from text in every voice patcher of a voices box, outside any
// load context. Returns the boxes made, one per voice (none where refused).
ORN_API std::vector<void *> voices_newbox(void *voices_box, const char *text, const char *varname = nullptr);

// One announcement a vexilstorage object received: copies of the entries
// 0..count-1 of the patcher and name arrays, the count and the accepted flag.
struct StorageAnnouncement {
    void *storage = nullptr;
    std::vector<void *> patchers;
    std::vector<orn_symbol *> names;
    long count = 0;
    long accepted = 0;
};
// The announcements received by vexilstorage objects since the host started or the last clear,
// oldest first: all of them, or, after 65,536, at least the latest 32,768.
ORN_API const std::vector<StorageAnnouncement> &storage_log();
ORN_API void storage_log_clear();
// The clients a vexilstorage object keeps now (those whose objects are
// there), in the order it first took them; none for any other object.
ORN_API std::vector<void *> storage_clients(void *storage);

// The presets of a vexilstorage object, by number: each preset's name (empty
// for none) and its values, each under its client's path as the patch names
// it now and written as atoms_text writes atoms, in the order they were
// stored; and the JSON document the object's "write" message writes.
struct StoragePresets {
    struct Preset {
        long number = 0;
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::vector<Preset> presets;
    std::string document;
};
// false (out untouched) when object is no vexilstorage object.
ORN_API bool storage_presets(void *object, StoragePresets *out);

// Whether a message may have the host write or read a file it names (a
// storage object's "write" and "read"): true unless a tool says otherwise.
// While false, such a message is refused with a console error. `orn serve`
// makes it false while it applies a message that came from the network, so
// that what that message causes (an instance passing it on down a cord to a
// storage object, at once or from the queue) reaches no file either: work
// queued while it is false runs with it false.
ORN_API void message_files_set_allowed(bool allowed);
ORN_API bool message_files_allowed();

} // namespace orn

// ---- parameter system: observation, settings and hooks for tests -----------
namespace orn {

// One call an object made to the parameter system.
enum class ParameterCall { SetValueOf, SetInfo, Changed };
struct ParameterEvent {
    ParameterCall call = ParameterCall::SetValueOf;
    void *object = nullptr;
    // SetValueOf: the final flag; SetInfo: the info number; Changed: the second argument.
    long number = 0;
    // SetValueOf, SetInfo: the atoms given (an object atom as given, not owned).
    // Changed: the object's value as its "getvalueof" gave it at that moment.
    std::vector<orn_atom> atoms;
};
// Every call since the host started or the last clear, in call order.
ORN_API const std::vector<ParameterEvent> &parameter_log();
ORN_API void parameter_log_clear();

// Settings; runtime_init puts them back to their defaults.
// On (the default): a parameter is initialized as soon as object_parameter_init
// runs. Off: parameters stay uninitialized until parameters_initialize().
ORN_API void parameters_set_initialize_at_once(bool on);
// Marks every parameter that exists now as initialized.
ORN_API void parameters_initialize();
// What object_parameter_is_in_Dovu and object_parameter_is_in_orntilde answer
// (false by default).
ORN_API void parameters_set_in_Dovu(bool on);
ORN_API void parameters_set_in_orntilde(bool on);
// Values taken over and not yet handed back, over all objects.
ORN_API long parameters_pending();

// Gives the patcher's hub holder a parameter hub (kept in its extra store under
// "_parameter_hub") and returns the hub; an existing hub is returned as it is.
ORN_API void *parameters_install_hub(void *patcher);
// How many times the hub has received "show_window".
ORN_API long parameter_hub_window_count(void *hub);

// Test hook: takes "#B" out of the object's extra store now and puts it back
// after `runs` runs of a queue task that sets itself again on each run (so
// it alternates with other work waiting in the queue). Nothing happens when
// the object has no "#B". The hook is dropped when the object is freed.
ORN_API void obex_withhold_box(void *object, long runs);

} // namespace orn
