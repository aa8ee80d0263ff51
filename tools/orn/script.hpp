// The command language of `orn run`: one command a line, # starting a comment.
#pragma once

#include "session.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace orn::cli {

class Interpreter {
public:
    Interpreter(Session &session, std::ostream &out, std::ostream &err)
        : session_(session), out_(out), err_(err) {}

    enum class Status { Done, Failed, Quit };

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
    struct Context;
    Status execute(Context &c);
    Status fail(const Context &c, const std::string &message);

    Session &session_;
    std::ostream &out_;
    std::ostream &err_;
};

} // namespace orn::cli
