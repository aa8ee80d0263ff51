// Resolving a bindto path: the host's own resolution of value and attribute
// paths, and the module's own search of colon paths with its tie-breaks and
// the names it writes along the path it found.
#include "support/binding_helpers.h"

#include <functional>
#include <utility>

namespace vexil_test {
namespace {

// Builds a small patcher for each path, sets the path on a fresh unbound instance and checks which
// box it ends bound to. Besides the target, the tests compare the scripting names of the boxes
// along the way, because a search by colon path writes the names it used to boxes that had none. A
// path that fails must leave the instance unbound, with an empty path and one console message. The
// second test sets the same path twice, then replaces the target to see the binding come back by
// itself.
class ResolveTest : public BindingTest {};

// Which object holds the bound attribute: the one inside the box, or the box itself. For a path to
// a plain value there is no attribute, and the target object must be null.
enum class Owner { none, object, box };

// What a case builds in its own patcher: the box the path should lead to, and
// boxes with the scripting names they should carry afterwards.
struct Built {
    // Left null when the case has no box to find.
    void *target = nullptr;
    std::vector<std::pair<void *, std::string>> names = {};
};

TEST_F(ResolveTest, PathsLeadToTheirTargets) {
    // Puts a box of any class, not just a number, into a subpatcher "a". The holder has no
    // scripting name yet; expecting "a" for it afterwards checks that the search wrote the name.
    auto number_in_a = [this](void *p, const char *klass, const char *name) {
        void *holder = nullptr;
        void *sub = subpatcher("a", p, &holder);
        return Built{make(klass, name, sub), {{holder, "a"}}};
    };
    struct Case {
        const char *name;
        std::function<Built(void *)> build;
        const char *path;
        // False still leaves the names to be checked, as they are compared for failed paths too.
        bool bound;
        const char *attr;
        Owner owner;
    } cases[] = {
        {"host: a box's value", [&](void *p) { return Built{make("number", "lvl", p)}; }, "lvl", true, "",
         Owner::none},
        {"host: a nested box's value",
         [&](void *p) {
             void *holder = nullptr;
             void *sub = subpatcher("fx", p, &holder);
             // The name is there before the path is resolved, unlike in number_in_a, where the
             // search has to write it.
             jbox_set_varname(holder, gensym("fx"));
             return Built{make("number", "lvl", sub), {{holder, "fx"}}};
         },
         "fx/lvl", true, "", Owner::none},
        {"host: an attribute of the box's object", [&](void *p) { return Built{make("test.attrs", "t", p)}; },
         "t@level", true, "level", Owner::object},
        {"host: an attribute of the box itself", [&](void *p) { return Built{make("test.attrs", "t", p)}; },
         "t@varname", true, "varname", Owner::box},
        {"host: an attribute neither has", [&](void *p) { return Built{make("test.attrs", "t", p)}; },
         "t@nothing", false, "", Owner::none},
        {"host: a box without value methods", [&](void *p) { return Built{make("test.attrs", "t", p)}; }, "t",
         false, "", Owner::none},
        {"search a:b, the object takes values only",
         [&](void *p) { return number_in_a(p, "test.setvalue", "b"); }, "a:b", true, "", Owner::none},
        {"search a::b", [&](void *p) { return number_in_a(p, "number", "b"); }, "a::b", true, "",
         Owner::none},
        {"search a:b:", [&](void *p) { return number_in_a(p, "number", "b"); }, "a:b:", true, "",
         Owner::none},
        {"search :b wants a patcher named with the empty name",
         [&](void *p) {
             // The box exists but is not reached by ":b", so the expected name of the holder is
             // changed from "a" to the empty one: a search that fails early writes nothing.
             Built b = number_in_a(p, "number", "b");
             b.names = {{b.names[0].first, ""}};
             return b;
         },
         ":b", false, "", Owner::none},
        {"search: two subpatchers named a, b only in the second",
         [&](void *p) {
             // Neither holder has a scripting name and both match "a", so the search has to go on
             // past the first, which holds no "b". Only the second is named; the first stays
             // without a name.
             void *first = nullptr, *second = nullptr;
             subpatcher("a", p, &first);
             void *sub = subpatcher("a", p, &second);
             return Built{make("number", "b", sub), {{first, ""}, {second, "a"}}};
         },
         "a:b", true, "", Owner::none},
        {"search: a subpatcher whose derived name another box has goes by its unique form",
         [&](void *p) {
             // The first holder already owns the name "a", so the second can only be called
             // "a[1]". The path uses that form before the name has been written, and must still
             // lead to the second one.
             void *first = nullptr, *second = nullptr;
             subpatcher("a", p, &first);
             jbox_set_varname(first, gensym("a"));
             void *sub = subpatcher("a", p, &second);
             return Built{make("number", "b", sub), {{first, "a"}, {second, "a[1]"}}};
         },
         "a[1]:b", true, "", Owner::none},
        {"search: the voice of index 2 of a voices box",
         [&](void *p) {
             // Each of the three voices gets a "b"; voices count from 0, so ".2" is the last. The
             // name written to the box is "voice", without the index.
             void *voices = make("voices 3 voice.pat", nullptr, p);
             std::vector<void *> bs = orn::voices_newbox(voices, "number", "b");
             return Built{bs.at(2), {{voices, "voice"}}};
         },
         "voice.2:b", true, "", Owner::none},
        {"search: a one-component path", [&](void *p) { return Built{make("number", "b", p)}; }, "b:", true,
         "", Owner::none},
        {"search: a box without a scripting name",
         [&](void *p) {
             // The number has no scripting name, so its class name in the path does not find it,
             // and the holder stays unnamed as well.
             void *holder = nullptr;
             void *sub = subpatcher("a", p, &holder);
             make("number", nullptr, sub);
             return Built{nullptr, {{holder, ""}}};
         },
         "a:number", false, "", Owner::none},
        {"search: found box without value methods still names the path",
         [&](void *p) { return number_in_a(p, "test.attrs", "t"); }, "a:t", false, "", Owner::none},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        // Built before the instance, and the console is cleared after both, so that only messages
        // from setting the path are compared.
        Built built = c.build(p);
        void *box = make("vexil x", nullptr, p);
        vexil_object *x = vexil_of(box);
        ASSERT_NE(x, nullptr);
        orn::console_clear();
        bindto(box, c.path);

        if (c.bound) {
            EXPECT_EQ(x->binding.target_box, built.target);
            EXPECT_EQ(sym_text(x->binding.target_attr), c.attr);
            // The expected owner is taken from the box that the case built: null for a value, its
            // inner object or the box itself for an attribute.
            void *owner = c.owner == Owner::none     ? nullptr
                          : c.owner == Owner::object ? jbox_get_object(built.target)
                                                     : built.target;
            EXPECT_EQ(x->binding.target_object, owner);
            EXPECT_EQ(bindto_text(x), c.path);
            EXPECT_EQ(x->self_attr, nullptr);
            EXPECT_TRUE(take_console().empty());
        } else {
            // A failed path is not kept: the instance stays on its own value attribute and reports
            // an empty path.
            EXPECT_EQ(x->binding.target_box, nullptr);
            EXPECT_NE(x->self_attr, nullptr);
            EXPECT_EQ(bindto_text(x), "");
            EXPECT_EQ(take_console(), std::vector<std::string>{"(x): failed to bind to target (" +
                                                               std::string(c.path) + ")"});
        }
        // Runs for bound and failed cases alike. For "a:t" the binding is refused because the box
        // takes no values, yet its holder must have been named "a".
        for (const auto &[holder, name] : built.names)
            EXPECT_EQ(varname(holder), name);
    }
}

// Voice 0 of a voices box answers to the box's name, and to that name with
// ".0" as the other voices answer to theirs: the first time, while the box
// has no name yet, and every time after, also for a target made anew.
TEST_F(ResolveTest, VoiceZeroIsFoundWithOrWithoutItsIndex) {
    struct Case {
        const char *name;
        // Also the expected name afterwards; with none given, the search must name the box
        // "voice", without ".0".
        const char *boxname; // of the voices box; none: named by the search
        const char *path;
    };
    const Case cases[] = {
        {"unnamed box, voice.0:b", nullptr, "voice.0:b"},
        {"unnamed box, voice:b", nullptr, "voice:b"},
        {"box osc, osc.0:b", "osc", "osc.0:b"},
        {"box osc, osc:b", "osc", "osc:b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *p = orn::patcher_new();
        void *voices = make("voices 2 voice.pat", c.boxname, p);
        std::vector<void *> targets = orn::voices_newbox(voices, "number", "b");
        // One "b" per voice in order of index, so targets[0] belongs to voice 0 and targets[1] is
        // the wrong match that must not be chosen.
        ASSERT_EQ(targets.size(), 2u);
        void *box = make("vexil x", nullptr, p);
        vexil_object *x = vexil_of(box);
        ASSERT_NE(x, nullptr);
        // In the first round the box may still be unnamed; in the second it carries the name
        // written by the first, and the same path has to work again.
        for (int round = 0; round < 2; ++round) {
            bindto(box, c.path);
            EXPECT_EQ(x->binding.target_box, targets[0]) << "round " << round;
            EXPECT_EQ(varname(voices), c.boxname ? c.boxname : "voice");
        }
        orn::box_free(targets[0]);
        // Lets the queued rebind run while voice 0 has no "b". The one in voice 1 still exists,
        // and must not be taken in its place.
        run_queues();
        EXPECT_EQ(x->binding.target_box, nullptr);
        // No path is set again here: the instance kept the old one and has to bind by itself once
        // a box fitting it appears.
        void *again = make("number", "b", orn::box_subpatcher(voices));
        EXPECT_EQ(x->binding.target_box, again) << "bound again to the target made anew";
        EXPECT_EQ(bindto_text(x), c.path);
    }
}

} // namespace
} // namespace vexil_test
