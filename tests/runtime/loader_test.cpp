// Loading modules: entry point, metadata, broken files.
#include "runtime_fixture.h"

#include "fixtures/fixture_metadata.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace runtime_test {
namespace {

// Modules are loaded from real files, and the tests check the metadata, the entry point's result
// and the class it registers, then repeat this after a runtime restart. Files that cannot be
// loaded must each give one console error. The fixture writes throwaway files and remembers their
// paths, so that they are removed when the test ends, whether or not it passed.
class LoaderTest : public RuntimeTest {
  protected:
    std::string temp_file(const std::string &name, const std::string &content) {
        // The process id keeps test runs that share the temporary folder from overwriting each
        // other's files.
        std::string path = ::testing::TempDir() + "/" + name + std::to_string(::getpid());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is handed to the loader.
        std::ofstream(path, std::ios::binary) << content;
        made.push_back(path);
        return path;
    }
    void TearDown() override {
        for (auto &p : made)
            std::remove(p.c_str());
        RuntimeTest::TearDown();
    }
    std::vector<std::string> made;
};

TEST_F(LoaderTest, LoadsAModuleReadsItsMetadataAndCallsItsEntryPoint) {
    orn::ModuleInfo info;
    ASSERT_TRUE(orn::load_module(FIXTURE_MODULE_PATH, &info));
    // Compared with an explicit length, so a zero byte inside the metadata does not cut the
    // comparison short.
    static const char expected[] = FIXTURE_METADATA_BYTES;
    EXPECT_EQ(info.metadata, std::string(expected, sizeof expected)) << "byte for byte";
    EXPECT_EQ(info.main_result, 42);
    EXPECT_EQ(info.path, FIXTURE_MODULE_PATH);
    EXPECT_NE(class_getifloaded(cs->s_box, gensym("fixture_thing")), nullptr);
    // Once per host: loading again does not run the entry point again.
    EXPECT_TRUE(orn::load_module(FIXTURE_MODULE_PATH, &info));
    EXPECT_EQ(info.main_result, 42);
    EXPECT_TRUE(orn::console_lines().empty());
}

TEST_F(LoaderTest, AfterARestartTheEntryPointRunsAgain) {
    ASSERT_TRUE(orn::load_module(FIXTURE_MODULE_PATH));
    orn::runtime_shutdown();
    orn::runtime_init();
    // The class must be gone here; otherwise finding it after the second load would not show that
    // the entry point registered it again.
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym("fixture_thing")), nullptr);
    orn::ModuleInfo info;
    ASSERT_TRUE(orn::load_module(FIXTURE_MODULE_PATH, &info));
    EXPECT_EQ(info.main_result, 42) << "the class could be registered again";
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("fixture_thing")), nullptr);
    SetUp();
}

TEST_F(LoaderTest, BrokenFilesGiveOneErrorNamingTheFile) {
    std::string text = temp_file("not_a_module", "just some text\n");
    // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
    // The seven bytes begin like an ELF header and then stop.
    std::string truncated = temp_file("truncated", std::string("\x7f"
                                                               "ELF\x02\x01\x01",
                                                               7));
    struct Case {
        const char *name;
        std::string path;
        std::string error;
    } cases[] = {
        {"missing file", "/nonexistent/dir/missing.so", "/nonexistent/dir/missing.so: no such file"},
        {"text file", text, text + ": not a module (not a shared library)"},
        {"truncated library", truncated, truncated + ": not a module (not a shared library)"},
        {"no entry point", FIXTURE_NOENTRY_PATH,
         std::string(FIXTURE_NOENTRY_PATH) + ": no entry point ext_main"},
        {"a folder", ::testing::TempDir(), ::testing::TempDir() + ": not a module file"},
    };
    for (const Case &k : cases) {
        // Cleared for each case, so the count of one below covers this load alone.
        orn::console_clear();
        orn::ModuleInfo info;
        EXPECT_FALSE(orn::load_module(k.path, &info)) << k.name;
        ASSERT_EQ(orn::console_lines().size(), 1u) << k.name;
        EXPECT_EQ(orn::console_lines()[0].kind, orn::ConsoleKind::Error) << k.name;
        EXPECT_EQ(orn::console_lines()[0].text, k.error) << k.name;
    }
}

} // namespace
} // namespace runtime_test
