// The namespace tree shows each vexil's path as storage objects receive it:
// every "path" line of the tree is a name array that the top storage object
// of the synthesizer example was handed when the instance announced itself.
#include "support/fixture.h"
#include "views.hpp"

#include <orn/runtime.h>

#include <set>
#include <sstream>
#include <string>

namespace {

class NamespaceView : public vexil_test::HostTest {};

TEST_F(NamespaceView, TreePathsAreTheAnnouncedPaths) {
    void *patch = orn::patch_load_file(VEXIL_SOURCE_DIR "/examples/synth.json");
    ASSERT_NE(patch, nullptr);
    orn::service_queues();

    void *storage = jbox_get_object(orn::box_find(patch, "storage"));
    ASSERT_NE(storage, nullptr);
    std::set<std::string> announced;
    for (const orn::StorageAnnouncement &a : orn::storage_log()) {
        if (a.storage != storage) continue;
        std::string path;
        for (orn_symbol *n : a.names)
            path += (path.empty() ? "" : " ") + std::string(n ? n->s_name : "?");
        announced.insert(path);
    }

    std::ostringstream tree;
    orn::cli::print_tree(patch, tree);
    std::istringstream lines(tree.str());
    int paths = 0;
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("path   ");
        if (at == std::string::npos) continue;
        std::string path = line.substr(at + 7);
        ++paths;
        EXPECT_TRUE(announced.count(path))
            << "the tree shows '" << path << "', which the storage object never got";
    }
    // pitch, shape, cut, four voices, master, brightness.
    EXPECT_EQ(paths, 9) << tree.str();
}

} // namespace
