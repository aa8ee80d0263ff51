// The round-trip property: a patch saved, opened in a fresh host and saved
// again gives the same bytes, and every box holds the same value, for
// thousands of small random patches. VEXIL_ROUNDTRIP_PATCHES sets how many
// (10,000 by default), VEXIL_SEED the first seed.
#include "support/reliability_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vexil_test {
namespace {

constexpr int shards = 10;

class RoundTripProperty : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { restart_host(); }
    void TearDown() override { orn::runtime_shutdown(); }
};

std::string shortened(const std::string &s) { return s.size() > 240 ? s.substr(0, 240) + "..." : s; }

// Where two texts (or two value lists) first differ, for the failure message.
std::string first_difference(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        std::string x = i < a.size() ? a[i] : "<none>", y = i < b.size() ? b[i] : "<none>";
        if (x != y)
            return "at " + std::to_string(i) + ":\n  saved:  " + shortened(x) + "\n  opened: " + shortened(y);
    }
    return "";
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

TEST_P(RoundTripProperty, SavedPatchesOpenToTheSameBytesAndValues) {
    const long total = cases_from_env("VEXIL_ROUNDTRIP_PATCHES", 10000);
    const long per_shard = (total + shards - 1) / shards;
    const uint64_t first_seed = base_seed(1) + uint64_t(GetParam()) * uint64_t(per_shard);
    for (long i = 0; i < per_shard && GetParam() * per_shard + i < total; ++i) {
        const uint64_t seed = first_seed + uint64_t(i);
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VEXIL_SEED=" + std::to_string(seed) +
                     " VEXIL_ROUNDTRIP_PATCHES=1 runs it alone)");
        // Built in the host the last patch was opened in; opened in a fresh one.
        void *top = PatchGenerator(seed).build();
        const std::string saved = orn::patch_save_text(top);
        const std::vector<std::string> values = tree_values(top);
        ASSERT_FALSE(saved.empty());
        ASSERT_EQ(contract_breaks(), std::vector<std::string>{});

        restart_host();
        void *opened = orn::patch_load_text(saved, "roundtrip.json");
        ASSERT_NE(opened, nullptr) << saved;
        orn::service_queues();
        const std::string again = orn::patch_save_text(opened);
        const std::vector<std::string> opened_values = tree_values(opened);
        ASSERT_TRUE(again == saved) << "saved text, line "
                                    << first_difference(lines_of(saved), lines_of(again)) << "\n"
                                    << (std::getenv("VEXIL_DUMP") ? saved : std::string());
        ASSERT_TRUE(opened_values == values) << "value of box " << first_difference(values, opened_values);
        ASSERT_EQ(contract_breaks(), std::vector<std::string>{});
        orn::patcher_free(opened);
        orn::service_queues();
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RoundTripProperty, ::testing::Range(0, shards));

} // namespace
} // namespace vexil_test
