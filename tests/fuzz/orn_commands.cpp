// orn's command language: the input decoded into lines of commands (every
// command of `orn run`, with paths into a small patch, atoms of every kind,
// raw text and wrong counts of words), read and run by orn's own interpreter
// on a host of its own that starts and ends with the input, as in orn
// (`reopen` starts it anew). The files that commands save go to a folder of
// the process's own, emptied after each input; no command names a path
// outside it.
#include "atom_text.hpp"
#include "decoders.h"
#include "fuzz_input.h"
#include "fuzz_patch.h"
#include "host_session.h"
#include "script.hpp"
#include "session.hpp"

#include "support/contract_break.h"

#include <orn/runtime.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

namespace vexil_fuzz {
namespace {

namespace fs = std::filesystem;

constexpr size_t max_lines = 24;
constexpr size_t max_saves = 2;
constexpr size_t max_reopens = 1;

// The process's folder: patches/ holds the fuzz patches as files, work/ what
// the commands save. Removed when the process ends.
struct Folders {
    fs::path root, patches, work;
};

// Never destroyed: the exit handler that removes the folder reads it.
const Folders &folders() {
    static const Folders *f = [] {
        auto *out = new Folders;
        std::string name = (fs::temp_directory_path() / "vexil-fuzz-orn-XXXXXX").string();
        if (!mkdtemp(name.data())) return out;
        out->root = name;
        out->patches = out->root / "patches";
        out->work = out->root / "work";
        std::error_code ec;
        fs::create_directories(out->patches, ec);
        fs::create_directories(out->work, ec);
        std::atexit([] {
            std::error_code e;
            fs::remove_all(folders().root, e);
        });
        return out;
    }();
    return *f;
}

void empty_work_folder() {
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(folders().work, ec))
        fs::remove_all(e.path(), ec);
}

// The fuzz patch with the pieces asked for, as a file (written once per
// process by the host that runs now), or "" when it could not be written.
std::string patch_file(unsigned pieces) {
    fs::path file = folders().patches / ("fuzz-" + std::to_string(pieces) + ".json");
    std::error_code ec;
    if (fs::exists(file, ec)) return file.string();
    void *top = build_fuzz_patch(pieces);
    run_queues();
    std::string text = orn::patch_save_text(top);
    orn::patcher_free(top);
    run_queues();
    orn::console_clear();
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    return out && !text.empty() ? file.string() : "";
}

// A copy of a fuzz patch in the work folder, for an input to open: a plain
// `save` writes the file the patch was opened from, which must not be the
// fuzz patch that later inputs open. "" when it could not be copied.
std::string work_copy(const std::string &file) {
    fs::path copy = folders().work / "opened.json";
    std::error_code ec;
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
    return ec ? "" : copy.string();
}

std::string module_folder() { return fs::path(VEXIL_MODULE_PATH).parent_path().string(); }

struct CommandRun {
    CommandRun(const uint8_t *data, size_t size) : in(data, size) {}

    FuzzInput in;
    AtomObjects objects;
    size_t saves = 0, reopens = 0;

    // A word that reads as the text given: quoted with escapes when needed.
    static std::string word(const char *text) {
        orn_atom a;
        atom_setsym(&a, gensym(text));
        return orn::cli::format_atom(a);
    }
    // Raw text of the input, on one line: it may break the line's words.
    std::string raw() {
        std::string t = in.text(24);
        for (char &c : t)
            if (c == '\n') c = ' ';
        return t;
    }
    std::string box_path() {
        static const char *const paths[] = {
            "a",     "n",      "b",         "store",       "t",           "h",      "k", "n2",  "sub",
            "sub:m", "sub:d",  "sub:inner", "sub:inner:d", "sub:inner:f", "g",      "e", "out", "sub.0:m",
            "sub.1", "nosuch", ":",         "a:",          "::a",         "sub::m", ".",
        };
        switch (in.byte() % 8) {
        case 0:
            return word(interesting_symbol(in)->s_name);
        case 1:
            return raw();
        default:
            return in.pick(paths);
        }
    }
    std::string patcher_path() {
        static const char *const paths[] = {".", ".", "sub", "sub:inner", "a", "nosuch", "sub:", "sub.0"};
        return in.byte() % 8 == 0 ? word(interesting_symbol(in)->s_name) : in.pick(paths);
    }
    std::string name() {
        static const char *const names[] = {"-", "x", "y", "a", "n", "sub", "new1", "m"};
        return in.byte() % 4 == 0 ? word(interesting_symbol(in)->s_name) : in.pick(names);
    }
    std::string attribute() {
        static const char *const attrs[] = {"bindto", "thru",  "type", "initial", "invisible", "name",
                                            "dirty",  "level", "min",  "max",     "label",     "nosuch"};
        return in.byte() % 6 == 0 ? word(interesting_symbol(in)->s_name) : in.pick(attrs);
    }
    std::string port() {
        static const char *const ports[] = {"0", "1", "2", "3", "-1", "x", "1.5", "99999999999999999999"};
        return in.pick(ports);
    }
    std::string atoms() {
        std::string out;
        size_t n = in.byte() % 16 == 0 ? in.below(300) : in.below(6);
        for (size_t i = 0; i < n; ++i) {
            out += ' ';
            out += in.byte() % 8 == 0 ? raw() : orn::cli::format_atom(fuzz_atom(in, objects));
        }
        return out;
    }
    // A file in the work folder: a new one, one saved before, a folder, one
    // in a folder that does not exist, a name too long for the system.
    std::string save_path() {
        static const char *const names[] = {"a.json", "a.json", "b.json", "", "no/such/c.json", "."};
        std::string name = in.byte() % 8 == 0 ? std::string(300, 'x') : in.pick(names);
        return word((folders().work / name).string().c_str());
    }

