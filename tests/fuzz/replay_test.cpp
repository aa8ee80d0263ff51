// Every input kept in the fuzz corpus, run through its decoder: what a fuzz
// run once found stays fixed in every build, with any compiler.
#include "decoders.h"
#include "host_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lists the regular files directly inside the target's folder. A missing folder gives an empty
// list, which the test reports as a failure, where iterating it would throw.
std::vector<fs::path> corpus_files(const std::string &target) {
    std::vector<fs::path> files;
    fs::path dir = fs::path(VEXIL_FUZZ_CORPUS_DIR) / target;
    if (!fs::is_directory(dir)) return files;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // Directory order is unspecified; sorting makes inputs that share a host run in the same order
    // each time.
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzCorpus : public ::testing::TestWithParam<const char *> {
  protected:
    // Runs even when an assertion stops the test early, so one target's host does not carry over
    // into the next.
    void TearDown() override { vexil_fuzz::end_fuzz_host(); }
};

TEST_P(FuzzCorpus, EveryInputRunsWithoutAFault) {
    vexil_fuzz::Decoder decode = vexil_fuzz::decoder_named(GetParam());
    ASSERT_NE(decode, nullptr);
    std::vector<fs::path> files = corpus_files(GetParam());
    // Without this check, an empty corpus would pass with nothing run.
    EXPECT_FALSE(files.empty()) << "no corpus for " << GetParam();
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string fault = decode(bytes.data(), bytes.size());
        // EXPECT lets the loop go on, so one faulty input does not hide the later ones.
        EXPECT_EQ(fault, "") << file.filename().string();
    }
}

// Each value is both a decoder's name and a corpus subfolder.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values("messages", "patch_files", "restore_chunks", "orn_commands"
#ifdef VEXIL_FUZZ_SERVE
                                           ,
                                           "osc_dispatch", "oscquery_requests"
#endif
                                           ),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Ends the test's name with the target, as in
                             // EveryInputRunsWithoutAFault/patch_files, instead of an index.
                             return std::string(info.param);
                         });

} // namespace
