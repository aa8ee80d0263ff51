// orn: the command-line host. Opens patches in a headless host with the
// modules of a folder loaded, runs commands against them, and shows them as a
// namespace tree or a Graphviz graph.
#include "patch_index.hpp"
#include "presets.hpp"
#include "script.hpp"
#include "session.hpp"
#include "vexil_version.h"
#include "views.hpp"

#ifdef ORN_HAVE_SERVE
#include "serve.hpp"
#endif

#include <CLI/CLI.hpp>
#include <orn/runtime.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#ifndef ORN_MODULES_FROM_PROGRAM
#define ORN_MODULES_FROM_PROGRAM "../lib/orn/modules"
#endif

namespace {

using orn::cli::Session;

// Exit statuses.
constexpr int kOk = 0;
constexpr int kCommandFailed = 1;
constexpr int kUnusable = 2;

// The module folder: the one given, else the folder of this program when it
// holds modules (the build tree), else the installed module folder beside it
// (../lib/orn/modules from bin/) when there is one, else the program's folder.
std::string module_dir(const std::string &given) {
    if (!given.empty()) return given;
    std::string here = orn::cli::program_dir();
    if (here.empty()) return here;
    std::vector<std::string> found;
    if (orn::cli::list_modules(here, &found) && !found.empty()) return here;
    std::string installed =
        (std::filesystem::path(here) / ORN_MODULES_FROM_PROGRAM).lexically_normal().string();
    return orn::cli::list_modules(installed, &found) ? installed : here;
}

// Starts the host and opens the patch; the console lines of both go to out,
// and what could not be used is said on standard error.
bool open_session(Session &s, const std::string &modules, const std::string &patch, std::ostream &out) {
    std::string dir = module_dir(modules);
    bool started = s.start(dir);
    bool opened = started && s.open(patch);
    bool settled = opened && s.settle();
    s.print_console(out);
    out.flush();
    if (!started)
        std::cerr << "orn: the modules of '" << dir << "' could not be loaded\n";
    else if (!opened)
        std::cerr << "orn: '" << (patch.empty() ? "an empty patch" : patch) << "' could not be opened\n";
    else if (!settled)
        std::cerr << "orn: queued work did not come to an end\n";
    return settled;
}

// The reason of the last failed call, or a plain word when it left none.
std::string reason(int e) { return e ? std::strerror(e) : "a read failed"; }

int run(const std::string &patch, const std::string &script, const std::string &modules, bool save) {
    using Outcome = orn::cli::Interpreter::Outcome;
    Session s;
    std::ifstream file;
    if (!script.empty()) {
        // A file that opens but cannot be read (a folder) is refused before
        // the patch opens: its first read fails.
        errno = 0;
        file.open(script);
        if (file.is_open()) file.peek();
        if (!file.is_open() || file.bad()) {
            std::cerr << "orn: cannot read the script '" << script << "': " << reason(errno) << '\n';
            return kUnusable;
        }
    }
    if (!open_session(s, modules, patch, std::cout)) return kUnusable;
    s.mark_clean();
    orn::cli::Interpreter interp(s, std::cout, std::cerr);
    std::string why;
    Outcome outcome = script.empty() ? interp.run_stream(std::cin, "stdin", isatty(0) != 0, &why)
                                     : interp.run_stream(file, script, false, &why);
    if (outcome == Outcome::Unreadable) {
        std::cout.flush();
        std::cerr << "orn: cannot read "
                  << (script.empty() ? "standard input" : "the script '" + script + "'") << ": " << why
                  << '\n';
        return orn::cli::end_of_run(s, save, kUnusable);
    }
    return orn::cli::end_of_run(s, save, outcome == Outcome::AllRan ? kOk : kCommandFailed);
}

int view(const std::string &patch, const std::string &modules,
         const std::function<void(void *, std::ostream &)> &print) {
    Session s;
    if (!open_session(s, modules, patch, std::cerr)) return kUnusable;
    print(s.top(), std::cout);
    s.print_console(std::cerr);
    return kOk;
}

void print_presets_table(void *top, std::ostream &out) { orn::cli::print_presets(top, out, false); }
void print_presets_json(void *top, std::ostream &out) { orn::cli::print_presets(top, out, true); }

// Loads the patch and lets it settle, then reports every error and warning
// line with the box it came from, and every box that has no object.
int check(const std::string &patch, const std::string &modules) {
    Session s;
    if (!s.start(module_dir(modules))) {
        for (const Session::Line &l : s.take_console())
            std::cout << l.mark << ' ' << l.text << '\n';
        return kUnusable;
    }
    if (!s.open(patch)) {
        std::vector<Session::Line> lines = s.take_console();
        for (const Session::Line &l : lines) {
            if (!l.error) continue;
            bool named = l.text.compare(0, patch.size(), patch) == 0;
            std::cout << (named ? "" : patch + ": ") << l.text << '\n';
        }
        if (lines.empty()) std::cout << patch << ": cannot be loaded\n";
        return kUnusable;
    }
    bool settled = s.settle();
    int errors = 0, warnings = 0;
    for (const Session::Line &l : s.take_console()) {
        if (!l.error && !l.warning) continue;
        std::string place = !l.box.empty()     ? "box " + l.box + ": "
                            : !l.label.empty() ? l.label + " object: "
                                               : "";
        std::cout << patch << ": " << place << (l.error ? "error: " : "warning: ") << l.text << '\n';
        l.error ? ++errors : ++warnings;
    }
    orn::cli::PatchIndex ix(s.top());
    for (size_t id = 0; id < ix.boxes.size(); ++id) {
        if (ix.boxes[id].object) continue;
        std::cout << patch << ": box " << ix.describe(static_cast<int>(id))
                  << ": error: the box has no object\n";
        ++errors;
    }
    if (!settled) {
        std::cout << patch << ": error: queued work did not come to an end\n";
        ++errors;
    }
    if (errors) return kUnusable;
    std::cout << patch << ": ok";
    if (warnings) std::cout << " (" << warnings << (warnings == 1 ? " warning)" : " warnings)");
    std::cout << '\n';
    return kOk;
}

// Standard output is checked once, at the end: when a write to it failed
// (a full disk, a closed descriptor), what was asked for was not done.
int with_output_checked(int status) {
    errno = 0;
    bool written = static_cast<bool>(std::cout.flush());
    written = std::fflush(stdout) == 0 && !std::ferror(stdout) && written;
    int e = errno; // tells why when this flush failed, not when an earlier one did
    if (written) return status;
    std::cerr << "orn: cannot write to standard output" << (e ? std::string(": ") + std::strerror(e) : "")
              << '\n';
    return kUnusable;
}

} // namespace