    std::string line() {
        switch (in.byte() % 20) {
        case 0:
        case 1:
            return "send " + box_path() + atoms();
        case 2:
            return "send " + box_path() + " " + word(interesting_symbol(in)->s_name) + atoms();
        case 3:
            return "new " + patcher_path() + " " + name() + " " + fuzz_box_text(in);
        case 4:
            return "attr " + box_path() + " " + attribute() + atoms();
        case 5:
            return "get " + box_path() + " " + attribute();
        case 6:
            return "value " + box_path();
        case 7:
            return "rename " + box_path() + " " + name();
        case 8:
            return "connect " + box_path() + " " + port() + " " + box_path() + " " + port();
        case 9:
            return "disconnect " + box_path() + " " + port() + " " + box_path() + " " + port();
        case 10:
            return "free " + box_path();
        case 11:
            if (saves >= max_saves) return "tree";
            ++saves;
            return "save " + save_path();
        case 12:
            if (reopens >= max_reopens) return "tree";
            ++reopens;
            return "reopen";
        case 13:
            return "tree";
        case 14:
            return "echo" + atoms();
        case 15:
            return in.byte() % 4 == 0 ? "quit" : "# " + raw();
        case 16: {
            // A command of the table with a count of words it may not take.
            std::span<const orn::cli::Interpreter::Command> commands = orn::cli::Interpreter::commands();
            std::string l = commands[in.below(commands.size())].name;
            for (size_t n = in.below(6); n > 0; --n)
                l += " " + box_path();
            return l == "save" || l.rfind("save ", 0) == 0 ? "save" : l;
        }
        case 17:
            return "\"send\" " + box_path() + atoms(); // a quoted word is no command
        case 18:
            return raw();
        default:
            return "send " + box_path() + " bang";
        }
    }
};

// A contract break printed by the host's boundary check, as orn prints it.
bool contract_break_in(const std::string &output) {
    std::istringstream lines(output);
    const std::string mark = "[error] ";
    for (std::string l; std::getline(lines, l);) {
        if (l.compare(0, mark.size(), mark) != 0) continue;
        orn::ConsoleLine c{orn::ConsoleKind::Error, nullptr, "", l.substr(mark.size())};
        if (vexil_test::is_contract_break(c)) return true;
    }
    return false;
}

} // namespace

std::string run_orn_commands(const uint8_t *data, size_t size) {
    // The host of the other decoders gives way to orn's own.
    end_fuzz_host();
    orn::symbols_restart_unique();
    if (folders().root.empty()) return "no temporary folder";
    CommandRun run(data, size);
    uint8_t first = run.in.byte();
    std::string script;
    for (size_t n = 0; n < max_lines && !run.in.done(); ++n)
        script += run.line() + "\n";

    std::string fault;
    int64_t before = orn::memory_counters().bytes_live;
    {
        std::ostringstream out, err;
        orn::cli::Session session;
        if (!session.start(module_folder())) return "the modules did not load";
        // One input in sixteen starts from an empty patch.
        std::string patch = first % 16 == 15 ? "" : patch_file(first & 0x7f);
        if (!patch.empty()) patch = work_copy(patch);
        if (!session.open(patch) || !session.settle()) return "the fuzz patch did not open";
        orn::cli::Interpreter interp(session, out, err);
        std::istringstream in(script);
        std::string why;
        if (interp.run_stream(in, "fuzz", false, &why) == orn::cli::Interpreter::Outcome::Unreadable)
            fault = "a script in memory could not be read: " + why;
        session.print_console(out);
        if (tracing()) trace_detail(script + "---\n" + out.str() + err.str());
        if (fault.empty() && contract_break_in(out.str())) fault = "contract break in:\n" + out.str();
    }
    // The session's end shut the host down: all it held is freed, the
    // objects the input's atoms hold among it.
    int64_t left = orn::memory_counters().bytes_live - before;
    if (fault.empty() && left != 0)
        fault = "host memory left after the session: " + std::to_string(left) + " bytes";
    empty_work_folder();
    return fault;
}

} // namespace vexil_fuzz
