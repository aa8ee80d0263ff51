// A box given the scripting name it has already: the write is announced as
// every attribute write is, but no new name appeared, so nothing is retried.
#include "probe.h"

#include <functional>

namespace {

class VarnameRetry : public probe::HostFixture {};

TEST_F(VarnameRetry, OnlyANewNameMakesThePatcherRetry) {
    void *box = orn::patcher_newbox(top, "number", "n");
    void *at_top = jbox_get_object(orn::patcher_newbox(top, "probe")); // attached to top
    // Attached to the box itself, so it hears the box's own attribute notices, while at_top hears
    // what the patcher sends.
    void *watcher = jbox_get_object(orn::patcher_newbox(top, "probe"));
    object_attach_byptr(watcher, box);
    orn_symbol *n = gensym("n");
    orn_atom name{};
    atom_setsym(&name, n);
    struct Case {
        const char *name;
        std::function<void()> act;
        size_t retries;
        const char *after; // the box's name afterwards
    } cases[] = {
        {"the same name, by jbox_set_varname", [&] { jbox_set_varname(box, n); }, 0, "n"},
        {"the same name, by the user", [&] { orn::box_rename(box, n); }, 0, "n"},
        {"the same name, by message", [&] { object_method_typed(box, cs->s_varname, 1, &name, nullptr); }, 0,
         "n"},
        {"the same name, by code", [&] { object_attr_setvalueof(box, cs->s_varname, 1, &name); }, 0, "n"},
        {"a new name", [&] { jbox_set_varname(box, gensym("m")); }, 1, "m"},
        {"the first name again", [&] { jbox_set_varname(box, n); }, 1, "n"},
    };
    // The cases share one box and depend on their order: the first four find it named "n" and
    // leave it so, the fifth makes it "m", and only then is "n" a new name again for the sixth.
    for (const Case &c : cases) {
        // Drops what making the boxes and the earlier cases sent, so the counts below belong to
        // this write alone.
        probe::world().notified.clear();
        c.act();
        // Counts only notices that reached at_top from the patcher; the same notice heard by
        // another client would otherwise push the count past 1.
        size_t retries = 0;
        for (auto &heard : probe::received(cs->s_retry))
            retries += heard.client == at_top && heard.sender == top;
        EXPECT_EQ(retries, c.retries) << c.name;
        size_t modified = 0;
        for (auto &heard : probe::received(cs->s_attr_modified))
            modified += heard.client == watcher && heard.sender == box;
        EXPECT_EQ(modified, 1u) << c.name << ": every write is announced";
        EXPECT_EQ(jbox_get_varname(box), gensym(c.after)) << c.name;
    }
}

} // namespace