int main(int argc, char **argv) {
    // Named, so that help shows "orn" and not the path it was started by.
    CLI::App app{"orn: a command-line host for patches", "orn"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("orn ") + VEXIL_VERSION);
    std::string patch, script, modules;
    uint64_t max_patch_size = 0;
    bool save = false;
    orn::cli::DotOptions dot_options;

    auto add_modules = [&](CLI::App *sub) {
        sub->add_option("--modules", modules, "folder of the modules to load (*.qze64)");
        sub->add_option("--max-patch-size", max_patch_size,
                        "largest patch file to open (default 64 MiB; 0: the default)")
            ->transform(CLI::AsSizeValue(false))
            ->check(CLI::Validator(
                [](std::string &v) {
                    return v.starts_with('-') ? std::string("a size is not negative") : std::string();
                },
                ""));
    };
    CLI::App *run_cmd = app.add_subcommand("run", "open a patch (or an empty one) and run commands");
    run_cmd->add_option("patch", patch, "patch file");
    run_cmd->add_option("--script", script, "file of commands (default: standard input)");
    run_cmd->add_flag("--save", save, "at the end, save unsaved changes to the patch's file");
    add_modules(run_cmd);
    run_cmd->footer("Commands (one a line; # starts a comment):\n" + orn::cli::Interpreter::command_list());
    CLI::App *tree_cmd = app.add_subcommand("tree", "show the vexil namespace of a patch");
    tree_cmd->add_option("patch", patch, "patch file")->required();
    add_modules(tree_cmd);
    CLI::App *check_cmd = app.add_subcommand("check", "report what is wrong with a patch file");
    check_cmd->add_option("patch", patch, "patch file")->required();
    add_modules(check_cmd);
    CLI::App *dot_cmd = app.add_subcommand("dot", "print a patch as a Graphviz graph");
    dot_cmd->add_option("patch", patch, "patch file")->required();
    dot_cmd->add_flag("--storage", dot_options.storage, "tie each storage object to its clients");
    add_modules(dot_cmd);
    bool presets_json = false;
    CLI::App *presets_cmd =
        app.add_subcommand("presets", "show the presets of the storage objects of a patch");
    presets_cmd->add_option("patch", patch, "patch file")->required();
    presets_cmd->add_flag("--json", presets_json, "as JSON");
    add_modules(presets_cmd);
#ifdef ORN_HAVE_SERVE
    orn::serve::Options serve_opts;
    CLI::App *serve_cmd = app.add_subcommand("serve", "keep a patch running, served over OSC and OSCQuery");
    serve_cmd->add_option("patch", serve_opts.patch, "patch file")->required();
    serve_cmd->add_option("--osc", serve_opts.osc_port, "UDP port for OSC (0: a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    serve_cmd->add_option("--oscquery", serve_opts.oscquery_port, "TCP port for OSCQuery (0: a free one)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    serve_cmd->add_option("--listen", serve_opts.listen, "numeric address to listen on")
        ->capture_default_str();
    serve_cmd
        ->add_option("--osc-out", serve_opts.osc_out,
                     "HOST:PORT that every change is sent to (again for more)")
        ->allow_extra_args(false);
    serve_cmd->add_flag("--save", serve_opts.save, "when stopped, save unsaved changes to the patch's file");
    add_modules(serve_cmd);
#endif

    // The first word names the subcommand: one that is none is named.
    auto is_subcommand = [&](const std::string &word) {
        for (const CLI::App *sub : app.get_subcommands({}))
            if (sub->check_name(word)) return true;
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !is_subcommand(argv[1])) {
        std::cerr << "orn: unknown subcommand '" << argv[1] << "'\n"
                  << "Run with --help for the subcommands.\n";
        return kUnusable;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        std::cout << e.what() << '\n';
        return with_output_checked(kOk);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return kUnusable;
    }

    orn::patch_set_size_limit(max_patch_size);
    try {
        if (*run_cmd) return with_output_checked(run(patch, script, modules, save));
        if (*tree_cmd) return with_output_checked(view(patch, modules, orn::cli::print_tree));
        if (*dot_cmd)
            return with_output_checked(view(patch, modules, [&](void *top, std::ostream &out) {
                orn::cli::print_dot(top, out, dot_options);
            }));
        if (*presets_cmd)
            return with_output_checked(
                view(patch, modules, presets_json ? print_presets_json : print_presets_table));
#ifdef ORN_HAVE_SERVE
        if (*serve_cmd) {
            Session s;
            if (!open_session(s, modules, serve_opts.patch, std::cout)) return kUnusable;
            s.mark_clean();
            return with_output_checked(orn::serve::run(s, serve_opts));
        }
#endif
        return with_output_checked(check(patch, modules));
    } catch (const std::bad_alloc &) {
        std::cerr << "orn: out of memory\n";
    } catch (const std::exception &e) {
        std::cerr << "orn: " << e.what() << '\n';
    }
    return kUnusable;
}
