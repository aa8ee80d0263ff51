// The patch as an OSC address space, on the host's thread: messages applied,
// changes collected once each, the namespace following the patch, and the
// OSCQuery answers.
#include "remote.hpp"

#include "support/fixture.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using orn::serve::OscArg;
using orn::serve::OscMessage;
using orn::serve::Remote;

// With args left out the message carries no arguments, which the tests below use as a bang.
OscMessage message(const std::string &address, std::vector<OscArg> args = {}) {
    return {address, std::move(args)};
}
// Each builder fills the members in the order kind, integer, float, text; the members the kind
// does not select stay zero or empty.
OscArg integer(int64_t v) { return {OscArg::Kind::Int, v, 0, ""}; }
OscArg real(double v) { return {OscArg::Kind::Float, 0, v, ""}; }
OscArg symbol(const std::string &s) { return {OscArg::Kind::Symbol, 0, 0, s}; }

class RemoteTest : public vexil_test::HostTest {
  protected:
    // The base SetUp runs first because it provides top. The queues run before the Remote is
    // built, so work the new boxes queued is done before the first refresh and the first
    // collection.
    void SetUp() override {
        HostTest::SetUp();
        orn::patcher_newbox(top, "vexilstorage", "storage");
        orn::patcher_newbox(top, "vexil a", "a");
        void *fx = orn::patcher_newbox(top, "patcher fx", "fx");
        void *inner = orn::box_subpatcher(fx);
        orn::patcher_newbox(inner, "number", "level");
        // Bound to the number box beside it, so a test can change this instance's value without
        // sending it anything. Only gain gets an address; level has none.
        orn::patcher_newbox(inner, "vexil gain @bindto level", "gain");
        orn::service_queues();
        remote = std::make_unique<Remote>(top);
        remote->refresh(nullptr);
        // This collection is thrown away, so a later changes() holds only what the test itself
        // caused. Without it the first expectation would also see the starting values.
        std::vector<OscMessage> first;
        remote->collect_changes(&first); // the values as they start
    }
    // The Remote works on top, so it goes before the base TearDown takes the host down.
    void TearDown() override {
        remote.reset();
        HostTest::TearDown();
    }
    // Takes a box path with colons, such as "fx:level", not an OSC address. It asks the object
    // itself, so it shows what is stored independently of what the Remote reports. The atoms come
    // back in memory the caller must free.
    std::string value(const std::string &path) {
        void *box = orn::box_find(top, path);
        long argc = 0;
        orn_atom *argv = nullptr;
        object_getvalueof(jbox_get_object(box), &argc, &argv);
        std::string t = vexil_test::text_of(argc, argv);
        sysmem_freeptr(argv);
        return t;
    }
    // Runs the queues first, so changes made by deferred work are included, then drains the
    // Remote: a second call in a row gives nothing. Each message becomes one string, "/a 1 2 3"
    // for a list. Floats go through std::to_string, so 0.5 shows as "0.500000".
    std::vector<std::string> changes() {
        orn::service_queues();
        std::vector<OscMessage> out;
        remote->collect_changes(&out);
        std::vector<std::string> shown;
        for (const OscMessage &m : out) {
            std::string s = m.address;
            for (const OscArg &a : m.args)
                s += " " + (a.kind == OscArg::Kind::Symbol  ? a.s
                            : a.kind == OscArg::Kind::Float ? std::to_string(a.f)
                                                            : std::to_string(a.i));
            shown.push_back(s);
        }
        return shown;
    }
    // Refreshes the namespace and returns one JSON frame for each difference since the last
    // refresh. Some tests call it only for the refresh and drop the result.
    std::vector<std::string> frames() {
        orn::service_queues();
        std::vector<std::string> out;
        remote->refresh(&out);
        return out;
    }

    std::unique_ptr<Remote> remote;
};

TEST_F(RemoteTest, AddressesFollowTheNamesFromTheTop) {
    // The patcher box fx adds a level to the path but has no entry of its own, and the list comes
    // in sorted order.
    EXPECT_EQ(remote->addresses(), (std::vector<std::string>{"/a", "/fx/gain", "/storage"}));
}

