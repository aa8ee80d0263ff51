/*
 * Manages the life of one patch inside the runtime: loading modules, opening, saving and
 * rebuilding the patch, and turning console output into lines marked with their source. start
 * comes before open, since it brings the runtime up, and the destructor takes it down. Console
 * output is drained by take_console, which print_console and reopen both use, so a line is handed
 * out once. end_of_run closes a run by saving the unsaved changes or reporting them.
 */
#include "session.hpp"

#include "patch_index.hpp"

#include <orn/runtime.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <system_error>

namespace orn::cli {

namespace fs = std::filesystem;

// The link leads to the running executable whatever the working directory is; empty when it cannot
// be read.
std::string program_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

bool list_modules(const std::string &dir, std::vector<std::string> *files, std::string *why) {
    files->clear();
    std::error_code ec;
    auto failed = [&] {
        if (why) *why = ec.message();
        return false;
    };
    fs::directory_iterator it(dir, ec), end;
    if (ec) return failed();
    for (; it != end; it.increment(ec)) {
        if (ec) return failed();
        if (it->path().extension() == ".qze64" && !it->is_directory(ec))
            files->push_back(it->path().string());
    }
    // A directory is listed in no fixed order; sorting makes the modules load in the same order
    // each time.
    std::sort(files->begin(), files->end());
    return true;
}

Session::~Session() {
    if (started_) orn::runtime_shutdown();
}

bool Session::start(const std::string &modules_dir) {
    modules_dir_ = modules_dir;
    orn::runtime_init();
    orn::console_set_echo(false);
    // Set before the modules are read, so that the destructor also shuts the runtime down after a
    // start that failed.
    started_ = true;
    std::string why;
    if (!list_modules(modules_dir_, &modules_, &why)) {
        error("%s: cannot read the module folder: %s", modules_dir_.c_str(), why.c_str());
        return false;
    }
    return load_modules();
}

// Goes on after a failure, so that one bad module does not keep the others out. reopen runs it
// again over the same list.
bool Session::load_modules() {
    bool ok = true;
    for (const std::string &m : modules_)
        if (!orn::load_module(m)) ok = false;
    return ok;
}

// An empty path makes a new patch without a file. patch_name_ keeps the name given here, while
// file_ follows a later save_as.
bool Session::open(const std::string &path) {
    patch_name_ = path;
    file_ = path;
    top_ = path.empty() ? orn::patcher_new() : orn::patch_load_file(path);
    return top_ != nullptr;
}

bool Session::save_as(const std::string &path) {
    if (!orn::patch_save_file(top_, path)) return false;
    // Changed only after a successful save, so a failed one leaves the session with its former
    // file.
    file_ = path;
    return true;
}

void Session::mark_clean() {
    if (top_) orn::patch_mark_clean(top_);
}

// Serves queued work up to a limit. Fewer than the limit means the queues ran dry; a patch that
// keeps queuing work gives false instead of holding the caller forever.
bool Session::settle() {
    const long limit = 1000000;
    return orn::service_queues(limit) < limit;
}

// Rebuilds the host around the patch's saved text. Once the shutdown is reached the old top is
// invalid, and callers must fetch top() again. On a late failure it may be null, or the patch may
// be open with a module missing.
bool Session::reopen(std::string *why) {
    if (!top_) {
        *why = "no patch is open";
        return false;
    }
    // Nothing is shut down unless the patch could be saved: it stays open as it is.
    std::string text = orn::patch_save_text(top_);
    if (text.empty()) {
        *why = "could not reopen the patch: it cannot be saved (it stays open as it was)";
        return false;
    }
    orn::PatchChanges unsaved = orn::patch_changes(top_);
    // Lines printed so far belong to the old host, whose objects go away now.
    std::vector<Line> pending = take_console();
    // The text, the unsaved changes and the console lines must all be taken by now, as they come
    // from the host that ends here.
    orn::runtime_shutdown();
    orn::runtime_init();
    orn::console_set_echo(false);
    top_ = nullptr;
    bool modules_ok = load_modules();
    // take_console returns carried_ ahead of the new host's lines, so the output keeps its order.
    for (Line &l : pending)
        carried_.push_back(std::move(l));
    // What fails to open is the saved text, not the file the patch came from.
    top_ = orn::patch_load_text(text, patch_name_.empty() ? "<reopened>" : patch_name_ + " (reopened)");
    // The reopened patch holds what the old one would have saved, and
    // differs from the file as the old one did.
    if (top_ && settle()) {
        // Cleared first, so that what loading and settling changed does not count, and only the
        // old unsaved changes are added back.
        orn::patch_mark_clean(top_);
        orn::patch_add_changes(top_, unsaved);
    }
    if (!modules_ok)
        *why = "a module could not be loaded again";
    else if (!top_)
        *why = "could not open the saved patch again";
    return modules_ok && top_ != nullptr;
}

std::vector<Session::Line> Session::take_console() {
    std::vector<Line> out = std::move(carried_);
    carried_.clear();
    const auto &lines = orn::console_lines();
    if (lines.empty()) return out;
    PatchIndex index(top_);
    // A print box posts its line without an object and logs it right after;
    // the log tells which box printed it.
    const auto &printed = orn::print_log();
    size_t next_print = 0;
    for (const orn::ConsoleLine &line : lines) {
        orn::ConsoleLine c = line;
        // The log is matched in order, and next_print moves only on a match: an entry with label
        // "a" and text "5" claims the line "a: 5". Other lines without an object remain plain
        // posts.
        if (c.kind == orn::ConsoleKind::Post && !c.object && next_print < printed.size() &&
            c.text == printed[next_print].label + ": " + printed[next_print].text) {
            c.object = printed[next_print++].object;
            c.label = "print";
        }
        Line l;
        l.text = c.text;
        l.label = c.object ? c.label : "";
        const char *kind = "";
        switch (c.kind) {
        case orn::ConsoleKind::Post:
            kind = c.object ? "" : "post";
            break;
        case orn::ConsoleKind::Error:
            kind = "error";
            l.error = true;
            break;
        case orn::ConsoleKind::Warn:
            kind = "warning";
            l.warning = true;
            break;
        case orn::ConsoleKind::Obtrusive:
            kind = "alert";
            l.error = true;
            break;
        }
        // An error from a known box becomes "[error LABEL PATH]", a print "[print PATH]", and a
        // post without an object "[post]".
        std::string mark = kind;
        if (c.object) {
            if (!mark.empty()) mark += ' ';
            mark += c.label.empty() ? "?" : c.label;
            // Only an object that is still alive can be looked up in the patch.
            const BoxEntry *b = orn::object_is_live(c.object) ? index.box_of(c.object) : nullptr;
            if (b) {
                // A box without a path is shown by its text in parentheses, and the mark then
                // names no path.
                l.box = b->path.empty() ? "(" + orn::box_text(b->box) + ")" : b->path;
                if (!b->path.empty()) mark += " " + b->path;
            }
        }
        l.mark = "[" + mark + "]";
        out.push_back(std::move(l));
    }
    // Cleared only now, since the loop reads the runtime's own lists, and both together, since the
    // next call matches from the log's start.
    orn::console_clear();
    orn::print_log_clear();
    return out;
}

void Session::print_console(std::ostream &out) {
    // A line holds no raw control character, so that no text can end it early.
    for (const Line &l : take_console())
        out << orn::escape_controls(l.mark + ' ' + l.text) << '\n';
}

int end_of_run(Session &s, bool save, int status, bool *saved) {
    if (saved) *saved = false;
    if (!s.top()) return status;
    orn::PatchChanges changes = orn::patch_changes(s.top());
    // Printed before any warning, so that the patch's own output comes first.
    s.print_console(std::cout);
    if (!changes.any()) return status;
    std::string lost = orn::patch_changes_text(changes) + ", patch not saved";
    const std::string &file = s.file();
    // Flushed so that the warning on the error stream appears after this output when both go to
    // one terminal.
    std::cout.flush();
    if (!save) {
        std::cerr << "orn: warning: " << (file.empty() ? "" : file + ": ") << lost
                  << (file.empty() ? " (it has no file: save FILE keeps it)" : " (save, or run with --save)")
                  << '\n';
        return status;
    }
    // Without a file no save is tried, and the error below says so.
    if (!file.empty() && s.save_as(file)) {
        if (saved) *saved = true;
        return status;
    }
    // The failed save may have put its reason on the console, which belongs ahead of the message.
    s.print_console(std::cout);
    std::cout.flush();
    std::cerr << "orn: "
              << (file.empty() ? lost + ": it has no file (save FILE in the run gives it one)"
                               : file + ": " + lost)
              << '\n';
    // Lost changes turn success into 1, but an earlier failure keeps its own status: 0 gives 1,
    // and 2 stays 2.
    return status == 0 ? 1 : status;
}

} // namespace orn::cli
