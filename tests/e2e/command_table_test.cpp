// The command table of `orn run`: the one list of commands, which the
// interpreter runs from, `help` prints, and docs/orn.md lists the same.
#include "script.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orn::cli::Interpreter;

// The "### Commands" section of docs/orn.md, up to the next heading.
std::string commands_section() {
    // The directory macro is a string literal that the compiler joins to the path. If the file
    // cannot be opened the loop never runs and the section is empty, which the caller asserts
    // against.
    std::ifstream in(VEXIL_SOURCE_DIR "/docs/orn.md");
    std::string section, line;
    bool inside = false;
    while (std::getline(in, line)) {
        // This is tested before the heading is looked for, so the section's own heading does not
        // end it. Any later line starting with "#" does, a deeper heading included.
        if (inside && line.starts_with("#")) break;
        if (line == "### Commands")
            inside = true;
        else if (inside)
            section += line + '\n';
    }
    return section;
}

// The rows of the section's table: "| `USAGE` | DESCRIPTION |".
std::vector<std::pair<std::string, std::string>> documented_rows(const std::string &section) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(section);
    for (std::string l; std::getline(lines, l);) {
        if (!l.starts_with("| `")) continue;
        // For "| `quit` | Ends it. |" usage_end is 7 and end is 19: the usage is the 4 characters
        // from 3, and the description the 19 - 7 - 4 = 8 characters from 11.
        size_t usage_end = l.find("` |", 3);
        // Searching from the right keeps a " |" within the description.
        size_t end = l.rfind(" |");
        // Without a closing bar, end would be the bar after the usage and the length below would
        // wrap round to a huge number.
        if (usage_end == std::string::npos || end <= usage_end + 3) {
            ADD_FAILURE() << "a row that does not read as | `USAGE` | DESCRIPTION |: " << l;
            continue;
        }
        rows.emplace_back(l.substr(3, usage_end - 3), l.substr(usage_end + 4, end - usage_end - 4));
    }
    return rows;
}

TEST(CommandTable, NamesAreUniqueAndUsagesStartWithThem) {
    std::set<std::string> names;
    for (const Interpreter::Command &c : Interpreter::commands()) {
        EXPECT_TRUE(names.insert(c.name).second) << "twice in the table: " << c.name;
        EXPECT_EQ(std::string(c.usage).substr(0, std::string(c.name).size()), c.name) << c.usage;
        EXPECT_NE(c.run, nullptr) << c.name;
        // Addresses are compared, so find_command must return the table's own entry and not a
        // copy.
        EXPECT_EQ(Interpreter::find_command(c.name), &c) << c.name;
    }
    EXPECT_EQ(Interpreter::find_command("nosuch"), nullptr);
}

TEST(CommandTable, DocsListEveryCommandAndNoOther) {
    std::string section = commands_section();
    ASSERT_FALSE(section.empty()) << "docs/orn.md has no \"### Commands\" section";
    std::vector<std::pair<std::string, std::string>> documented = documented_rows(section), table;
    for (const Interpreter::Command &c : Interpreter::commands())
        table.emplace_back(c.usage, c.description);
    // Comparing whole vectors checks the order and exact wording as well.
    EXPECT_EQ(documented, table)
        << "the table of docs/orn.md, ### Commands, differs from Interpreter::commands()";
    // Each command is described beyond its row, too.
    size_t after_table = section.rfind("\n| `");
    // The prose starts after the last row, so a row cannot count as its own description.
    std::string prose = section.substr(section.find('\n', after_table + 1));
    for (const Interpreter::Command &c : Interpreter::commands())
        EXPECT_NE(prose.find(std::string("`") + c.name), std::string::npos) << "no text about " << c.name;
}

TEST(CommandTable, CommandListHasOneLinePerCommandInTableOrder) {
    std::istringstream lines(Interpreter::command_list());
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    std::span<const Interpreter::Command> table = Interpreter::commands();
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(got.size(), table.size());
    // The first line sets the column that all the others must match.
    size_t column = got[0].find(table[0].description);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_TRUE(got[i].starts_with(table[i].usage)) << got[i];
        EXPECT_EQ(got[i].find(table[i].description), column)
            << "descriptions start in one column: " << got[i];
    }
}

} // namespace