TEST_F(RemoteTest, MessagesStoreAsAtTheInletAndEachChangeGoesOutOnce) {
    // One case for each shape of message: a single integer, float or symbol, a list of numbers,
    // and a list led by a symbol.
    const struct {
        std::vector<OscArg> args;
        const char *stored;
    } cases[] = {
        {{integer(5)}, "5"},
        {{real(0.5)}, "0.5"},
        {{symbol("hello")}, "hello"},
        {{integer(1), integer(2), integer(3)}, "1 2 3"},
        {{symbol("foo"), integer(1)}, "foo 1"},
    };
    for (const auto &c : cases) {
        remote->apply(message("/a", c.args));
        EXPECT_EQ(value("a"), c.stored);
        std::vector<std::string> out = changes();
        ASSERT_EQ(out.size(), 1u) << c.stored;
        // Only the address is compared, since the text of a float here differs from its stored
        // form: "0.500000" against "0.5".
        EXPECT_EQ(out[0].substr(0, 3), "/a ");
        EXPECT_TRUE(changes().empty()) << "a change went out twice";
    }
    // A bang changes nothing, so nothing goes out.
    remote->apply(message("/a"));
    EXPECT_TRUE(changes().empty());
    // Five cases and the bang make six: a message counts as applied even when it changes no value.
    EXPECT_EQ(remote->counters().applied, 6u);
}

TEST_F(RemoteTest, ABoundInstanceWritesItsTargetAndAChangeFromThePatchGoesOut) {
    // The value is checked at the number box, not at gain, to show that the write went through the
    // binding.
    remote->apply(message("/fx/gain", {integer(7)}));
    EXPECT_EQ(value("fx:level"), "7");
    EXPECT_EQ(changes(), (std::vector<std::string>{"/fx/gain 7"}));
    // The target changed by the patch itself.
    orn_atom nine;
    atom_setlong(&nine, 9);
    // Sent straight to the number box, past the Remote, so the change can only be noticed through
    // the binding.
    orn::box_send(orn::box_find(top, "fx:level"), gensym("int"), 1, &nine);
    EXPECT_EQ(changes(), (std::vector<std::string>{"/fx/gain 9"}));
}

TEST_F(RemoteTest, ARecallGoesOutForEveryInstanceItChanged) {
    remote->apply(message("/a", {integer(1)}));
    remote->apply(message("/fx/gain", {integer(2)}));
    // Preset 1 now holds 1 for /a and 2 for /fx/gain. The two messages after it move the values to
    // 10 and 20, so the recall has something to change in both.
    remote->apply(message("/storage", {symbol("store"), integer(1)}));
    remote->apply(message("/a", {integer(10)}));
    remote->apply(message("/fx/gain", {integer(20)}));
    // Drains the changes made while setting up, leaving only those of the recall for the
    // expectation.
    changes();
    remote->apply(message("/storage", {symbol("recall"), integer(1)}));
    EXPECT_EQ(changes(), (std::vector<std::string>{"/a 1", "/fx/gain 2"}));
}

TEST_F(RemoteTest, UnknownAddressesAndPatternsAreCountedOrMatched) {
    remote->apply(message("/nosuch", {integer(1)}));
    // /fx is a container on the way to /fx/gain but no instance, so it counts as unknown just like
    // /nosuch.
    remote->apply(message("/fx", {integer(1)}));
    EXPECT_EQ(remote->counters().unknown, 2u);
    // The star stands for one part of the path, here fx.
    remote->apply(message("/*/gain", {integer(4)}));
    EXPECT_EQ(value("fx:gain"), "4");
    // An alternative in braces may itself hold a slash: this one pattern reaches both /a and
    // /fx/gain, at different depths.
    remote->apply(message("/{a,fx/gain}", {integer(6)}));
    EXPECT_EQ(value("a"), "6");
    EXPECT_EQ(value("fx:gain"), "6");
    // A message its object refuses: a storage object takes no "nosuch".
    remote->apply(message("/storage", {symbol("nosuch")}));
    // Refused is counted apart from unknown: here the address was found and the object behind it
    // did not take the message.
    EXPECT_EQ(remote->counters().refused, 1u);
}

