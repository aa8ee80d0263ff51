// Patchers and boxes: making and freeing boxes, scripting names, paths,
// subpatchers and voices, cords, and the built-in box classes.
#include "patchers/probe.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace {

using namespace probe::short_names;

// The cast holds only for a box made with the text probe; another class has another layout, and a
// box without an object gives null.
probe::Probe *probe_of(void *box) { return static_cast<probe::Probe *>(jbox_get_object(box)); }

// Takes a snapshot of the boxes in walking order, so that a test can compare the whole patcher
// with a list.
std::vector<void *> boxes_of(void *patcher) {
    std::vector<void *> out;
    for (void *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        out.push_back(b);
    return out;
}

class Patchers : public probe::HostFixture {};

// A walk remembers the box it handed out last; once that box is freed the
// walk's calls must treat it as what it is, a pointer to nothing.
TEST_F(Patchers, WalkingOnFromAFreedBoxGivesNothing) {
    void *a = orn::patcher_newbox(top, "probe a");
    orn::patcher_newbox(top, "probe b");
    void *first = jpatcher_get_firstobject(top);
    ASSERT_EQ(first, a);
    EXPECT_EQ(jbox_get_ornclass(first), gensym("probe"));
    // first keeps the address of the freed box on purpose. The calls after this must find out that
    // it is no longer live before they read from it.
    orn::box_free(a);
    EXPECT_EQ(jbox_get_nextobject(first), nullptr);
    EXPECT_EQ(jbox_get_ornclass(first), nullptr);
    EXPECT_EQ(jbox_get_object(first), nullptr);
    void *b = jpatcher_get_firstobject(top);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(jbox_get_nextobject(b), nullptr);
}

// A walk over a patcher's boxes sees the patcher as it is at each step:
// boxes freed ahead of it are passed over, boxes made meanwhile are reached
// at the end, and freeing the boxes behind it (however many) does not move
// it. Each box reports the class of the object it holds, and the first word
// of its text once it holds none.
TEST_F(Patchers, AWalkSeesTheBoxesOfTheMoment) {
    std::vector<void *> model; // the boxes in order, as the walk should find them
    auto make = [&](int i) {
        // Every fourth box holds a subpatcher, so the walk meets classes whose name differs from
        // the first word of the text as well as plain ones.
        model.push_back(orn::patcher_newbox(top, i % 4 == 0 ? "p inner" : "probe"));
        return model.back();
    };
    auto free_box = [&](void *box) {
        // The box leaves the model before it is freed, while the pointer still stands for a box.
        // erase needs an element that is there, so callers pass only boxes taken from the model.
        model.erase(std::find(model.begin(), model.end(), box));
        orn::box_free(box);
    };
    // Works out the expected class from the text: p is short for patcher, but only while the
    // object lives. Once it is freed, "p inner" reports p.
    auto class_of = [](void *box) {
        std::string text = orn::box_text(box);
        std::string word = text.substr(0, text.find(' '));
        return word == "p" && jbox_get_object(box) ? "patcher" : word;
    };
    for (int i = 0; i < 120; ++i)
        make(i);
    int made = 120, visits = 0;
    for (void *box = jpatcher_get_firstobject(top); box; ++visits) {
        size_t at = size_t(std::find(model.begin(), model.end(), box) - model.begin());
        ASSERT_LT(at, model.size()) << "visit " << visits << " reached a box that is not there";
        EXPECT_EQ(jbox_get_ornclass(box), gensym(class_of(box).c_str())) << "visit " << visits;
        // Visits go round in sixes. Remainders 0 and 5 change nothing, so plain steps are tested
        // between the changes.
        switch (visits % 6) {
        case 1: // a box ahead goes
            // The box after the next one goes, not the next, so the walk first takes an unchanged
            // step and must pass over the gap later.
            if (at + 2 < model.size()) free_box(model[at + 2]);
            break;
        case 2: // boxes are made
            make(made++);
            make(made++);
            break;
        case 3: // the next box loses its object
            // Only the object is freed; the box stays in the patcher and in the model. An object
            // may be gone already, and a box can be its own object, so both are ruled out first.
            if (at + 1 < model.size())
                if (void *o = jbox_get_object(model[at + 1]); o && o != model[at + 1]) freeobject(o);
            break;
        case 4: // every box behind goes
            // Empties the front of the model up to the current box. The current box moves to index
            // 0, while the walk itself must not notice.
            while (model.front() != box)
                free_box(model.front());
            break;
        }
        EXPECT_EQ(jbox_get_ornclass(box), gensym(class_of(box).c_str())) << "visit " << visits;
        EXPECT_EQ(jbox_get_patcher(box), top);
        // Looked up again, because freeing the boxes behind has shifted the current one's index.
        at = size_t(std::find(model.begin(), model.end(), box) - model.begin());
        void *next = jbox_get_nextobject(box);
        EXPECT_EQ(next, at + 1 < model.size() ? model[at + 1] : nullptr) << "visit " << visits;
        if (next) {
            EXPECT_EQ(jbox_get_ornclass(next), gensym(class_of(next).c_str())) << "visit " << visits;
        }
        box = next;
    }
    // Six visits pass six boxes, free one ahead and make two, so the stock ahead shrinks by five.
    // From 120 boxes that gives roughly 144 visits, which is also why the walk comes to an end.
    EXPECT_GT(visits, 120) << "the boxes made during the walk were reached";
    EXPECT_EQ(boxes_of(top), model);
}

TEST_F(Patchers, BoxesHoldObjectsOrAreTheirOwn) {
    void *a = orn::patcher_newbox(top, "probe one \"two words\" 3 4.5");
    void *n = orn::patcher_newbox(top, "number");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(boxes_of(top), (std::vector<void *>{a, n}));

    EXPECT_EQ(object_classname(a), cs->s_objbox);
    EXPECT_EQ(jbox_get_ornclass(a), gensym("probe"));
    EXPECT_EQ(jbox_get_patcher(a), top);
    EXPECT_EQ(orn::box_text(a), "probe one \"two words\" 3 4.5");
    // The number box is not a probe and leaves no record here, so the one entry belongs to a.
    ASSERT_EQ(world().created.size(), 1u);
    const probe::Created &c = world().created[0];
    EXPECT_EQ(c.object, jbox_get_object(a));
    // The quoted words arrive as one atom without their quotes, and the record writes floats with
    // six decimals, so 4.5 reads 4.500000.
    EXPECT_EQ(c.args, "one two words 3 4.500000");
    EXPECT_EQ(c.obex_p, top);
    EXPECT_EQ(c.obex_b, a);
    EXPECT_EQ(c.bound_d, nullptr) << "no saved data outside a load";
    EXPECT_EQ(c.frame_kind, 0);

    // A number box has no separate object: asked for one, it gives itself.
    EXPECT_EQ(jbox_get_object(n), n);
    EXPECT_EQ(jbox_get_ornclass(n), gensym("number"));
    EXPECT_EQ(jpatcher_get_name(top), gensym("top"));
    EXPECT_EQ(jpatcher_get_parentpatcher(top), nullptr);
    EXPECT_EQ(jpatcher_get_box(top), nullptr);
    EXPECT_EQ(jpatcher_get_hubholder(top), top);
}

TEST_F(Patchers, BoxesThatCannotBeMade) {
    // An unknown class gives no box at all and one error that quotes the whole text.
    EXPECT_EQ(orn::patcher_newbox(top, "nosuch 1 2"), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{"nosuch 1 2: no such object"});
    EXPECT_EQ(orn::patcher_newbox(top, ""), nullptr);
    EXPECT_TRUE(boxes_of(top).empty());

    // A constructor that refuses leaves the box without an object.
    void *v = orn::patcher_newbox(top, "voices 0");
    // voices is a known class, so its box stays even though the constructor would not make zero
    // voices. Messages to it fail, for there is no object to take them.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(jbox_get_object(v), nullptr);
    EXPECT_EQ(jbox_get_ornclass(v), gensym("voices"));
    EXPECT_NE(orn::box_send(v, cs->s_bang, 0, nullptr), ORN_ERR_NONE);
}

TEST_F(Patchers, ScriptingNamesAreUniqueInAPatcher) {
    void *a = orn::patcher_newbox(top, "probe");
    void *b = orn::patcher_newbox(top, "probe");
    void *watcher = jbox_get_object(orn::patcher_newbox(top, "probe"));
    // Attached to b alone, so a change to a must bring no notice.
    object_attach_byptr(watcher, b);
    struct Step {
        const char *name;
        void *box;
        const char *varname; // null: none
        bool accepted;
        const char *a_after, *b_after;
    };
    const Step steps[] = {
        {"name a", a, "gain", true, "gain", ""},
        {"b may not take a's name", b, "gain", false, "gain", ""},
        {"b takes another", b, "level", true, "gain", "level"},
        {"a gives its name up", a, "", true, "", "level"},
        {"b may take the free name", b, "gain", true, "", "gain"},
        {"none clears", b, nullptr, true, "", ""},
    };
    for (const Step &s : steps) {
        world().notified.clear();
        orn_err e = jbox_set_varname(s.box, s.varname ? gensym(s.varname) : nullptr);
        EXPECT_EQ(e == ORN_ERR_NONE, s.accepted) << s.name;
        EXPECT_STREQ(jbox_get_varname(a)->s_name, s.a_after) << s.name;
        EXPECT_STREQ(jbox_get_varname(b)->s_name, s.b_after) << s.name;
        auto mods = probe::received(cs->s_attr_modified);
        // An accepted change of b brings one notice, sent by b with its name attribute as data. A
        // refused change brings none.
        if (s.box == b && s.accepted) {
            ASSERT_EQ(mods.size(), 1u) << s.name;
            EXPECT_EQ(mods[0].sender, b) << s.name;
            EXPECT_EQ(mods[0].data, object_attr_get(b, cs->s_varname)) << s.name;
        } else {
            EXPECT_TRUE(mods.empty()) << s.name;
        }
    }
    // The user's rename goes through the same rule.
    jbox_set_varname(a, gensym("x"));
    EXPECT_NE(orn::box_rename(b, gensym("x")), ORN_ERR_NONE);
    EXPECT_EQ(orn::box_rename(b, gensym("y")), ORN_ERR_NONE);
    EXPECT_EQ(jbox_get_varname(b), gensym("y"));
}

TEST_F(Patchers, UniqueBoxNames) {
    // The wish is returned as it is while it is free. With number taken the answer is number[1],
    // with that taken too it is number[2]; the call only proposes, and the name is set by
    // jbox_set_varname.
    EXPECT_EQ(jpatcher_uniqueboxname(top, gensym("number")), gensym("number"));
    jbox_set_varname(orn::patcher_newbox(top, "number"), gensym("number"));
    EXPECT_EQ(jpatcher_uniqueboxname(top, gensym("number")), gensym("number[1]"));
    jbox_set_varname(orn::patcher_newbox(top, "number"), gensym("number[1]"));
    EXPECT_EQ(jpatcher_uniqueboxname(top, gensym("number")), gensym("number[2]"));
    EXPECT_EQ(jpatcher_uniqueboxname(top, nullptr), gensym("box"));
    // Names of other patchers do not count.
    void *other = orn::patcher_new("other");
    EXPECT_EQ(jpatcher_uniqueboxname(other, gensym("number")), gensym("number"));
}

// Every way a box gets, changes or loses a name, and every way it joins or
// leaves a patcher, shows at once in what a look-up by name finds.
TEST_F(Patchers, LookUpsByNameFollowEveryChange) {
    void *a = orn::patcher_newbox(top, "probe", "a");
    void *b = orn::patcher_newbox(top, "probe");
    void *c = orn::patcher_newbox(top, "number", "c");
    // A null box with an address, so that the table can say that a name finds nothing.
    void *none = nullptr;
    void *other = orn::patcher_new("other");
    void *elsewhere = orn::patcher_newbox(other, "probe", "a"); // the same name in another patcher
    struct Step {
        const char *what;
        std::function<void()> act;
        // Addresses of the variables and not the boxes themselves: b is given a new box in a later
        // step, and the check has to read the value of that moment.
        std::vector<std::pair<const char *, void **>> found; // a name, the box it finds in top
    };
    const Step steps[] = {
        {"as made", [] {}, {{"a", &a}, {"b", &none}, {"c", &c}}},
        {"b named", [&] { jbox_set_varname(b, gensym("b")); }, {{"a", &a}, {"b", &b}, {"c", &c}}},
        {"a renamed", [&] { orn::box_rename(a, gensym("a2")); }, {{"a", &none}, {"a2", &a}, {"b", &b}}},
        {"b takes the free name",
         [&] { jbox_set_varname(b, gensym("a")); },
         {{"a", &b}, {"a2", &a}, {"b", &none}}},
        {"a refused a taken name", [&] { jbox_set_varname(a, gensym("a")); }, {{"a", &b}, {"a2", &a}}},
        {"the number's name cleared", [&] { jbox_set_varname(c, nullptr); }, {{"c", &none}, {"a", &b}}},
        {"named through the attribute",
         [&] {
             orn_atom s{};
             atom_setsym(&s, gensym("c"));
             object_attr_setvalueof(c, cs->s_varname, 1, &s);
         },
         {{"c", &c}}},
        {"b freed", [&] { orn::box_free(b); }, {{"a", &none}, {"a2", &a}, {"c", &c}}},
        {"a new box takes the name",
         [&] { b = orn::patcher_newbox(top, "probe", "a"); },
         {{"a", &b}, {"a2", &a}}},
        {"c freed", [&] { orn::box_free(c); }, {{"c", &none}, {"a2", &a}}},
    };
    // The steps build on each other, so their order matters. A step lists only the names of
    // interest to it.
    for (const Step &s : steps) {
        s.act();
        for (auto &[name, box] : s.found) {
            EXPECT_EQ(jpatcher_resolvebox(top, gensym(name), nullptr), *box) << s.what << ": " << name;
            EXPECT_EQ(orn::box_find(top, name), *box) << s.what << ": " << name;
        }
        EXPECT_EQ(orn::box_find(other, "a"), elsewhere) << s.what;
    }
    // a2 is taken until a is freed; then it can be had again without a number.
    EXPECT_EQ(jpatcher_uniqueboxname(top, gensym("a2")), gensym("a2[1]"));
    orn::box_free(a);
    EXPECT_EQ(jpatcher_uniqueboxname(top, gensym("a2")), gensym("a2"));
}

TEST_F(Patchers, RetryOnNewBoxesAndNames) {
    void *fx = orn::patcher_newbox(top, "p fx", "fx");
    void *sub = orn::box_subpatcher(fx);
    void *at_top = jbox_get_object(orn::patcher_newbox(top, "probe")); // attached to top
    void *at_sub = jbox_get_object(orn::patcher_newbox(sub, "probe")); // attached to sub
    void *inner = orn::patcher_newbox(sub, "number");
    orn::patcher_newbox(sub, "number", "taken");
    using Heard = std::vector<std::pair<void *, void *>>; // client, sender
    struct Case {
        const char *name;
        std::function<void()> act;
        Heard heard;
    };
    // A change inside sub is heard from sub first and then from top, its parent. A change at the
    // top is not passed down into sub.
    const Case cases[] = {
        {"a box in the subpatcher",
         [&] { orn::patcher_newbox(sub, "number"); },
         {{at_sub, sub}, {at_top, top}}},
        {"a name in the subpatcher",
         [&] { jbox_set_varname(inner, gensym("n")); },
         {{at_sub, sub}, {at_top, top}}},
        {"a box at the top", [&] { orn::patcher_newbox(top, "number"); }, {{at_top, top}}},
        {"a named box", [&] { orn::patcher_newbox(top, "number", "named"); }, {{at_top, top}}},
        {"a refused name", [&] { jbox_set_varname(inner, gensym("taken")); }, {}},
        {"a box that cannot be made", [&] { orn::patcher_newbox(sub, "nosuch"); }, {}},
    };
    for (const Case &c : cases) {
        // Cleared so that each case sees its own notices. A box made with a name brings one round
        // of them, not one for the box and another for the name.
        world().notified.clear();
        c.act();
        Heard heard;
        for (auto &n : probe::received(cs->s_retry))
            heard.emplace_back(n.client, n.sender);
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

TEST_F(Patchers, HostPaths) {
    void *gain = orn::patcher_newbox(top, "number", "gain");
    void *fx = orn::patcher_newbox(top, "p effects", "fx");
    void *inner = orn::patcher_newbox(orn::box_subpatcher(fx), "number", "gain");
    void *deep_box = orn::patcher_newbox(orn::box_subpatcher(fx), "p deeper", "deep");
    void *deepest = orn::patcher_newbox(orn::box_subpatcher(deep_box), "probe", "x");
    void *poly = orn::patcher_newbox(top, "voices 3", "poly");
    // One box v is made in each of the three voices; a path through poly finds the one in the
    // first voice.
    std::vector<void *> voiced = orn::voices_newbox(poly, "number", "v");
    ASSERT_EQ(voiced.size(), 3u);
    orn::patcher_newbox(top, "number", "a:b");
    struct Case {
        const char *path;
        void *box;
        const char *attr; // null: the slot is not written
    };
    // A slash goes into the subpatcher and an @ splits off an attribute. For fx/gain@min that is
    // fx in top, gain inside it, and min for the slot. An empty part anywhere makes the whole path
    // fail.
    const Case cases[] = {
        {"gain", gain, nullptr},
        {"fx/gain", inner, nullptr},
        {"fx/gain@min", inner, "min"},
        {"gain@max", gain, "max"},
        {"fx/deep/x", deepest, nullptr},
        {"poly/v", voiced[0], nullptr},
        {"fx", fx, nullptr},
        {"a:b", nullptr, nullptr}, // colon paths are the module's own
        {"fx:gain", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"/gain", nullptr, nullptr},
        {"fx/", nullptr, nullptr},
        {"fx//gain", nullptr, nullptr},
        {"gain@", nullptr, nullptr},
        {"@min", nullptr, nullptr},
        {"nothing", nullptr, nullptr},
        {"gain/x", nullptr, nullptr}, // gain holds no subpatcher
        {"fx/nothing@min", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The slot begins as null, so a value left in it is one the call wrote. A failed path
        // leaves it null even when it names an attribute, as with fx/nothing@min.
        orn_symbol *attr = nullptr;
        EXPECT_EQ(jpatcher_resolvebox(top, gensym(c.path), &attr), c.box) << c.path;
        EXPECT_EQ(attr, c.attr ? gensym(c.attr) : nullptr) << c.path;
    }
    // Without a slot the attribute part is still split off, and the box is found as before.
    EXPECT_EQ(jpatcher_resolvebox(top, gensym("fx/gain@min"), nullptr), inner);

    struct FindCase {
        const char *path;
        void *box;
    };
    // box_find separates levels by colons, so here fx/gain fails and fx:gain succeeds, the reverse
    // of jpatcher_resolvebox.
    const FindCase finds[] = {{"gain", gain},        {"fx:gain", inner},   {"fx:deep:x", deepest},
                              {"poly:v", voiced[0]}, {"fx/gain", nullptr}, {"fx::gain", nullptr},
                              {"", nullptr},         {"fx:", nullptr}};
    for (const FindCase &f : finds)
        EXPECT_EQ(orn::box_find(top, f.path), f.box) << f.path;
}

TEST_F(Patchers, SubpatchersAndVoices) {
    void *fx = orn::patcher_newbox(top, "patcher effects");
    void *sub = orn::box_subpatcher(fx);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(jpatcher_get_box(sub), fx);
    EXPECT_EQ(jpatcher_get_parentpatcher(sub), top);
    EXPECT_EQ(jpatcher_get_name(sub), gensym("effects"));
    EXPECT_EQ(jbox_get_ornclass(fx), gensym("patcher"));
    EXPECT_EQ(jbox_get_ornclass(orn::patcher_newbox(top, "p other")), gensym("patcher"));

    // Filled with something other than null, so that the check shows the method wrote null and did
    // not just leave the slot alone.
    void *slot = reinterpret_cast<void *>(1);
    void *slot_arg[] = {&slot};
    object_method_imp(sub, gensym("getassoc"), 1, slot_arg);
    EXPECT_EQ(slot, nullptr) << "a held subpatcher has no association";

    // index is the caller's cursor: object_subpatcher moves it on, and null ends the walk. A
    // patcher box's object yields its one subpatcher and then null.
    long index = 0;
    EXPECT_EQ(object_subpatcher(jbox_get_object(fx), &index, nullptr), sub);
    EXPECT_EQ(object_subpatcher(jbox_get_object(fx), &index, nullptr), nullptr);

    void *vb = orn::patcher_newbox(top, "voices 4 voice.pat");
    void *voices = jbox_get_object(vb);
    std::vector<void *> subs;
    index = 0;
    while (void *p = object_subpatcher(voices, &index, nullptr))
        subs.push_back(p);
    ASSERT_EQ(subs.size(), 4u);
    // The cursor counts the voices handed out, so it stands at 4 when the loop ends.
    EXPECT_EQ(index, 4);
    for (size_t i = 0; i < subs.size(); ++i) {
        SCOPED_TRACE("voice " + std::to_string(i));
        void *assoc = nullptr;
        void *assoc_arg[] = {&assoc};
        // A voice's association is the voices object, not its box; the answer comes back through
        // the pointer in the argument array.
        object_method_imp(subs[i], gensym("getassoc"), 1, assoc_arg);
        EXPECT_EQ(assoc, voices);
        void *arg = subs[i];
        // The index comes back in the pointer-sized return value itself, not as the address of a
        // number, and counts from zero.
        EXPECT_EQ(reinterpret_cast<intptr_t>(object_method_imp(voices, gensym("getindex"), 1, &arg)),
                  intptr_t(i));
        EXPECT_EQ(object_attr_getsym(subs[i], gensym("title")), gensym("voice.pat"));
        // A voice knows its parent patcher but no box, unlike the subpatcher of a patcher box
        // above.
        EXPECT_EQ(jpatcher_get_box(subs[i]), nullptr);
        EXPECT_EQ(jpatcher_get_parentpatcher(subs[i]), top);
    }
    void *container = nullptr;
    void *container_arg[] = {&container};
    object_method_imp(voices, cs->s_getcontainer, 1, container_arg);
    EXPECT_EQ(container, top);
    void *zeros[2] = {nullptr, nullptr};
    EXPECT_EQ(object_method_imp(voices, cs->s_subpatcher, 2, zeros), subs[0]);
    EXPECT_EQ(object_attr_getsym(orn::box_subpatcher(orn::patcher_newbox(top, "voices 1")), gensym("title")),
              cs->s_empty);

    // Boxes made in the voices, one per voice.
    auto made = orn::voices_newbox(vb, "probe", "v");
    // One box per voice, listed in the order of the voices, so made[i] lies in subs[i].
    ASSERT_EQ(made.size(), 4u);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(jbox_get_patcher(made[i]), subs[i]);
}

TEST_F(Patchers, CordsCallUserconnectAndCanBeRemoved) {
    void *a = orn::patcher_newbox(top, "probe");
    void *b = orn::patcher_newbox(top, "probe");
    void *c = orn::patcher_newbox(top, "probe");
    ASSERT_TRUE(orn::patcher_connect(a, 0, b, 0));
    ASSERT_TRUE(orn::patcher_connect(a, 0, c, 1));
    // A source object hears of each cord that is made, so two cords give two records. The refused
    // cords below must add none.
    ASSERT_EQ(world().userconnects.size(), 2u);
    EXPECT_EQ(world().userconnects[0].first, jbox_get_object(a));
    EXPECT_EQ(world().userconnects[0].second, probe_of(a)->out);
    auto cords = orn::patcher_cords(top);
    ASSERT_EQ(cords.size(), 2u);
    EXPECT_EQ(cords[1].dst_box, c);
    EXPECT_EQ(cords[1].inlet, 1);

    struct Refused {
        const char *name;
        void *src;
        long outlet;
        void *dst;
        long inlet;
    };
    void *elsewhere = orn::patcher_newbox(orn::patcher_new(), "probe");
    // A probe box has outlet 0 and inlets 0 and 1, so outlet 1 and inlet 2 are each just one too
    // far. top is a live object but not a box, and the repeated cord exists already.
    const Refused refused[] = {{"no such outlet", a, 1, b, 0},  {"no such inlet", a, 0, b, 2},
                               {"negative inlet", a, 0, b, -1}, {"another patcher", a, 0, elsewhere, 0},
                               {"twice", a, 0, b, 0},           {"not a box", a, 0, top, 0}};
    for (const Refused &r : refused)
        EXPECT_FALSE(orn::patcher_connect(r.src, r.outlet, r.dst, r.inlet)) << r.name;
    EXPECT_EQ(world().userconnects.size(), 2u);

    // The patcher's "disconnect" message removes a cord.
    orn_atom args[] = {{}, lng(0), {}, lng(1)};
    atom_setobj(&args[0], a);
    atom_setobj(&args[2], c);
    EXPECT_EQ(object_method_typed(top, gensym("disconnect"), 4, args, nullptr), ORN_ERR_NONE);
    cords = orn::patcher_cords(top);
    ASSERT_EQ(cords.size(), 1u);
    EXPECT_EQ(cords[0].dst_box, b);
    EXPECT_TRUE(orn::patcher_disconnect(a, 0, b, 0));
    EXPECT_FALSE(orn::patcher_disconnect(a, 0, b, 0));
    EXPECT_TRUE(orn::patcher_cords(top).empty());
    // A wrong "disconnect" is refused with an error.
    orn::console_clear();
    object_method_typed(top, gensym("disconnect"), 2, args, nullptr);
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(Patchers, MessagesPassThroughSubpatchers) {
    void *src = orn::patcher_newbox(top, "probe");
    void *fx = orn::patcher_newbox(top, "p fx");
    void *out = orn::patcher_newbox(top, "print top");
    void *sub = orn::box_subpatcher(fx);
    // Each inlet box gives fx one inlet. in0 feeds inlet 0 on to the outlet box, in1 leads inlet 1
    // to a print inside.
    void *in0 = orn::patcher_newbox(sub, "inlet");
    void *in1 = orn::patcher_newbox(sub, "inlet");
    void *o0 = orn::patcher_newbox(sub, "outlet");
    void *inner_print = orn::patcher_newbox(sub, "print inner");
    ASSERT_TRUE(orn::patcher_connect(in0, 0, o0, 0));
    ASSERT_TRUE(orn::patcher_connect(in1, 0, inner_print, 0));
    ASSERT_TRUE(orn::patcher_connect(src, 0, fx, 0));
    ASSERT_TRUE(orn::patcher_connect(src, 0, fx, 1));
    ASSERT_TRUE(orn::patcher_connect(fx, 0, out, 0));
    EXPECT_FALSE(orn::patcher_connect(src, 0, fx, 2)) << "two inlet boxes give two inlets";

    orn_atom args[] = {lng(1), sym("x")};
    orn::box_send(src, gensym("hello"), 2, args);
    ASSERT_EQ(orn::print_log().size(), 2u);
    // The first cord runs src, fx, in0, o0, out and prints under top; the second runs src, fx, in1
    // to the inner print. They fire in the order they were drawn.
    EXPECT_EQ(orn::print_log()[0].label + ": " + orn::print_log()[0].text, "top: hello 1 x");
    EXPECT_EQ(orn::print_log()[1].label + ": " + orn::print_log()[1].text, "inner: hello 1 x");
    EXPECT_EQ(orn::console_lines().back().text, "inner: hello 1 x");
}

TEST_F(Patchers, PrintForms) {
    void *p = orn::patcher_newbox(top, "print out");
    struct Case {
        const char *selector;
        std::vector<orn_atom> atoms;
        const char *text;
    };
    orn_atom f2{}, half{};
    atom_setfloat(&f2, 2.0);
    atom_setfloat(&half, 0.5);
    // int, float and list print their atoms alone, while another selector is printed in front. A
    // whole float keeps its .0, and a symbol with a space gets no quotes.
    const Case cases[] = {
        {"int", {lng(5)}, "5"},
        {"float", {f2}, "2.0"},
        {"float", {half}, "0.5"},
        {"list", {lng(1), half}, "1 0.5"},
        {"foo", {lng(1), sym("a b")}, "foo 1 a b"},
        {"bang", {}, "bang"},
        {"bar", {}, "bar"},
    };
    for (const Case &c : cases) {
        orn::print_log_clear();
        std::vector<orn_atom> v = c.atoms;
        orn::box_send(p, gensym(c.selector), long(v.size()), v.data());
        ASSERT_EQ(orn::print_log().size(), 1u) << c.selector;
        EXPECT_EQ(orn::print_log()[0].text, c.text) << c.selector;
        EXPECT_EQ(orn::print_log()[0].label, "out");
        EXPECT_EQ(orn::print_log()[0].object, jbox_get_object(p));
    }
}

TEST_F(Patchers, NumberBoxHoldsAValue) {
    // Words that start with @ set attributes of the new box and are no part of its value, which
    // begins as 0.
    void *n = orn::patcher_newbox(top, "number @min -1 @label vol");
    void *printer = orn::patcher_newbox(top, "print n");
    void *watcher = jbox_get_object(orn::patcher_newbox(top, "probe"));
    object_attach_byptr(watcher, n);
    ASSERT_TRUE(orn::patcher_connect(n, 0, printer, 0));
    EXPECT_EQ(object_attr_getfloat(n, gensym("min")), -1.0);
    EXPECT_EQ(object_attr_getsym(n, gensym("label")), gensym("vol"));

    long argc = 0;
    orn_atom *argv = nullptr;
    ASSERT_EQ(object_getvalueof(n, &argc, &argv), ORN_ERR_NONE);
    EXPECT_EQ(probe::text(argc, argv), "0");
    // object_getvalueof allocates the array, so it is freed after each reading.
    sysmem_freeptr(argv);

    struct Case {
        const char *name;
        std::function<void()> act;
        const char *value;
        const char *printed; // null: nothing
    };
    // The cases run in order on one box: bang outputs the 9 that set left without printing it.
    // Setting by value, int or list both stores and outputs.
    const Case cases[] = {
        {"setvalueof",
         [&] {
             orn_atom v[] = {lng(7)};
             object_setvalueof(n, 1, v);
         },
         "7", "7"},
        {"int",
         [&] {
             orn_atom v[] = {lng(3)};
             orn::box_send(n, cs->s_int, 1, v);
         },
         "3", "3"},
        {"list",
         [&] {
             orn_atom v[] = {lng(1), lng(2)};
             orn::box_send(n, cs->s_list, 2, v);
         },
         "1 2", "1 2"},
        {"set",
         [&] {
             orn_atom v[] = {lng(9)};
             orn::box_send(n, gensym("set"), 1, v);
         },
         "9", nullptr},
        {"bang", [&] { orn::box_send(n, cs->s_bang, 0, nullptr); }, "9", "9"},
    };
    for (const Case &c : cases) {
        orn::print_log_clear();
        world().notified.clear();
        c.act();
        argv = nullptr;
        argc = 0;
        object_getvalueof(n, &argc, &argv);
        EXPECT_EQ(probe::text(argc, argv), c.value) << c.name;
        sysmem_freeptr(argv);
        EXPECT_EQ(orn::print_log().empty(), c.printed == nullptr) << c.name;
        if (c.printed && !orn::print_log().empty()) {
            EXPECT_EQ(orn::print_log()[0].text, c.printed) << c.name;
        }
        // Bang sends the value without changing it, so it is the one case with no notice; set
        // stays silent at the outlet but is still announced.
        bool changed = std::string(c.name) != "bang";
        auto mods = probe::received(cs->s_modified);
        EXPECT_EQ(mods.size(), changed ? 1u : 0u) << c.name;
        if (!mods.empty()) {
            EXPECT_EQ(mods[0].sender, n) << c.name;
        }
    }
}

// What an object atom of a value shows of its object: class and contents.
std::string object_text(const orn_atom &a) {
    if (a.a_type != ORN_ATOM_OBJ) return "not an object";
    void *o = a.a_w.w_obj;
    // Checked before the class is read, since the box may have freed the object the atom points
    // to.
    if (!orn::object_is_live(o)) return "freed";
    std::string cls = object_classname(o)->s_name;
    if (cls == "string") return cls + " " + string_getptr(static_cast<orn_string *>(o));
    if (cls == "atomarray") {
        long n = 0;
        orn_atom *v = nullptr;
        // These atoms stay the array's own; those of dictionary_copyatoms below are a copy and
        // must be freed.
        atomarray_getatoms(static_cast<orn_atomarray *>(o), &n, &v);
        return cls + " " + probe::text(n, v);
    }
    if (cls == "dictionary") {
        long n = 0;
        orn_atom *v = nullptr;
        dictionary_copyatoms(static_cast<orn_dictionary *>(o), gensym("k"), &n, &v);
        std::string out = cls + " k " + probe::text(n, v);
        sysmem_freeptr(v);
        return out;
    }
    return cls;
}

// The number box's value, its first atom read by object_text.
std::string first_object_of(void *n) {
    long argc = 0;
    orn_atom *argv = nullptr;
    if (object_getvalueof(n, &argc, &argv) != ORN_ERR_NONE || argc < 1) return "no value";
    std::string out = object_text(argv[0]);
    sysmem_freeptr(argv);
    return out;
}

// Gives the address of the object inside the box's value, or null when the first atom is no
// object, for comparing and for asking whether it is live. Only the array is freed; the object
// remains the box's.
void *first_object_pointer(void *n) {
    long argc = 0;
    orn_atom *argv = nullptr;
    object_getvalueof(n, &argc, &argv);
    void *o = argc > 0 && argv[0].a_type == ORN_ATOM_OBJ ? argv[0].a_w.w_obj : nullptr;
    sysmem_freeptr(argv);
    return o;
}

// A number box keeps its own copy of a dictionary, atom array or string it is
// given: the caller may free its object right after, and the box frees its
// copy when the value is replaced and when the box goes.
TEST_F(Patchers, NumberBoxKeepsItsOwnCopyOfObjects) {
    struct Case {
        const char *name;
        std::function<void *()> make;
        const char *shown;
    };
    const Case cases[] = {
        {"dictionary",
         [] {
             orn_dictionary *d = dictionary_new();
             orn_atom v[] = {lng(4), sym("four")};
             dictionary_appendatoms(d, gensym("k"), 2, v);
             return static_cast<void *>(d);
         },
         "dictionary k 4 four"},
        {"atom array",
         [] {
             orn_atom v[] = {lng(1), lng(2)};
             return static_cast<void *>(atomarray_new(2, v));
         },
         "atomarray 1 2"},
        {"string", [] { return static_cast<void *>(string_new("two words")); }, "string two words"},
    };
    for (const Case &c : cases) {
        void *n = orn::patcher_newbox(top, "number");
        void *given = c.make();
        orn_atom v[] = {obj(given), obj(given)};
        ASSERT_EQ(object_setvalueof(n, 2, v), ORN_ERR_NONE) << c.name;
        object_free(given); // as its publisher, or the load that made it, does
        EXPECT_EQ(first_object_of(n), c.shown) << c.name;
        // Taken now, while the copy lives, so its fate can be checked after the value is replaced.
        void *copy = first_object_pointer(n);
        long argc = 0;
        orn_atom *argv = nullptr;
        object_getvalueof(n, &argc, &argv);
        ASSERT_EQ(argc, 2) << c.name;
        EXPECT_EQ(argv[1].a_w.w_obj, copy) << c.name << ": an object given twice is copied once";
        // Written back, the value stays whole: the copy is made before the earlier one goes.
        ASSERT_EQ(object_setvalueof(n, argc, argv), ORN_ERR_NONE) << c.name;
        sysmem_freeptr(argv);
        EXPECT_FALSE(orn::object_is_live(copy)) << c.name << ": the earlier copy went with its value";
        EXPECT_EQ(first_object_of(n), c.shown) << c.name;
        copy = first_object_pointer(n);
        orn_atom one[] = {lng(1)};
        object_setvalueof(n, 1, one);
        EXPECT_FALSE(orn::object_is_live(copy)) << c.name << ": a replaced value's copy is freed";
        void *made = c.make();
        orn_atom again[] = {obj(made)};
        object_setvalueof(n, 1, again);
        copy = first_object_pointer(n);
        orn::box_free(n);
        EXPECT_FALSE(orn::object_is_live(copy)) << c.name << ": the box's copy goes with the box";
        EXPECT_TRUE(orn::object_is_live(made)) << c.name << ": the caller's object stays the caller's";
        object_free(made);
    }

    // An object of another class is kept as given.
    void *n = orn::patcher_newbox(top, "number");
    void *other = jbox_get_object(orn::patcher_newbox(top, "probe"));
    orn_atom v[] = {obj(other)};
    object_setvalueof(n, 1, v);
    // A probe object is not one of the copied classes, so the very same pointer comes back.
    EXPECT_EQ(first_object_pointer(n), other);

    // A copy that a receiver frees as if it were its own is not freed again,
    // nor what has been made at its address since.
    orn_atom s[] = {obj(string_new("mine"))};
    object_setvalueof(n, 1, s);
    // The string the test made goes first; then the box's copy is freed from outside, which leaves
    // the box with a pointer to a dead object.
    object_free(s[0].a_w.w_obj);
    object_free(first_object_pointer(n));
    void *later = string_new("later");
    orn_atom one[] = {lng(1)};
    // Replacing the value would normally free the copy. Here the box must notice that it is gone,
    // even if later lies at the same address.
    object_setvalueof(n, 1, one);
    EXPECT_TRUE(orn::object_is_live(later));
    EXPECT_EQ(errors(), std::vector<std::string>{});
    object_free(later);
}

// What reaches a number box's outlet may change the box's value again; the
// copy it was handed stays alive until the box's output has ended.
struct Resetter {
    // The object header comes first, as the runtime treats a pointer to an instance as a pointer
    // to its header.
    orn_object ob;
};
// A message handler gets only its own object and the message, so the box to change and the texts
// seen are passed through globals.
void *g_reset_box = nullptr;
std::vector<std::string> g_reset_seen;
void resetter_list(Resetter *, orn_symbol *, long argc, orn_atom *argv) {
    // The change to 5 below sends output from the box again. That output carries no object, so if
    // it arrives here the handler returns and does not recurse without end.
    if (argc < 1 || argv[0].a_type != ORN_ATOM_OBJ) return;
    orn_atom five[] = {lng(5)};
    // The value is changed first and the atom read second: the text is right only if the box keeps
    // the old copy alive during its output.
    object_setvalueof(g_reset_box, 1, five);
    g_reset_seen.push_back(object_text(argv[0]));
}
orn_class *g_resetter_class = nullptr;
void *resetter_new() { return object_alloc(g_resetter_class); }

TEST_F(Patchers, NumberBoxOutputOutlivesAChangeItCauses) {
    g_resetter_class =
        class_new("resetter", orn_method_cast(resetter_new), nullptr, sizeof(Resetter), nullptr, 0);
    class_addmethod(g_resetter_class, orn_method_cast(resetter_list), "list", ORN_ARG_GIMME, 0);
    class_register(gensym("box"), g_resetter_class);
    void *n = orn::patcher_newbox(top, "number");
    void *r = orn::patcher_newbox(top, "resetter");
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(orn::patcher_connect(n, 0, r, 0));
    g_reset_box = n;
    g_reset_seen.clear();
    // Two atoms make the output a list, which is the message resetter_list is bound to.
    orn_atom v[] = {obj(string_new("kept")), lng(1)};
    object_setvalueof(n, 2, v);
    EXPECT_EQ(g_reset_seen, std::vector<std::string>{"string kept"});
    long argc = 0;
    orn_atom *argv = nullptr;
    object_getvalueof(n, &argc, &argv);
    // The inner change wins: the outer call, ending later, does not put its own value back.
    EXPECT_EQ(probe::text(argc, argv), "5");
    sysmem_freeptr(argv);
    // The box worked on its own copy, so the test still has to free the string it made.
    object_free(v[0].a_w.w_obj);
}

// An object or saved data that a box holds may be freed by another: the box
// then holds nothing, and freeing the box later leaves alone whatever object
// has since been given the freed one's address.
TEST_F(Patchers, ABoxLetsGoOfWhatAnotherFrees) {
    // The data entry of a box becomes the dictionary that box_saved_data returns, next to the
    // object made from its text.
    const char *patch = R"({"format": "orn-patch", "version": 1, "patcher": {"boxes": [
        {"id": 1, "text": "probe", "varname": "held", "data": {"k": [1]}}], "cords": []}})";
    void *loaded = orn::patch_load_text(patch, "held.json");
    ASSERT_NE(loaded, nullptr);
    void *box = jpatcher_get_firstobject(loaded);
    void *held = jbox_get_object(box);
    orn_dictionary *saved = orn::box_saved_data(box);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(saved, nullptr);

    object_free(held);
    object_free(saved);
    // Made right after, these most often take the freed addresses.
    void *later_object = string_new("later");
    orn_dictionary *later_saved = dictionary_new();
    // A look at the bare address could find a live object again; the box has to know that its own
    // is gone.
    EXPECT_EQ(jbox_get_object(box), nullptr);
    EXPECT_EQ(orn::box_saved_data(box), nullptr);
    EXPECT_EQ(jbox_get_ornclass(box), gensym("probe"))
        << "the class of its text, as for a refused constructor";
    EXPECT_NE(orn::box_send(box, cs->s_bang, 0, nullptr), ORN_ERR_NONE);
    // Saving still works when the box has neither object nor data.
    EXPECT_NE(orn::patch_save_text(loaded), "");

    orn::box_free(box);
    EXPECT_TRUE(orn::object_is_live(later_object));
    EXPECT_TRUE(orn::object_is_live(later_saved));
    EXPECT_EQ(errors(), std::vector<std::string>{});
    object_free(later_object);
    object_free(later_saved);
    orn::patcher_free(loaded);
}

TEST_F(Patchers, FreeingBoxesAndPatchers) {
    void *a = orn::patcher_newbox(top, "probe");
    void *b = orn::patcher_newbox(top, "probe");
    // Its box is in a patcher of its own, so it is neither listed in top nor freed with it.
    void *watcher = jbox_get_object(orn::patcher_newbox(orn::patcher_new(), "probe"));
    object_attach_byptr(watcher, a);
    void *held = jbox_get_object(a);
    orn::box_free(a);
    auto gone = probe::received(cs->s_free);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].sender, a);
    EXPECT_TRUE(gone[0].box_object_live) << "the clients hear of the box before its object goes";
    EXPECT_FALSE(orn::object_is_live(held));
    EXPECT_FALSE(orn::object_is_live(a));
    EXPECT_EQ(boxes_of(top), std::vector<void *>{b});

    // A patcher frees its boxes in order, subpatchers with them.
    void *fx = orn::patcher_newbox(top, "p fx");
    void *inner = jbox_get_object(orn::patcher_newbox(orn::box_subpatcher(fx), "probe"));
    void *last = jbox_get_object(orn::patcher_newbox(top, "probe"));
    world().freed.clear();
    void *first = jbox_get_object(b);
    orn::patcher_free(top);
    // first is the object of b, made earliest; inner goes at the turn of fx, before last, because
    // fx lies before the last box.
    EXPECT_EQ(world().freed, (std::vector<void *>{first, inner, last}));
    EXPECT_FALSE(orn::object_is_live(top));
}

