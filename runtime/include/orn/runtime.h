// The host's own control interface: what the command-line host, the tests and
// the benchmarks use to drive the runtime. The module never sees this header.
#pragma once

#include <host/host.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orn {

// ---- process -----------------------------------------------------------
// Sets up symbols, common symbols and the built-in classes. Idempotent.
ORN_API void runtime_init();
// Runs the quit tasks, frees every open patcher and forgets all state, so
// that runtime_init() starts a fresh host (classes of loaded modules are
// registered again by loading the module again).
ORN_API void runtime_shutdown();
// Runs queued work (queue elements, then low-priority deferrals) until none is
// left, or max_runs runs have happened. Returns the number of runs.
ORN_API long service_queues(long max_runs = 1000000);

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
// Loads a patch file into a new top-level patcher; on failure prints one
// console error naming the file and the place, loads nothing and returns none.
ORN_API void *patch_load_file(const std::string &path);
ORN_API void *patch_load_text(const std::string &text, const std::string &name = "<text>");
// Saves the patcher (asking each box for its saved data); returns the text.
ORN_API std::string patch_save_text(void *patcher);
ORN_API bool patch_save_file(void *patcher, const std::string &path);

// ---- messages ------------------------------------------------------------
// A message to the left inlet of the box's object, by selector and atoms.
ORN_API orn_err box_send(void *box, orn_symbol *selector, long argc, orn_atom *argv);

} // namespace orn