TEST_F(RemoteTest, AStorageObjectTakesOverOscNoMessageThatNamesAFile) {
    namespace fs = std::filesystem;
    // mkdtemp writes the final name over the X characters in place, so the string must be
    // writable, and it holds the real directory afterwards.
    std::string pattern = (fs::temp_directory_path() / "orn-serve-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    std::string kept = (dir / "kept.json").string(), made = (dir / "made.json").string();
    void *storage = jbox_get_object(orn::box_find(top, "storage"));
    // Counts the presets the storage object holds now. It is the probe for whether a read took
    // effect.
    auto presets = [&] {
        orn::StoragePresets p;
        orn::storage_presets(storage, &p);
        return p.presets.size();
    };
    remote->apply(message("/storage", {symbol("store"), integer(1)}));
    // Written by the host itself, not over OSC: a file that a read would take.
    orn_atom file;
    atom_setsym(&file, gensym(kept.c_str()));
    // Sent past the Remote, so it is not in the applied count below. The file has to exist and
    // hold a preset, or a refused read would look the same as a read that found nothing.
    orn::box_send(orn::box_find(top, "storage"), gensym("write"), 1, &file);
    // With the storage emptied, a preset that appears later can only have come from the file.
    remote->apply(message("/storage", {symbol("delete"), integer(1)}));
    EXPECT_EQ(remote->counters().applied, 2u);
    EXPECT_EQ(presets(), 0u);
    // Seven messages, each of which must be refused: both file selectors, with a new and an
    // existing file, an attribute, a bare number and a bang.
    const std::vector<OscArg> refused[] = {
        {symbol("write"), symbol(made)},
        {symbol("write"), symbol(kept)},
        {symbol("read"), symbol(kept)},
        {symbol("read"), symbol(kept), symbol("merge")},
        {symbol("accept"), integer(0)}, // an attribute, not a message
        {integer(1)},
        {},
    };
    // Overwriting kept.json would leave its existence unchanged, so its write time is compared as
    // well.
    auto before = fs::last_write_time(kept);
    for (const auto &args : refused)
        remote->apply(message("/storage", args));
    // Reaching the object through a pattern must end in the same refusal; this is the one added to
    // the size of the table.
    remote->apply(message("/stor*", {symbol("write"), symbol(made)}));
    EXPECT_EQ(remote->counters().refused, std::size(refused) + 1);
    EXPECT_EQ(remote->counters().applied, 2u);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(fs::last_write_time(kept), before);
    EXPECT_EQ(presets(), 0u) << "a preset was read from the file";
    // Nor through an instance that passes what it takes on to the storage object.
    orn::patcher_connect(orn::box_find(top, "a"), 0, orn::box_find(top, "storage"), 0);
    orn::console_clear();
    remote->apply(message("/a", {symbol("write"), symbol(made)}));
    EXPECT_FALSE(fs::exists(made));
    ASSERT_FALSE(orn::console_lines().empty());
    EXPECT_EQ(orn::console_lines().back().text,
              "write: refused: no file is written or read by a message now");
    // Instance a still holds "write" and the file name, and the bang sends them out again. The
    // file appearing proves that the cord works and that the refusal above was not just a message
    // that never arrived.
    orn::box_send(orn::box_find(top, "a"), gensym("bang"), 0, nullptr);
    EXPECT_TRUE(fs::exists(made)) << "the host's own messages still name files";
    // Nor through work a network message queued: in parameter mode the
    // instance hands its value on from the queue, after the message.
    std::string queued = (dir / "queued.json").string();
    remote->apply(message("/a", {symbol("parameter_enable"), integer(1)}));
    remote->apply(message("/a", {symbol("write"), symbol(queued)}));
    orn::service_queues();
    EXPECT_FALSE(fs::exists(queued)) << "work queued by a network message wrote a file";
    atom_setsym(&file, gensym(queued.c_str()));
    // The same message by the same queued route, sent by the host. It must succeed, which shows
    // that the ban belongs to where the work came from and not to the queue.
    orn::box_send(orn::box_find(top, "a"), gensym("write"), 1, &file);
    orn::service_queues();
    EXPECT_TRUE(fs::exists(queued)) << "work the host's own messages queue still names files";
    // OSCQuery tells which messages the object takes.
    EXPECT_EQ(remote->answer("/storage", "DESCRIPTION").body,
              R"({"DESCRIPTION":"vexilstorage: store N, recall N [M F], presets, delete N, copy N M, )"
              R"(name N [NAME], clear, diff N M, clientlist, refresh"})");
    fs::remove_all(dir);
}

