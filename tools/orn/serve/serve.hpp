// `orn serve`: a patch kept running and served over OSC and OSCQuery until
// SIGINT or SIGTERM.
#pragma once

#include "session.hpp"

#include <string>
#include <vector>

namespace orn::serve {

struct Options {
    std::string patch;
    int osc_port = 9000;
    int oscquery_port = 9001;
    std::string listen = "127.0.0.1";
    std::vector<std::string> osc_out; // HOST:PORT each
    bool save = false;
};

// Whether an address is one of this machine's loopback addresses.
bool is_loopback(const std::string &address);

// Serves the open patch of the session until a signal (or `quit` on standard
// input); standard input's lines are commands of orn's language, run by the
// host's loop between messages. Returns the exit status.
int run(cli::Session &session, const Options &options);

} // namespace orn::serve
