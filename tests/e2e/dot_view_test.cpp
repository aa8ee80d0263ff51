// The graph of `orn dot`, read back as text: every subpatcher's cluster is
// tied to the box that holds or hosts it, an instance bound by a cord has one
// edge to its target, storage objects are tied to their clients when asked,
// and a patcher of many boxes stands in rows.
#include "support/fixture.h"
#include "views.hpp"

#include <orn/runtime.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Edge {
    std::string from, to, attributes;
};

struct Graph {
    std::string text;
    std::vector<std::string> clusters; // "cluster_p1", ... in order
    std::vector<Edge> edges;
    std::map<std::string, std::string> labels; // node to its label
};

Graph read_graph(const std::string &text) {
    Graph g;
    g.text = text;
    static const std::regex edge(R"(^\s*(\w+) -> (\w+) \[(.*)\];$)");
    static const std::regex node(R"(^\s*(\w+) \[label="([^"]*)\"(.*)\];$)");
    static const std::regex cluster(R"(^\s*subgraph (cluster_\w+) \{$)");
    std::istringstream lines(text);
    std::smatch m;
    for (std::string l; std::getline(lines, l);) {
        if (std::regex_match(l, m, edge))
            g.edges.push_back({m[1], m[2], m[3]});
        else if (std::regex_match(l, m, node))
            g.labels[m[1]] = m[2];
        else if (std::regex_match(l, m, cluster))
            g.clusters.push_back(m[1]);
    }
    return g;
}

class DotView : public vexil_test::HostTest {
  protected:
    Graph graph(void *patch, orn::cli::DotOptions options = {}) {
        std::ostringstream out;
        orn::cli::print_dot(patch, out, options);
        return read_graph(out.str());
    }
    void *synth() {
        void *patch = orn::patch_load_file(VEXIL_SOURCE_DIR "/examples/synth.json");
        EXPECT_NE(patch, nullptr);
        orn::service_queues();
        return patch;
    }
    // The node whose label starts with the box's scripting name and text.
    static std::string node_of(const Graph &g, const std::string &label) {
        for (const auto &[n, l] : g.labels)
            if (l == label) return n;
        ADD_FAILURE() << "no node labelled " << label;
        return "";
    }
};

TEST_F(DotView, EachClusterHangsBelowItsBox) {
    Graph g = graph(synth());
    // osc, filter and the four voices of poly.
    ASSERT_EQ(g.clusters.size(), 7u) << g.text;
    std::map<std::string, std::string> tied; // cluster to the box it is tied to
    for (const Edge &e : g.edges) {
        std::smatch m;
        static const std::regex lhead(R"(lhead=(cluster_\w+))");
        if (!std::regex_search(e.attributes, m, lhead)) continue;
        EXPECT_TRUE(tied.emplace(m[1], e.from).second) << m[1] << " is tied twice";
    }
    EXPECT_EQ(tied.count("cluster_p0"), 0u) << "the top patcher has no box";
    std::string osc = node_of(g, "osc\\npatcher osc"), filter = node_of(g, "filter\\npatcher filter"),
                poly = node_of(g, "poly\\nvoices 4 voice.pat");
    std::multiset<std::string> holders;
    for (const auto &[cluster, box] : tied)
        holders.insert(box);
    EXPECT_EQ(holders, (std::multiset<std::string>{osc, filter, poly, poly, poly, poly})) << g.text;
}

TEST_F(DotView, AnInstanceBoundByACordHasOneEdgeToItsTarget) {
    Graph g = graph(synth());
    std::string shape = node_of(g, "shape\\nvexil shape @default_interp off");
    std::string wave = node_of(g, "wave\\nnumber");
    std::vector<const Edge *> between;
    for (const Edge &e : g.edges)
        if (e.from == shape && e.to == wave) between.push_back(&e);
    ASSERT_EQ(between.size(), 1u) << g.text;
    // It is the cord (its ports) drawn as the binding.
    EXPECT_NE(between[0]->attributes.find("taillabel=\"1\""), std::string::npos) << between[0]->attributes;
    EXPECT_NE(between[0]->attributes.find("bindto"), std::string::npos) << between[0]->attributes;
    // A binding by path keeps its dashed edge, and no pair has two edges.
    std::set<std::pair<std::string, std::string>> pairs;
    int dashed = 0;
    for (const Edge &e : g.edges) {
        if (e.attributes.find("style=invis") != std::string::npos) continue;
        EXPECT_TRUE(pairs.emplace(e.from, e.to).second) << e.from << " -> " << e.to << " twice";
        dashed += e.attributes.find("style=dashed") != std::string::npos;
    }
    EXPECT_EQ(dashed, 3) << "pitch, cut and brightness bind by path";
}

TEST_F(DotView, StorageObjectsAreTiedToTheirClientsWhenAsked) {
    void *patch = synth();
    std::string storage = node_of(graph(patch), "storage\\nvexilstorage");
    auto ties = [&](const Graph &g) {
        std::set<std::string> clients;
        for (const Edge &e : g.edges)
            if (e.from == storage && e.attributes.find("invis") == std::string::npos)
                clients.insert(g.labels.at(e.to).substr(0, g.labels.at(e.to).find('\\')));
        return clients;
    };
    EXPECT_EQ(ties(graph(patch)), std::set<std::string>{});
    orn::cli::DotOptions with_storage;
    with_storage.storage = true;
    Graph g = graph(patch, with_storage);
    EXPECT_EQ(ties(g), (std::set<std::string>{"pitch", "shape", "cut", "level", "master", "brightness"}));
    int edges = 0;
    for (const Edge &e : g.edges)
        edges += e.from == storage && e.attributes.find("invis") == std::string::npos;
    EXPECT_EQ(edges, 9) << "each of the four voices' level is a client of its own";
}

TEST_F(DotView, ManyBoxesStandInRows) {
    struct Case {
        int boxes;
        int rows; // rows of boxes the invisible edges make
    };
    const Case cases[] = {{1, 1}, {3, 1}, {4, 2}, {9, 3}, {10, 3}, {16, 4}, {17, 4}, {40, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.boxes);
        void *top = orn::patcher_new();
        for (int i = 0; i < c.boxes; ++i)
            orn::patcher_newbox(top, "number");
        Graph g = graph(top);
        // Each box's row: one more than the row of the box an invisible edge comes from.
        std::map<std::string, int> row;
        for (const auto &[n, l] : g.labels)
            row[n] = 1;
        int rows = c.boxes ? 1 : 0;
        for (const Edge &e : g.edges) {
            ASSERT_NE(e.attributes.find("style=invis"), std::string::npos)
                << "no cords here: " << e.attributes;
            row[e.to] = row[e.from] + 1;
            rows = std::max(rows, row[e.to]);
        }
        EXPECT_EQ(rows, c.rows) << g.text;
        orn::patcher_free(top);
    }
}

} // namespace