TEST_F(RemoteTest, TheNamespaceFollowsNewRenamedAndFreedInstances) {
    // The queues run and the namespace is rebuilt inside frames(), so the new box is reported
    // there and not at creation.
    orn::patcher_newbox(top, "vexil b", "b");
    EXPECT_EQ(frames(), (std::vector<std::string>{R"({"COMMAND":"PATH_ADDED","DATA":"/b"})"}));
    // Setting the name attribute marks the namespace stale at once, but the address changes only
    // at the next refresh. The result is one rename frame, not a removal and an addition.
    object_attr_setsym(jbox_get_object(orn::box_find(top, "b")), gensym("name"), gensym("c"));
    EXPECT_TRUE(remote->stale()) << "a rename is noticed";
    EXPECT_EQ(frames(),
              (std::vector<std::string>{R"({"COMMAND":"PATH_RENAMED","DATA":{"NEW":"/c","OLD":"/b"}})"}));
    // Freeing the patcher also frees gain inside it. The namespace still lists /fx/gain until the
    // next refresh, so apply must notice that the instance is gone and count the address as
    // unknown.
    orn::box_free(orn::box_find(top, "fx"));
    EXPECT_TRUE(remote->stale()) << "a free is noticed";
    // A message to an instance freed before the namespace is built again.
    remote->apply(message("/fx/gain", {integer(1)}));
    EXPECT_EQ(remote->counters().unknown, 1u);
    EXPECT_EQ(frames(), (std::vector<std::string>{R"({"COMMAND":"PATH_REMOVED","DATA":"/fx/gain"})"}));
    EXPECT_EQ(remote->addresses(), (std::vector<std::string>{"/a", "/c", "/storage"}));
    // Nothing changed since the last refresh, so no frame is made.
    EXPECT_TRUE(frames().empty());
}

TEST_F(RemoteTest, NamesThatNoAddressCanHoldAreLeftOut) {
    // A space and a star have special meaning or no place in an OSC address. The address comes
    // from the instance's own name: the scripting names "blank" and "star" would be usable, yet do
    // not appear either.
    orn::patcher_newbox(top, "vexil \"x y\"", "blank");
    orn::patcher_newbox(top, "vexil a*", "star");
    frames();
    EXPECT_EQ(remote->addresses(), (std::vector<std::string>{"/a", "/fx/gain", "/storage"}));
}

TEST_F(RemoteTest, QueriesAnswerWithTheirStatus) {
    remote->apply(message("/a", {real(0.5)}));
    using nlohmann::json;
    // 200 carries a body; 204 means the node exists but has nothing for that attribute; 400 is a
    // malformed path or query, such as a lower-case attribute, two attributes or a missing leading
    // slash; 404 is an unknown path. "/f" gives 404 although "/fx" exists, since path parts match
    // whole, while the trailing slash of "/a/" is dropped. ACCESS is 3 for read and write, 2 for
    // write only, which is why /storage has no VALUE.
    const struct {
        const char *path, *query;
        int status;
        const char *body;
    } cases[] = {
        {"/a", "VALUE", 200, R"({"VALUE":[0.5]})"},
        {"/a", "TYPE", 200, R"({"TYPE":"f"})"},
        {"/a", "ACCESS", 200, R"({"ACCESS":3})"},
        {"/a", "DESCRIPTION", 200, R"({"DESCRIPTION":"vexil a"})"},
        {"/a/", "FULL_PATH", 200, R"({"FULL_PATH":"/a"})"},
        {"/a", "RANGE", 204, ""},
        {"/a", "CONTENTS", 204, ""},
        {"/a", "value", 400, ""},
        {"/a", "VALUE&TYPE", 400, ""},
        {"/b", "", 404, ""},
        {"/f", "", 404, ""},
        {"a", "", 400, ""},
        {"/storage", "VALUE", 204, ""},
        {"/storage", "ACCESS", 200, R"({"ACCESS":2})"},
        {"/fx", "", 200,
         R"({"CONTENTS":{"gain":{"ACCESS":3,"DESCRIPTION":"vexil gain @bindto level",)"
         R"("FULL_PATH":"/fx/gain","TYPE":"i","VALUE":[0]}},"FULL_PATH":"/fx"})"},
    };
    for (const auto &c : cases) {
        Remote::Reply r = remote->answer(c.path, c.query);
        EXPECT_EQ(r.status, c.status) << c.path << "?" << c.query;
        EXPECT_EQ(r.body, c.body) << c.path << "?" << c.query;
    }
    // The full tree is parsed and probed at a few points, so this check does not depend on the
    // rest of its text.
    json root = json::parse(remote->answer("/", "").body);
    EXPECT_EQ(root["FULL_PATH"], "/");
    EXPECT_EQ(root["CONTENTS"]["fx"]["CONTENTS"]["gain"]["FULL_PATH"], "/fx/gain");
    remote->set_host_info({"orn test", "127.0.0.1", 9000});
    json info = json::parse(remote->answer("/", "HOST_INFO").body);
    EXPECT_EQ(info["OSC_PORT"], 9000);
    EXPECT_EQ(info["OSC_TRANSPORT"], "UDP");
    EXPECT_EQ(info["EXTENSIONS"]["LISTEN"], true);
}

