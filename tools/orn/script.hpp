// The command language of `orn run`: one command a line, # starting a comment.
#pragma once

#include "session.hpp"

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace orn::cli {

class Interpreter {
  public:
    Interpreter(Session &session, std::ostream &out, std::ostream &err)
        : session_(session), out_(out), err_(err) {}

    enum class Status { Done, Failed, Quit };

    // The line being run: its words, the patch's boxes, what it prints.
    struct Context;

    // One command of the language: its name, its usage and what it does in
    // one line (both as `help` prints them), the number of words after the
    // name it takes (max_args -1: any number), whether it needs an open
    // patch, and the handler that runs it. The table of them is the one list
    // of commands: the interpreter dispatches from it, `help` and
    // `orn run --help` print it, docs/orn.md lists the same.
    struct Command {
        const char *name;
        const char *usage;
        const char *description;
        int min_args;
        int max_args;
        bool needs_patch;
        Status (Interpreter::*run)(Context &c);
    };
    static std::span<const Command> commands();
    static const Command *find_command(const std::string &name);
    // The table as `help` prints it: one line per command, its usage, then
    // its description in a column of their own.
    static std::string command_list();

    // Runs one line; where names it in failure messages ("synth.script:3").
    // After the command the host's queues run until they are empty, and every
    // console line that arrived is printed.
    Status run_line(const std::string &line, const std::string &where);

    // How a stream of commands ended.
    enum class Outcome { AllRan, SomeFailed, Unreadable };
    // The longest line a stream may have, in bytes: a longer one (a file that
    // is no script, such as a device without end) makes it unreadable.
    static constexpr size_t max_line_bytes = size_t(1) << 20;

    // Runs every line of a stream (with a prompt before each when asked)
    // until its end or "quit". Unreadable when the stream could not be read
    // to its end (a read error, a line longer than max_line_bytes): *why
    // then says why, and the lines before have run.
    Outcome run_stream(std::istream &in, const std::string &name, bool prompt, std::string *why);

  private:
    Status execute(Context &c);
    Status fail(const Context &c, const std::string &message);

    // The handlers of the table; one may serve two commands (attr and get,
    // connect and disconnect) and then tells them apart by the name.
    Status run_new(Context &c);
    Status run_send(Context &c);
    Status run_attribute(Context &c);
    Status run_value(Context &c);
    Status run_rename(Context &c);
    Status run_cord(Context &c);
    Status run_free(Context &c);
    Status run_save(Context &c);
    Status run_reopen(Context &c);
    Status run_tree(Context &c);
    Status run_echo(Context &c);
    Status run_help(Context &c);
    Status run_quit(Context &c);

    Session &session_;
    std::ostream &out_;
    std::ostream &err_;
};

} // namespace orn::cli
