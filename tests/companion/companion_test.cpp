// The companion class through a client module: naming the client's box once
// it can be found, following the box's name, announcing the client.
#include "support/fixture.h"
#include "vexil.h"

#include <orn/runtime.h>

#include <regex>

namespace vexil_test {
namespace {

// errors() compares whole console lines with this text, so it has to match the module's message
// character for character. A reworded message would show up as a count of 0.
const char *const error_text = "error resolving object to box. unable to link object to vexil system";

// Each test gets a host with one storage box in the top patcher. The helpers take a box, not the
// object in it, and step from the box to the client and on to its companion.
class CompanionTest : public HostTest {
  protected:
    // The base set-up has to come first because the storage box goes into top. The queue runs
    // before both logs are cleared, so what the storage box itself causes cannot be counted in a
    // test.
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(orn::load_module(VEXIL_CLIENT_PATH));
        storage = orn::patcher_newbox(top, "vexilstorage");
        orn::service_queues();
        orn::console_clear();
        orn::storage_log_clear();
    }

    static orn_symbol *sym(const char *text) { return gensym(text); }

    // A client box; its constructor has attached the companion.
    void *client_box(const char *text = "vexilclient foo") {
        void *b = orn::patcher_newbox(top, text);
        // EXPECT rather than ASSERT, because googletest's fatal assertions only compile in
        // functions that return void.
        EXPECT_NE(b, nullptr);
        return b;
    }
    static void *client(void *box) { return jbox_get_object(box); }
    // The companion is found in the client's obex under the key "vexil_obex". The result is null
    // when nothing is stored there, so tests check it before they use its fields if they depend on
    // it.
    static vexil_obex_object *companion(void *box) {
        return static_cast<vexil_obex_object *>(
            object_obex_lookup(client(box), gensym("vexil_obex"), nullptr));
    }
    // A missing name and an empty one both read as "", so a test that needs to tell them apart has
    // to ask for the symbol itself.
    static std::string varname(void *box) {
        orn_symbol *s = jbox_get_varname(box);
        return s ? s->s_name : "";
    }
    static std::string name_of(orn_symbol *s) { return s ? s->s_name : "<none>"; }
    // The names announced for the client (entry 0 of each announcement).
    std::vector<std::string> announced() const {
        std::vector<std::string> out;
        // The log names the storage object while the fixture holds its box, hence the conversion.
        // An announcement without names is kept as "" so that it still upsets a comparison with
        // the expected list.
        for (const auto &a : orn::storage_log())
            if (a.storage == jbox_get_object(storage))
                out.push_back(a.names.empty() ? "" : name_of(a.names[0]));
        return out;
    }
    long errors() const {
        long n = 0;
        for (const auto &l : orn::console_lines())
            n += l.text == error_text;
        return n;
    }
    // A null name sends "attach" with an argument count of 0, so the atom that holds the null
    // symbol is not part of the message.
    static void attach(void *box, const char *name) {
        orn_atom a;
        atom_setsym(&a, name ? gensym(name) : nullptr);
        orn::box_send(box, gensym("attach"), name ? 1 : 0, &a);
    }

