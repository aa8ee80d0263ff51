// How `orn run` reads a stream of commands: every line runs until the end,
// and a stream that cannot be read to its end says so instead of ending as
// if it were done.
#include "script.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using orn::cli::Interpreter;
using Outcome = Interpreter::Outcome;

class ScriptStream : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.start(VEXIL_BIN_DIR));
        ASSERT_TRUE(session.open(""));
    }

    Outcome run(std::istream &in) { return interp.run_stream(in, "test", false, &why); }
    Outcome run(const std::string &text) {
        std::istringstream in(text);
        return run(in);
    }

    orn::cli::Session session;
    std::ostringstream out, err;
    Interpreter interp{session, out, err};
    std::string why;
};

TEST_F(ScriptStream, EveryLineRunsAndALastLineNeedsNoNewline) {
    EXPECT_EQ(run("echo a\n\necho b"), Outcome::AllRan);
    EXPECT_EQ(out.str(), "a\nb\n");
    EXPECT_EQ(run("nosuch\necho c\n"), Outcome::SomeFailed);
    EXPECT_EQ(out.str(), "a\nb\nc\n");
}

TEST_F(ScriptStream, ALineLongerThanTheLimitMakesTheStreamUnreadable) {
    const size_t max = Interpreter::max_line_bytes;
    std::string longest = "echo " + std::string(max - 5, 'x');
    EXPECT_EQ(run(longest + "\n"), Outcome::AllRan) << why;
    out.str("");
    EXPECT_EQ(run("echo before\n" + longest + "y\necho after\n"), Outcome::Unreadable);
    EXPECT_EQ(why, "line 2 is longer than " + std::to_string(max) + " bytes");
    EXPECT_EQ(out.str(), "before\n"); // nothing after the long line ran
}

TEST_F(ScriptStream, AFolderIsUnreadableWithTheSystemsReason) {
    std::ifstream folder(std::filesystem::temp_directory_path());
    ASSERT_TRUE(folder.is_open());
    EXPECT_EQ(run(folder), Outcome::Unreadable);
    EXPECT_EQ(why, "Is a directory");
}

} // namespace
