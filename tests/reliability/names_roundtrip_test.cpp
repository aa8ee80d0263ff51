// Patches whose names the instances and patchers chose for themselves (a box
// name kept for an instance made without one, a unique variant of a taken
// name, sibling patchers told apart, voice 0, a box given back its instance's
// name, a name refused at creation): saved, opened in a fresh host and saved
// again, they give the same bytes, and every box keeps its name and value.
#include "support/core_helpers.h"
#include "support/reliability_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace vexil_test {
namespace {

class NamesRoundTrip : public ReliabilityTest {
  protected:
    // Every box of the tree as "class varname value", depth first.
    static std::vector<std::string> named_values(void *top) {
        std::vector<std::string> out = tree_values(top);
        std::vector<void *> boxes = tree_boxes(top);
        for (size_t i = 0; i < boxes.size(); ++i) {
            orn_symbol *name = jbox_get_varname(boxes[i]);
            out[i] += std::string(" @") + (name ? name->s_name : "");
        }
        return out;
    }
    // A box with its queued work run: a vexil has loaded.
    static void *made(void *patcher, const std::string &text, const char *varname = nullptr) {
        void *b = box(patcher, text, varname);
        orn::service_queues();
        return b;
    }
    static std::string file_text(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(NamesRoundTrip, ChosenNamesSaveAndOpenToTheSameBytes) {
    struct Case {
        const char *name;
        std::function<void *()> build; // a top patcher, its queued work run
    };
    const Case cases[] = {
        {"an instance without a name in a named box, and one renamed",
         [] {
             void *p = orn::patcher_new();
             made(p, "vexil", "bar");
             orn::box_rename(made(p, "vexil"), gensym("baz"));
             orn::service_queues();
             return p;
         }},
        {"three instances asking for one name",
         [] {
             void *p = orn::patcher_new();
             for (int i = 0; i < 3; ++i)
                 made(p, "vexil a");
             return p;
         }},
        {"a box renamed to an attribute's name, and a refused creation name",
         [] {
             void *p = orn::patcher_new();
             orn::box_rename(made(p, "vexil a"), gensym("thru"));
             orn::patcher_newbox(p, "vexil valueof @initial 5");
             orn::service_queues();
             return p;
         }},
        {"sibling patchers and voices that derive one name, with a storage object",
         [] {
             void *p = orn::patcher_new();
             made(p, "vexilstorage", "store");
             for (int i = 0; i < 2; ++i)
                 made(orn::box_subpatcher(made(p, "patcher filter")), "vexil level");
             for (int i = 0; i < 2; ++i)
                 orn::voices_newbox(made(p, "voices 2 voice.pat"), "vexil x");
             made(p, "vexil w @bindto voice.0:x");
             orn::service_queues();
             send(made(p, "vexil w1 @bindto voice[1].0:x"), "7");
             send(jpatcher_resolvebox(p, gensym("store"), nullptr), "store 1");
             orn::service_queues();
             return p;
         }},
        {"the patch of the naming end-to-end case",
         [] {
             void *p =
                 orn::patch_load_text(file_text(VEXIL_SOURCE_DIR "/tests/e2e/cases/names_kept.patch.json"),
                                      "names_kept.patch.json");
             orn::service_queues();
             return p;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *top = c.build();
        ASSERT_NE(top, nullptr);
        orn::service_queues();
        const std::string saved = orn::patch_save_text(top);
        const std::vector<std::string> values = named_values(top);

        restart_host();
        void *opened = orn::patch_load_text(saved, "names.json");
        ASSERT_NE(opened, nullptr) << saved;
        orn::service_queues();
        EXPECT_EQ(orn::patch_save_text(opened), saved);
        EXPECT_EQ(named_values(opened), values);
        EXPECT_EQ(contract_breaks(), std::vector<std::string>{});
        orn::patcher_free(opened);
        orn::service_queues();
        restart_host();
    }
}

} // namespace
} // namespace vexil_test