TEST_F(RemoteTest, SymbolsThatAreNoUtf8StillGiveJson) {
    // The bytes ff and fe occur in no UTF-8 text, and the JSON library throws by default when it
    // writes such a string. The answer must still be 200 with a body that parses.
    remote->apply(message("/a", {symbol("\xff\xfe")}));
    Remote::Reply r = remote->answer("/a", "VALUE");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(nlohmann::json::accept(r.body));
}

} // namespace

namespace {

TEST_F(RemoteTest, AServedNamespaceLeavesNoHostMemory) {
    // The fixture's own Remote goes first, so its memory is not part of the baseline.
    remote.reset(); // the watchers' class stays registered
    int64_t before = orn::memory_counters().bytes_live;
    {
        // Goes through refresh, apply, collect and answer once; the closing brace destroys the
        // Remote before the bytes are counted again.
        Remote r(top);
        r.refresh(nullptr);
        r.apply(message("/a", {integer(3)}));
        std::vector<OscMessage> out;
        r.collect_changes(&out);
        (void)r.answer("/", "");
    }
    EXPECT_EQ(orn::memory_counters().bytes_live, before);
}

} // namespace

namespace {

TEST_F(RemoteTest, AnInstanceBoundToAClippedAttributeHasItsRange) {
    void *t = orn::patcher_newbox(top, "test.attrs", "t");
    void *object = jbox_get_object(t);
    attr_addfilter_clip(object_attr_get(object, gensym("level")), 0, 1, 1, 1);
    // The last two arguments switch the lower and upper limit on. Here only the lower one is on,
    // so the maximum of 0 is ignored and RANGE shows just MIN -5.
    attr_addfilter_clip(object_attr_get(object, gensym("count")), -5, 0, 1, 0);
    orn::patcher_newbox(top, "vexil lv t@level", "lv");
    orn::patcher_newbox(top, "vexil ct t@count", "ct");
    // An attribute with no clip, to show that a binding alone gives no RANGE.
    orn::patcher_newbox(top, "vexil tg t@tag", "tg");
    // Called for its refresh: the three new instances have no address before it.
    frames();
    const struct {
        const char *path, *query;
        int status;
        const char *body;
    } cases[] = {
        {"/lv", "RANGE", 200, R"({"RANGE":[{"MAX":1.0,"MIN":0.0}]})"},
        {"/lv", "CLIPMODE", 200, R"({"CLIPMODE":"both"})"},
        {"/ct", "RANGE", 200, R"({"RANGE":[{"MIN":-5.0}]})"},
        {"/ct", "CLIPMODE", 200, R"({"CLIPMODE":"low"})"},
        {"/tg", "RANGE", 204, ""},
        {"/a", "RANGE", 204, ""},
    };
    for (const auto &c : cases) {
        Remote::Reply r = remote->answer(c.path, c.query);
        EXPECT_EQ(r.status, c.status) << c.path << "?" << c.query;
        EXPECT_EQ(r.body, c.body) << c.path << "?" << c.query;
    }
    // The clip holds for what arrives over OSC too.
    remote->apply(message("/lv", {real(7.5)}));
    // 7.5 lies above the upper limit of 1, so the value read back is 1.0.
    EXPECT_EQ(remote->answer("/lv", "VALUE").body, R"({"VALUE":[1.0]})");
}

} // namespace