// The count of changes to the patchers' trees moves with every change that a
// walk of the boxes, their objects and subpatchers would see; messages and
// objects made and freed beside the patch leave it, and the walk as it was.
TEST_F(Patchers, TheTreeChangesCountMovesWithWhatAWalkSees) {
    // A std::function, because the lambda calls itself and needs a name it can capture. It lists a
    // patcher, then each box with its object, and goes down into the object's subpatchers at once.
    std::function<void(void *, std::vector<void *> &)> walk = [&](void *p, std::vector<void *> &out) {
        out.push_back(p);
        for (void *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) {
            void *object = jbox_get_object(b);
            out.insert(out.end(), {b, object});
            long index = 0;
            // A box without an object has no subpatchers to ask for; the test for null ends the
            // loop before the call.
            while (void *sub = object ? object_subpatcher(object, &index, nullptr) : nullptr)
                walk(sub, out);
        }
    };
    auto tree = [&] {
        std::vector<void *> out;
        walk(top, out);
        return out;
    };
    // Filled by the first two steps and used by later ones, so the steps must keep their order.
    void *box = nullptr, *fx = nullptr;
    const struct {
        const char *what;
        bool moves;
        std::function<void()> run;
    } steps[] = {
        {"a box made", true, [&] { box = orn::patcher_newbox(top, "probe"); }},
        {"a subpatcher made", true, [&] { fx = orn::patcher_newbox(top, "p fx"); }},
        {"a box made in it", true, [&] { orn::patcher_newbox(orn::box_subpatcher(fx), "probe"); }},
        {"a message", false, [&] { orn::box_send(box, cs->s_bang, 0, nullptr); }},
        {"a dictionary made and freed", false, [&] { object_free(dictionary_new()); }},
        {"the box's object freed by another", true, [&] { object_free(jbox_get_object(box)); }},
        {"the box freed", true, [&] { orn::box_free(box); }},
        {"the subpatcher freed", true, [&] { orn::box_free(fx); }},
        {"a patcher of its own made and freed", true, [&] { orn::patcher_free(orn::patcher_new()); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        uint64_t before = orn::patcher_tree_changes();
        std::vector<void *> walked = tree();
        step.run();
        EXPECT_EQ(orn::patcher_tree_changes() != before, step.moves);
        // This runs one way only: a count that stayed promises the same walk. A count that moved
        // does not promise another one, as a patcher made beside top shows.
        if (!step.moves) {
            EXPECT_EQ(tree(), walked);
        }
    }
}

TEST_F(Patchers, StorageRecordsAnnouncementsAndRecalls) {
    void *storage_box = orn::patcher_newbox(top, "vexilstorage");
    void *storage = jbox_get_object(storage_box);
    void *client = orn::patcher_newbox(top, "probe", "c");
    orn_atom five[] = {lng(5)};
    object_setvalueof(jbox_get_object(client), 1, five);

    // Two lists side by side: top with c, then the marker <<top>> in both. The count of 2 passed
    // along includes the marker.
    void *patchers[] = {top, gensym("<<top>>")};
    orn_symbol *names[] = {gensym("c"), gensym("<<top>>")};
    auto announce = [&](long accepted) {
        // Count and flag travel as pointer-sized integers inside the argument array, not as
        // addresses of numbers.
        void *args[4] = {patchers, names, reinterpret_cast<void *>(intptr_t(2)),
                         reinterpret_cast<void *>(intptr_t(accepted))};
        return object_method_imp(storage, gensym("vexil_new"), 4, args);
    };
    EXPECT_NE(announce(0), nullptr);
    ASSERT_EQ(orn::storage_log().size(), 1u);
    const auto &rec = orn::storage_log()[0];
    EXPECT_EQ(rec.storage, storage);
    EXPECT_EQ(rec.count, 2);
    EXPECT_EQ(rec.accepted, 0);
    EXPECT_EQ(rec.patchers, (std::vector<void *>{top, gensym("<<top>>")}));
    EXPECT_EQ(rec.names, (std::vector<orn_symbol *>{gensym("c"), gensym("<<top>>")}));
    // With accept at 0 the storage answers null, yet the announcement is still recorded.
    object_attr_setlong(storage, gensym("accept"), 0);
    EXPECT_EQ(announce(1), nullptr);
    EXPECT_EQ(orn::storage_log().back().accepted, 1);

    orn_atom one[] = {lng(1)};
    // Preset 1 keeps the 5 that the client has now. The value is then set to 9, so a recall that
    // works has to write 5.
    orn::box_send(storage_box, gensym("store"), 1, one);
    orn_atom nine[] = {lng(9)};
    object_setvalueof(jbox_get_object(client), 1, nine);
    world().written.clear();
    orn::box_send(storage_box, gensym("recall"), 1, one);
    ASSERT_EQ(world().written.size(), 1u);
    EXPECT_EQ(world().written[0].value, "5");
    EXPECT_EQ(world().written[0].frame_kind, 15);
    EXPECT_EQ(world().written[0].frame_subtype, 1);
    // The write happens inside an event context that names the storage as its object; once the
    // recall is over no context is left.
    EXPECT_EQ(world().written[0].frame_object, storage);
    EXPECT_EQ(eventcontext_get(), nullptr);

    // A client that has gone is passed over.
    orn::box_free(client);
    world().written.clear();
    orn::box_send(storage_box, gensym("recall"), 1, one);
    EXPECT_TRUE(world().written.empty());
}

// What the objects of the next test answer to "getn" and "getp".
std::map<void *, std::pair<void *, void *>> &places() {
    static std::map<void *, std::pair<void *, void *>> m;
    return m;
}
// Reading with [] adds an entry for an unknown object and answers null for it, which matches no
// name.
void *placed_getn(void *x) { return places()[x].first; }
void *placed_getp(void *x) { return places()[x].second; }

// A storage object learns the name and the patcher an object announced
// itself from, and takes as the announcing object the object of the box of
// that scripting name when it answers "getn" with the name and "getp" with
// the patcher; else the first object there that answers so; else the object
// of the box of that name. Only the object taken is attached to.
TEST_F(Patchers, StorageTakesTheAnnouncingObjectByItsName) {
    // The methods are added to the class that the probe boxes share, so each probe here answers by
    // its entry in places.
    class_addmethod(probe::probe_class(), orn_method_cast(placed_getn), "getn", ORN_ARG_CODE, 0);
    class_addmethod(probe::probe_class(), orn_method_cast(placed_getp), "getp", ORN_ARG_CODE, 0);
    struct Made {
        const char *varname, *answers; // its box's scripting name, and the name its object answers
    };
    struct Case {
        const char *name;
        std::vector<Made> boxes;
        // An index into boxes, which are made in that order. In the third case the box a answers
        // x, so boxes b and d are left that answer a, and b at index 1 comes first.
        int taken; // the box whose object is taken; -1 for none
    } cases[] = {
        {"the box of that name answers, as does one before it", {{"b", "a"}, {"a", "a"}}, 1},
        {"the box of that name answers alone", {{"b", "x"}, {"a", "a"}, {"c", "y"}}, 1},
        {"the box of that name answers another name: the first that answers",
         {{"c", "y"}, {"b", "a"}, {"a", "x"}, {"d", "a"}},
         1},
        {"one after the box of that name answers", {{"a", "x"}, {"b", "a"}}, 1},
        {"none answers: the box of that name", {{"b", "x"}, {"a", "y"}}, 1},
        {"none answers and no box has that name", {{"b", "x"}, {"c", "y"}}, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        void *patcher = orn::patcher_new();
        void *storage = jbox_get_object(orn::patcher_newbox(patcher, "vexilstorage"));
        std::vector<void *> objects;
        for (const Made &m : k.boxes) {
            void *o = jbox_get_object(orn::patcher_newbox(patcher, "probe", m.varname));
            // Set before the announcement, so that the answers are there when the storage asks.
            places()[o] = {gensym(m.answers), patcher};
            objects.push_back(o);
        }
        void *patchers[] = {patcher, gensym("<<top>>")};
        orn_symbol *names[] = {gensym("a"), gensym("<<top>>")};
        void *args[4] = {patchers, names, reinterpret_cast<void *>(intptr_t(2)), nullptr};
        object_method_imp(storage, gensym("vexil_new"), 4, args);
        std::vector<void *> attached;
        // The storage may be attached to other things too, so only servers among the objects of
        // this case are kept.
        for (void *server : orn::object_servers(storage))
            if (std::find(objects.begin(), objects.end(), server) != objects.end())
                attached.push_back(server);
        std::vector<void *> want;
        if (k.taken >= 0) want.push_back(objects[size_t(k.taken)]);
        EXPECT_EQ(attached, want);
        orn::patcher_free(patcher);
        // Emptied, because a later case may get objects at the same addresses.
        places().clear();
    }
}

TEST_F(Patchers, ShowAndDirty) {
    void *a = orn::patcher_newbox(top, "number");
    void *b = orn::patcher_newbox(top, "number");
    void *shown[] = {a, b};
    object_show(2, shown, 0);
    EXPECT_EQ(orn::shown_boxes(), (std::vector<void *>{a, b}));
    // Making the boxes marked the patcher modified; the flag is also set and cleared by hand.
    EXPECT_EQ(jpatcher_get_dirty(top), 1);
    jpatcher_set_dirty(top, 0);
    EXPECT_EQ(jpatcher_get_dirty(top), 0);
    jpatcher_set_dirty(top, 1);
    EXPECT_EQ(jpatcher_get_dirty(top), 1);
}

} // namespace
