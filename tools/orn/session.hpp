// One host for the command line: the runtime, the loaded modules, the patch,
// and the console lines printed in order with what printed them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orn::cli {

class Session {
  public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();

    // Starts the host with the console echo off and loads every module
    // (*.qze64) of modules_dir in name order. false when a module failed to
    // load or the folder cannot be read (the reasons are console lines).
    bool start(const std::string &modules_dir);

    // Opens a patch file as the patch, or an empty top patcher when path is
    // empty. false when the file could not be loaded (nothing is left open).
    bool open(const std::string &path);
    void *top() const { return top_; }
    // The name under which the patch was opened ("" for an empty patcher).
    const std::string &patch_name() const { return patch_name_; }
    // The patch's file: the one it was opened from, or the one it was last
    // saved to with save_as; "" for a patch that has none yet.
    const std::string &file() const { return file_; }
    // Writes the patch to path (whole or not at all); path becomes its file.
    bool save_as(const std::string &path);

    // Takes the patch as it stands as what its file holds: only changes
    // made from now on are unsaved (orn::patch_changes).
    void mark_clean();

    // Runs queued work until none is left; false when it did not settle.
    bool settle();

    // Saves the patch, starts a fresh host, loads the modules again and opens
    // the saved text: the round trip of closing and opening a file. A patch
    // that cannot be saved is left open as it is and nothing is shut down.
    // The text goes into memory, not to the file: the unsaved changes of the
    // patch stay unsaved. false, with the reason, when it did not come back whole.
    bool reopen(std::string *why);

    // Prints the console lines that arrived since the last call, one a line,
    // each marked with what printed it, and forgets them.
    void print_console(std::ostream &out);
    // The same lines as marks and texts, without printing them.
    struct Line {
        std::string mark; // "[error vexil fx:gain]"
        std::string text;
        bool error = false; // an error line (an alert included)
        bool warning = false;
        std::string box;   // the path or text of the box the line is tied to, if any
        std::string label; // the class name of the object it is tied to, if any
    };
    std::vector<Line> take_console();

  private:
    bool load_modules();

    std::string modules_dir_;
    std::vector<std::string> modules_;
    void *top_ = nullptr;
    std::string patch_name_;
    std::string file_;
    std::vector<Line> carried_; // lines taken from a host that has been shut down
    bool started_ = false;
};

// The end of a run: the patch's unsaved changes are saved to its file (save)
// or named in a warning on standard error. A failed save, or changes with no
// file to save them to, is a failed run: status 1 unless it is another
// failure already. *saved, when given, tells whether the file was written.
int end_of_run(Session &s, bool save, int status, bool *saved = nullptr);

// The folder of the running program, or "" when it cannot be told.
std::string program_dir();
// The module files (*.qze64) of a folder in name order; false when it cannot
// be read, with the system's reason in *why when given.
bool list_modules(const std::string &dir, std::vector<std::string> *files, std::string *why = nullptr);

} // namespace orn::cli