    void *storage = nullptr;
};

using Names = std::vector<std::string>;

// A look-up is tried once per queue run: the first try and ten retries. With 3 runs withheld,
// three look-ups fail and the fourth names the box. With 11 withheld, the eleventh failure prints
// the error and the client gives up.
TEST_F(CompanionTest, TheBoxIsNamedOnceItCanBeFound) {
    struct Case {
        const char *name;
        long withheld; // queue runs before "#B" shows up; 0: there from the start
        long failures; // failed look-ups in a row
        bool named;
        long errors;
    };
    // 10 and 11 are the two sides of the limit. The last case withholds the box for 100 runs yet
    // still counts 11 failures, which shows that the retries stop by themselves.
    const Case cases[] = {
        {"found on the first run", 0, 0, true, 0},    {"found on the fourth run", 3, 3, true, 0},
        {"found on the last retry", 10, 10, true, 0}, {"one run too late", 11, 11, false, 1},
        {"never found", 100, 11, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::console_clear();
        orn::storage_log_clear();
        void *b = client_box();
        vexil_obex_object *comp = companion(b);
        ASSERT_NE(comp, nullptr);
        // This is early enough although the client already exists, since the first look-up waits
        // for the queue.
        if (c.withheld) orn::obex_withhold_box(client(b), c.withheld);
        EXPECT_EQ(varname(b), "") << "nothing is named before the queue runs";
        EXPECT_EQ(comp->pending_name, sym("foo"));
        EXPECT_EQ(comp->name, cs->s_empty);

        // The queue is run one pass at a time to sample the counter between look-ups. Success sets
        // attempts back to 0, so reading it only at the end would hide the failures; for three of
        // them the highest sample is 3.
        long most = 0;
        while (orn::service_queues(1) == 1)
            most = std::max<long>(most, comp->attempts);
        EXPECT_EQ(most, c.failures);
        EXPECT_EQ(errors(), c.errors);
        if (c.named) {
            EXPECT_EQ(varname(b), "foo");
            EXPECT_EQ(comp->name, sym("foo"));
            EXPECT_EQ(comp->pending_name, cs->s_empty);
            EXPECT_EQ(comp->attempts, 0);
            EXPECT_EQ(comp->box, b);
            EXPECT_EQ(comp->patcher, top);
            EXPECT_EQ(announced(), Names{"foo"});
        } else {
            EXPECT_EQ(varname(b), "");
            EXPECT_EQ(comp->name, cs->s_empty);
            EXPECT_EQ(comp->pending_name, sym("foo")) << "the name stays pending";
            EXPECT_EQ(comp->box, nullptr);
            EXPECT_EQ(announced(), Names{});
        }
        // The next case asks for the name foo in the same patcher, so this box has to give it up
        // first.
        orn::box_free(b);
    }
}

// Giving up leaves the failure count where it is. From a fresh count, the four runs after the
// second attach could not reach the eleven failures that lead to an error, so the second error
// shows that the count was kept.
TEST_F(CompanionTest, AGivenUpClientReportsAgainAtOnce) {
    void *b = client_box();
    orn::obex_withhold_box(client(b), 1000);
    orn::service_queues(100);
    ASSERT_EQ(errors(), 1);
    // Attaching without a name starts the look-ups again while the box is still withheld.
    attach(b, nullptr);
    orn::service_queues(4);
    EXPECT_EQ(errors(), 2) << "the next failed look-up reports at once";
}

// A second attach reuses the companion and announces only when the name really changes. The log is
// cleared before the client is made, so each expected list starts with the foo of the first
// attach.
TEST_F(CompanionTest, AttachingAgain) {
    struct Case {
        const char *name;
        const char *again; // name of the second attach; none: without a name
        const char *boxname;
        Names announced;
    };
    const Case cases[] = {
        {"with a new name", "bar", "bar", {"foo", "bar"}},
        {"without a name", nullptr, "foo", {"foo"}},
        {"with the current name", "foo", "foo", {"foo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::storage_log_clear();
        void *b = client_box();
        // Naming has to finish here, or the second attach would meet a name that is still pending.
        orn::service_queues();
        vexil_obex_object *comp = companion(b);
        attach(b, c.again);
        EXPECT_EQ(companion(b), comp) << "one companion per client";
        orn::service_queues();
        EXPECT_EQ(varname(b), c.boxname);
        EXPECT_EQ(comp->name, sym(c.boxname));
        EXPECT_EQ(announced(), c.announced);
        orn::box_free(b);
    }
}

TEST_F(CompanionTest, TheCompanionFollowsTheBox) {
    void *b = client_box();
    orn::service_queues();
    vexil_obex_object *comp = companion(b);
    orn::storage_log_clear();

    // Renamed in the box by the user.
    orn::box_rename(b, sym("baz"));
    EXPECT_EQ(comp->name, sym("foo")) << "the re-read runs later";
    orn::service_queues();
    EXPECT_EQ(comp->name, sym("baz"));
    EXPECT_EQ(varname(b), "baz");
    EXPECT_EQ(announced(), Names{"baz"});

    // The going-away notification from the box also leads to a re-read;
    // from elsewhere it is ignored.
    struct Case {
        const char *name;
        void *sender;
        const char *after;
        Names announced;
    };
    const Case cases[] = {
        {"from the box", b, "baz", {"baz"}},
        {"from elsewhere", top, "stale", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::storage_log_clear();
        // The wrong name is planted by hand to make a re-read visible: the box is still called
        // baz, so a re-read brings baz back, and without one "stale" remains.
        comp->name = sym("stale");
        // Only the notification is sent; the box itself stays alive and can be read again by the
        // queue run that follows.
        object_notify(c.sender, cs->s_free, nullptr);
        orn::service_queues();
        EXPECT_EQ(comp->name, sym(c.after));
        EXPECT_EQ(announced(), c.announced);
    }
}

// The generated name cannot be known in advance, so the test checks its form, u and nine digits,
// and then that the box, the companion and the announcement agree on it.
TEST_F(CompanionTest, ABoxWithoutANameGetsAGeneratedOne) {
    void *b = client_box();
    orn::service_queues();
    orn::storage_log_clear();
    orn::box_rename(b, cs->s_empty);
    orn::service_queues();
    std::string name = varname(b);
    EXPECT_TRUE(std::regex_match(name, std::regex("u[0-9]{9}"))) << name;
    EXPECT_EQ(name_of(companion(b)->name), name);
    EXPECT_EQ(announced(), Names{name});

    // A client made without a name gets one as well.
    void *unnamed = client_box("vexilclient");
    orn::service_queues();
    EXPECT_TRUE(std::regex_match(varname(unnamed), std::regex("u[0-9]{9}"))) << varname(unnamed);
}

TEST_F(CompanionTest, WritingTheName) {
    void *b = client_box();
    // This box exists to hold the name that the third write asks for.
    void *other = orn::patcher_newbox(top, "number", "taken");
    orn::service_queues();
    orn::storage_log_clear();
    orn::console_clear();

    struct Case {
        const char *name;
        const char *write;
        orn_err result;
        const char *boxname;
        Names announced;
        std::vector<std::string> console;
    };
    // The cases share one client, so their order matters: the first three must leave the name at
    // foo, and the one that changes it comes last. Writing "foo[2]" reports success but changes
    // nothing, as it has the stem of the current name.
    const Case cases[] = {
        {"the current name", "foo", 0, "foo", {}, {}},
        {"a name of the same stem", "foo[2]", 0, "foo", {}, {}},
        {"a name another box has", "taken", -1, "foo", {}, {"vexil: could not change name"}},
        {"a new name", "qux", 0, "qux", {"qux"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orn::storage_log_clear();
        orn::console_clear();
        orn_atom a;
        atom_setsym(&a, sym(c.write));
        // No queue run follows the write, so the box, the companion and the announcement must all
        // be up to date when the call returns.
        EXPECT_EQ(object_attr_setvalueof(client(b), cs->s_name, 1, &a), c.result);
        EXPECT_EQ(varname(b), c.boxname);
        EXPECT_EQ(companion(b)->name, sym(c.boxname));
        EXPECT_EQ(announced(), c.announced);
        EXPECT_EQ(console_texts(), c.console);
    }
    (void)other;
}

TEST_F(CompanionTest, TheAccessorsAnswerFromTheCompanion) {
    void *b = client_box();
    void *x = client(b);
    EXPECT_EQ(object_method_imp(x, sym("getb"), 0, nullptr), nullptr) << "box not known yet";
    orn::service_queues();
    EXPECT_EQ(object_method_imp(x, sym("getb"), 0, nullptr), b);
    EXPECT_EQ(object_method_imp(x, sym("getp"), 0, nullptr), top);
    EXPECT_EQ(object_method_imp(x, sym("getn"), 0, nullptr), sym("foo"));
    EXPECT_EQ(object_attr_getsym(x, cs->s_name), sym("foo"));
    EXPECT_NE(object_method_imp(x, sym("isvexil"), 0, nullptr), nullptr);

    // Dropping the announcement made by the naming leaves only the one that bubble_now causes,
    // which comes at once and without a queue run.
    orn::storage_log_clear();
    void *args[1] = {sym("vexil_new")};
    object_method_imp(x, sym("bubble_now"), 1, args);
    EXPECT_EQ(announced(), Names{"foo"});
}

TEST_F(CompanionTest, FreedClientsLeaveNothingBehind) {
    // Freed before its naming ran, and freed while its box is withheld.
    void *early = client_box();
    orn::box_free(early);
    void *waiting = client_box("vexilclient bar");
    // Two runs of a five-run wait leave a retry outstanding when the box is freed. The queue run
    // afterwards would expose a retry that outlived its client.
    orn::obex_withhold_box(client(waiting), 5);
    orn::service_queues(2);
    orn::box_free(waiting);
    orn::service_queues();
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(announced(), Names{});

    // Freed after naming: the box it was attached to goes first.
    void *named = client_box("vexilclient baz");
    orn::service_queues();
    orn::box_free(named);
    orn::service_queues();
}

// A host with the client module but without the vexil module: no companion.
TEST(CompanionWithoutModule, ClientsStayWithoutCompanion) {
    // There is no fixture here, so the test starts and shuts down the host itself and loads the
    // client module alone.
    orn::runtime_init();
    orn::console_set_echo(false);
    ASSERT_TRUE(orn::load_module(VEXIL_CLIENT_PATH));
    void *top = orn::patcher_new();
    void *b = orn::patcher_newbox(top, "vexilclient foo");
    ASSERT_NE(b, nullptr);
    void *x = jbox_get_object(b);
    orn::service_queues();
    // Without a companion the method accessors answer null, while the name attribute answers the
    // empty symbol.
    EXPECT_EQ(object_obex_lookup(x, gensym("vexil_obex"), nullptr), nullptr);
    EXPECT_EQ(object_method_imp(x, gensym("getn"), 0, nullptr), nullptr);
    EXPECT_EQ(object_method_imp(x, gensym("getb"), 0, nullptr), nullptr);
    EXPECT_EQ(object_attr_getsym(x, common_symbols_gettable()->s_name), common_symbols_gettable()->s_empty);
    orn_symbol *varname = jbox_get_varname(b);
    EXPECT_TRUE(!varname || varname == common_symbols_gettable()->s_empty);
    orn::runtime_shutdown();
}

TEST_F(CompanionTest, AClientLoadedFromAPatchIsAnnouncedUpward) {
    void *sub = orn::patcher_newbox(top, "patcher sub", "sub");
    orn::patcher_newbox(orn::box_subpatcher(sub), "vexilstorage");
    orn::patcher_newbox(orn::box_subpatcher(sub), "vexilclient foo");
    orn::service_queues();
    // The queue has run by now, so the box already carries the name foo and the saved text
    // contains it.
    std::string text = orn::patch_save_text(top);

    // After the restart every pointer from the first host is stale, including top and storage. The
    // rest works from the text and what is loaded from it, and reads the log directly because
    // announced() would use the old storage box.
    orn::runtime_shutdown();
    orn::runtime_init();
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
    ASSERT_TRUE(orn::load_module(VEXIL_CLIENT_PATH));
    void *loaded = orn::patch_load_text(text, "client.json");
    ASSERT_NE(loaded, nullptr);
    void *inner = orn::box_subpatcher(orn::box_find(loaded, "sub"));
    void *b = orn::box_find(loaded, "sub:foo");
    ASSERT_NE(b, nullptr);
    vexil_obex_object *comp = companion(b);
    ASSERT_NE(comp, nullptr);
    // The patcher is known before any queue run, while the name is checked only after one.
    EXPECT_EQ(comp->patcher, inner) << "the patcher being loaded";
    orn::storage_log_clear();

    orn::service_queues();
    EXPECT_EQ(comp->name, sym("foo"));
    // There is one announcement per patcher level, from the inside out. Names and patchers run in
    // parallel: foo lies in inner, sub lies in loaded. The second announcement adds "<<top>>",
    // which takes the count from 2 to 3.
    ASSERT_EQ(orn::storage_log().size(), 2u);
    const auto &level0 = orn::storage_log()[0];
    const auto &level1 = orn::storage_log()[1];
    EXPECT_EQ(level0.count, 2);
    EXPECT_EQ(level0.patchers, (std::vector<void *>{inner, loaded}));
    EXPECT_EQ(level0.names, (std::vector<orn_symbol *>{sym("foo"), sym("sub")}));
    EXPECT_EQ(level1.count, 3);
    EXPECT_EQ(level1.names, (std::vector<orn_symbol *>{sym("foo"), sym("sub"), sym("<<top>>")}));
    EXPECT_EQ(level1.accepted, 1);
}

} // namespace
} // namespace vexil_test
