/*
 * Gives each test a host with the module loaded and an empty top patcher, and converts between
 * text and atoms. Reopening a patch passes its saved text through a complete restart of the host,
 * so nothing but that text carries over. The round trip check then saves the opened patch again
 * and compares the two texts.
 */
#include "support/fixture.h"

#include <cstdlib>
#include <sstream>

namespace vexil_test {

void HostTest::SetUp() {
    HostBase::SetUp();
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
    orn::console_clear();
    top = orn::patcher_new();
}

void *HostTest::reopen(void *patcher, std::string *saved) {
    std::string text = orn::patch_save_text(patcher);
    if (saved) *saved = text;
    // The text is taken before this, since the patcher goes with the old host. SetUp then makes a
    // new, empty top, which is not the patcher returned.
    TearDown();
    SetUp();
    void *opened = orn::patch_load_text(text, "reopened.json");
    orn::service_queues();
    return opened;
}

void *HostTest::expect_round_trip(void *patcher, const std::vector<std::string> &messages) {
    std::string first;
    void *opened = reopen(patcher, &first);
    EXPECT_NE(opened, nullptr) << first;
    if (!opened) return nullptr;
    EXPECT_EQ(orn::patch_save_text(opened), first);
    std::vector<std::string> heard;
    for (const auto &l : orn::console_lines())
        if (l.kind != orn::ConsoleKind::Post) heard.push_back(l.text);
    EXPECT_EQ(heard, messages) << "console lines while opening again";
    orn::console_clear();
    orn::print_log_clear();
    return opened;
}

std::vector<orn_atom> atoms(const std::string &text) {
    std::vector<orn_atom> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        orn_atom a{};
        char *end = nullptr;
        long long v = std::strtoll(word.c_str(), &end, 10);
        // A word is a number only if the parse uses all of it: "12" becomes a long, "2.5" stops
        // strtoll at the point and becomes a float, and "1x" fails both and becomes a symbol.
        // Words that strtod knows, such as "inf" and "nan", become floats.
        if (!word.empty() && *end == '\0') {
            atom_setlong(&a, v);
        } else {
            double f = std::strtod(word.c_str(), &end);
            if (!word.empty() && *end == '\0')
                atom_setfloat(&a, f);
            else
                atom_setsym(&a, gensym(word.c_str()));
        }
        out.push_back(a);
    }
    return out;
}

std::string text_of(long argc, const orn_atom *argv) { return atom_words(argc, argv, AtomWords::Plain); }

} // namespace vexil_test
