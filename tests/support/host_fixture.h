// The one base of the tests' host fixtures: a fresh host for each test,
// started before it and shut down after it, the console's lines by text, a
// restart, and the one way atoms print in failure messages. The fixtures of
// the module's tests (HostTest), of the runtime's (RuntimeTest) and of the
// host patchers' (probe::HostFixture) derive from it and add what they
// load: the module, a recording class, a top patcher.
#pragma once

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// gtest prints an atom (alone, in a vector, in a failure message) as the host
// writes it: 5, 0.5, "a b", <dictionary>. In the atom's own namespace, where
// gtest looks for it.
inline void PrintTo(const orn_atom &a, std::ostream *os) { *os << orn::atom_text(a); }

namespace vexil_test {

// Atoms as words with one space between. Marked, each kind shows apart
// (2 2.5f 'foo'), for the tests where a long, a float and a symbol must not
// read alike; plain, they read as typed (2 2.5 foo).
enum class AtomWords { Plain, Marked };
inline std::string atom_words(long argc, const orn_atom *argv, AtomWords how) {
    const bool marked = how == AtomWords::Marked;
    std::ostringstream out;
    for (long i = 0; i < argc; ++i) {
        if (i) out << ' ';
        switch (argv[i].a_type) {
        case ORN_ATOM_LONG:
            out << argv[i].a_w.w_long;
            break;
        case ORN_ATOM_FLOAT:
            out << argv[i].a_w.w_float << (marked ? "f" : "");
            break;
        case ORN_ATOM_SYM:
            if (marked)
                out << '\'' << argv[i].a_w.w_sym->s_name << '\'';
            else
                out << argv[i].a_w.w_sym->s_name;
            break;
        case ORN_ATOM_OBJ:
            out << "<obj>";
            break;
        default:
            out << "<none>";
            break;
        }
    }
    return out.str();
}

class HostBase : public ::testing::Test {
  protected:
    void SetUp() override { start_host(); }
    void TearDown() override { orn::runtime_shutdown(); }

    // Starts the host with the console empty, echoing its lines unless
    // ORN_CONSOLE_ECHO is 0 (as the test runs set it).
    void start_host() {
        orn::runtime_init();
        const char *echo = std::getenv("ORN_CONSOLE_ECHO");
        orn::console_set_echo(echo == nullptr || std::string(echo) != "0");
        orn::console_clear();
        cs = common_symbols_gettable();
    }
    // Shuts the host down and starts a fresh one, as a user closing
    // everything and opening again; every pointer of the old host is gone.
    void shutdown_and_start() {
        orn::runtime_shutdown();
        start_host();
    }
    // Console lines (texts only) since the last clear, all of them or those
    // of one kind.
    static std::vector<std::string> console_texts() {
        std::vector<std::string> out;
        for (const auto &l : orn::console_lines())
            out.push_back(l.text);
        return out;
    }
    static std::vector<std::string> console_texts(orn::ConsoleKind kind) {
        std::vector<std::string> out;
        for (const auto &l : orn::console_lines())
            if (l.kind == kind) out.push_back(l.text);
        return out;
    }
    static bool console_has(const std::string &text) {
        for (const auto &l : orn::console_lines())
            if (l.text == text) return true;
        return false;
    }

    orn_common_symbols *cs = nullptr;
    // The top patcher of a fixture that makes one.
    void *top = nullptr;
};

} // namespace vexil_test
