// The built module file: one exported symbol, and the metadata document the
// host's loader reads from it.
#include "support/core_helpers.h"

#include <cstdio>
#include <sstream>

namespace vexil_test {
namespace {

// The defined dynamic symbols of a shared library, as nm lists them.
std::vector<std::string> exported_symbols(const std::string &path) {
    std::vector<std::string> names;
    std::string command = "nm -D --defined-only '" + path + "'";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string address, kind, name;
        if (in >> address >> kind >> name) names.push_back(kind + " " + name);
    }
    pclose(pipe);
    return names;
}

TEST(ModuleFile, ExportsOnlyTheEntryPoint) {
    EXPECT_EQ(exported_symbols(VEXIL_MODULE_PATH), std::vector<std::string>{"T ext_main"});
}

TEST(ModuleFile, LoaderReadsTheMetadataDocumentByteForByte) {
    orn::runtime_init();
    orn::console_set_echo(false);
    orn::ModuleInfo info;
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH, &info));
    const std::string expected = "{\r\n  \"q58factoryexternal\" : \"yes\"\r\n}\r\n";
    EXPECT_EQ(expected.size(), 38u);
    EXPECT_EQ(info.metadata, expected);
    EXPECT_EQ(info.main_result, 0); // class_register's result for `vexil`
    orn::runtime_shutdown();
}

} // namespace
} // namespace vexil_test
