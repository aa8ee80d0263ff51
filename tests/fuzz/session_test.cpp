// The fuzz session itself: every input starts from the same host state,
// whatever inputs ran before it in the process.
#include "host_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name an unnamed instance takes in an input of its own.
std::string name_of_an_unnamed_instance() {
    vexil_fuzz::HostSession session;
    void *top = orn::patcher_new("top");
    session.note_patchers({top});
    void *box = orn::patcher_newbox(top, "vexil");
    orn::service_queues();
    void *x = box ? jbox_get_object(box) : nullptr;
    auto *name = x ? static_cast<orn_symbol *>(object_method_imp(x, gensym("getn"), 0, nullptr)) : nullptr;
    std::string text = name ? name->s_name : "";
    orn::patcher_free(top);
    EXPECT_EQ(session.finish(), "");
    return text;
}

TEST(FuzzSession, GeneratedNamesDoNotDependOnTheInputsBefore) {
    std::string first = name_of_an_unnamed_instance();
    EXPECT_FALSE(first.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(name_of_an_unnamed_instance(), first) << "input " << i + 2;
    vexil_fuzz::end_fuzz_host();
}

} // namespace
