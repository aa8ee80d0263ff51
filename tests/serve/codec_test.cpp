// The OSC codec (liblo underneath), the path decoding of OSCQuery requests,
// and the address helpers of `orn serve`.
#include "osc_codec.hpp"
#include "osc_net.hpp"
#include "serve.hpp"
#include "web.hpp"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <string>
#include <vector>

namespace {

using orn::serve::Decoded;
using orn::serve::OscArg;
using orn::serve::OscMessage;

// A packet liblo itself makes: the types and their values as liblo's own sender takes them.
std::vector<uint8_t> liblo_packet(const char *path, lo_message m) {
    // Given no buffer, liblo allocates one with malloc, hence the free below. The message is freed
    // here as well, so a caller hands it over and must not use it again.
    size_t size = 0;
    void *data = lo_message_serialise(m, path, nullptr, &size);
    std::vector<uint8_t> out(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    free(data);
    lo_message_free(m);
    return out;
}

// Puts a message into one line so that a single comparison covers the address and the kinds,
// values and order of the arguments. std::to_string prints six decimals, so 0.5 appears as
// 0.500000.
std::string shown(const OscMessage &m) {
    std::string s = m.address;
    for (const OscArg &a : m.args) {
        switch (a.kind) {
        case OscArg::Kind::Int:
            s += " i:" + std::to_string(a.i);
            break;
        case OscArg::Kind::Float:
            s += " f:" + std::to_string(a.f);
            break;
        case OscArg::Kind::Symbol:
            s += " s:" + a.s;
            break;
        }
    }
    return s;
}

TEST(OscCodec, EveryTypeTagBecomesAnAtomOrNone) {
    struct Case {
        const char *name;
        // Owned by the case until liblo_packet serialises and frees it, so each case can be used
        // once.
        lo_message m;
        std::string want;
    };
    auto msg = [] { return lo_message_new(); };
    std::vector<Case> cases;
    {
        lo_message m = msg();
        lo_message_add_int32(m, -7);
        cases.push_back({"int32", m, "/a i:-7"});
    }
    {
        lo_message m = msg();
        // Too large for 32 bits, so a decoder that narrowed the value would be noticed.
        lo_message_add_int64(m, 5000000000LL);
        cases.push_back({"int64", m, "/a i:5000000000"});
    }
    {
        lo_message m = msg();
        // Both values are exact in binary, so neither the 32-bit nor the 64-bit form changes the
        // printed text.
        lo_message_add_float(m, 0.5f);
        lo_message_add_double(m, 0.25);
        cases.push_back({"floats", m, "/a f:0.500000 f:0.250000"});
    }
    {
        lo_message m = msg();
        lo_message_add_string(m, "hello");
        lo_message_add_symbol(m, "word");
        cases.push_back({"strings", m, "/a s:hello s:word"});
    }
    {
        lo_message m = msg();
        // Types without a kind of their own become integers: true is 1, false is 0 and a character
        // is its code, 65 for A.
        lo_message_add_true(m);
        lo_message_add_false(m);
        lo_message_add_char(m, 'A');
        cases.push_back({"true false char", m, "/a i:1 i:0 i:65"});
    }
    {
        lo_message m = msg();
        lo_message_add_nil(m);
        lo_message_add_infinitum(m);
        cases.push_back({"nil and impulse add nothing", m, "/a"});
    }
    cases.push_back({"no arguments", msg(), "/a"});
    for (Case &c : cases) {
        // The packet comes from liblo and not from encode_packet, so a mistake shared by the
        // project's encoder and decoder cannot hide here.
        std::vector<uint8_t> p = liblo_packet("/a", c.m);
        OscMessage out;
        EXPECT_EQ(orn::serve::decode_packet(p.data(), p.size(), &out), Decoded::Message) << c.name;
        EXPECT_EQ(shown(out), c.want) << c.name;
    }
}

TEST(OscCodec, WhatIsNoMessageIsToldApart) {
    std::vector<uint8_t> blob_packet;
    {
        lo_message m = lo_message_new();
        uint8_t bytes[3] = {1, 2, 3};
        lo_blob b = lo_blob_new(3, bytes);
        lo_message_add_blob(m, b);
        blob_packet = liblo_packet("/a", m);
        lo_blob_free(b);
    }
    std::vector<uint8_t> many;
    {
        lo_message m = lo_message_new();
        // The <= adds one argument more than the limit allows.
        for (size_t k = 0; k <= orn::serve::kMaxArguments; ++k)
            lo_message_add_int32(m, 1);
        many = liblo_packet("/a", m);
    }
    std::vector<uint8_t> long_address;
    {
        // The slash comes on top of the permitted length, so the address is one byte too long.
        std::string path = "/" + std::string(orn::serve::kMaxAddressBytes, 'x');
        long_address = liblo_packet(path.c_str(), lo_message_new());
    }
    // The lengths are given because the texts contain NULs, which would otherwise end them. This
    // is a complete bundle without elements, the 8-byte name and an 8-byte time tag, and
    // decode_packet still answers Unsupported: bundles are left to OscDecoder.
    std::string bundle = std::string("#bundle\0", 8) + std::string(8, '\0');
    // The type tag announces an int32, but the packet ends right after the tag, where its four
    // bytes should follow.
    std::string truncated = std::string("/a\0\0,i\0\0", 8);
    std::string garbage = "garbage";
    // Padded correctly and with an empty list of types, so the missing slash is the one thing
    // wrong with it.
    std::string no_slash = std::string("a\0\0\0,\0\0\0", 8);
    struct Case {
        const char *name;
        const void *data;
        size_t size;
        Decoded want;
    };
    const Case cases[] = {
        {"a blob", blob_packet.data(), blob_packet.size(), Decoded::Unsupported},
        {"a bundle", bundle.data(), bundle.size(), Decoded::Unsupported},
        {"too many arguments", many.data(), many.size(), Decoded::TooLong},
        {"too long an address", long_address.data(), long_address.size(), Decoded::TooLong},
        {"an argument missing", truncated.data(), truncated.size(), Decoded::Malformed},
        {"no OSC at all", garbage.data(), garbage.size(), Decoded::Malformed},
        {"an address without a slash", no_slash.data(), no_slash.size(), Decoded::Malformed},
        {"empty", "", 0, Decoded::Malformed},
    };
    for (const Case &c : cases) {
        OscMessage out;
        EXPECT_EQ(orn::serve::decode_packet(c.data, c.size, &out), c.want) << c.name;
    }
    // The content is not OSC either, yet the answer is TooLong and not Malformed: the size is
    // judged before the bytes are.
    std::vector<uint8_t> big(orn::serve::kMaxPacketBytes + 1, 0);
    OscMessage out;
    EXPECT_EQ(orn::serve::decode_packet(big.data(), big.size(), &out), Decoded::TooLong);
}

// A bundle liblo itself makes, of messages and bundles.
std::vector<uint8_t> liblo_bundle(lo_bundle b) {
    // Takes the bundle over, together with the messages and bundles inside it, since the recursive
    // free releases them all.
    size_t size = 0;
    void *data = lo_bundle_serialise(b, nullptr, &size);
    std::vector<uint8_t> out(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    free(data);
    lo_bundle_free_recursive(b);
    return out;
}

// The caller must pass the result on to liblo_packet or into a bundle, which then sees to freeing
// it.
lo_message ints(std::initializer_list<int> values) {
    lo_message m = lo_message_new();
    for (int v : values)
        lo_message_add_int32(m, v);
    return m;
}

TEST(OscDecoder, ABundleGivesItsMessagesInTheirOrderWhateverItsTimeTag) {
    lo_timetag later;
    lo_timetag_now(&later);
    // An hour ahead, so a decoder that held messages back until their time would give none of them
    // here.
    later.sec += 3600;
    lo_bundle outer = lo_bundle_new(later);
    lo_bundle_add_message(outer, "/a", ints({1}));
    lo_bundle inner = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message f = lo_message_new();
    lo_message_add_float(f, 2.5f);
    lo_bundle_add_message(inner, "/osc/pi*", f);
    // Nested between two messages of the outer bundle, so the inner one must come out in second
    // place and not at the end.
    lo_bundle_add_bundle(outer, inner);
    lo_message s = lo_message_new();
    lo_message_add_string(s, "x");
    lo_bundle_add_message(outer, "/b", s);
    std::vector<uint8_t> bundle = liblo_bundle(outer);
    std::vector<uint8_t> message = liblo_packet("/m", ints({7, 8}));

    orn::serve::OscDecoder decoder;
    std::vector<OscMessage> out;
    ASSERT_EQ(decoder.decode(bundle.data(), bundle.size(), &out), Decoded::Message);
    std::vector<std::string> got;
    for (const OscMessage &m : out)
        got.push_back(shown(m));
    EXPECT_EQ(got, (std::vector<std::string>{"/a i:1", "/osc/pi* f:2.500000", "/b s:x"}));
    // The vector still holds the three messages of the bundle. A size of one afterwards shows that
    // decode replaces its content and does not append.
    ASSERT_EQ(decoder.decode(message.data(), message.size(), &out), Decoded::Message);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(shown(out[0]), "/m i:7 i:8");
    // The same decoder reads the next bundle as the first.
    ASSERT_EQ(decoder.decode(bundle.data(), bundle.size(), &out), Decoded::Message);
    EXPECT_EQ(out.size(), 3u);
}

TEST(OscDecoder, ABundleWithAnElementThatIsNoMessageToApplyGivesNone) {
    // Puts the element under test between two good messages. The first of these has been read by
    // the time the fault is met, and must still not be given out.
    auto bundle_of = [](lo_message first, const char *path = "/a") {
        lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
        lo_bundle_add_message(b, "/ok", ints({1}));
        lo_bundle_add_message(b, path, first);
        lo_bundle_add_message(b, "/ok", ints({2}));
        return liblo_bundle(b);
    };
    lo_message blob = lo_message_new();
    uint8_t bytes[3] = {1, 2, 3};
    lo_blob b = lo_blob_new(3, bytes);
    lo_message_add_blob(blob, b);
    // The blob can go before the message is serialised, because lo_message_add_blob copies it.
    lo_blob_free(b);
    lo_message many = lo_message_new();
    for (size_t k = 0; k <= orn::serve::kMaxArguments; ++k)
        lo_message_add_int32(many, 1);
    std::vector<uint8_t> cut = bundle_of(ints({3}));
    cut[cut.size() - 9] = 0x7f; // an element's size past the end of the bundle
    // A bundle without elements is no fault: the answer is Message with an empty list, so a caller
    // cannot take Message to mean that there is something to apply.
    std::vector<uint8_t> empty = liblo_bundle(lo_bundle_new(LO_TT_IMMEDIATE));
    std::string long_path = "/" + std::string(orn::serve::kMaxAddressBytes, 'x');
    const struct {
        const char *name;
        std::vector<uint8_t> data;
        Decoded want;
    } cases[] = {
        {"a blob", bundle_of(blob), Decoded::Unsupported},
        {"too many arguments", bundle_of(many), Decoded::TooLong},
        {"too long an address", bundle_of(ints({3}), long_path.c_str()), Decoded::TooLong},
        {"an element cut short", cut, Decoded::Malformed},
        {"no element", empty, Decoded::Message},
        {"over the datagram limit", std::vector<uint8_t>(orn::serve::kMaxPacketBytes + 1), Decoded::TooLong},
    };
    // Shared by all cases, so a refused bundle must not disturb the decoding of the next.
    orn::serve::OscDecoder decoder;
    for (const auto &c : cases) {
        // Starts with one message in it, so the emptiness checked below shows that decode clears
        // the list even when it refuses the packet.
        std::vector<OscMessage> out(1);
        EXPECT_EQ(decoder.decode(c.data.data(), c.data.size(), &out), c.want) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(OscCodec, EncodedMessagesDecodeAsTheyWere) {
    OscMessage m;
    m.address = "/osc/pitch";
    // The integers sit at the edges of 32 bits: 2147483647 and -2147483648 still fit an int32,
    // while 2147483648 needs an int64.
    m.args.push_back({OscArg::Kind::Int, 2147483647, 0, ""});
    m.args.push_back({OscArg::Kind::Int, 2147483648LL, 0, ""}); // past 32 bits: int64
    m.args.push_back({OscArg::Kind::Int, -2147483648LL, 0, ""});
    m.args.push_back({OscArg::Kind::Float, 0, 0.5, ""});
    m.args.push_back({OscArg::Kind::Symbol, 0, 0, "a b"});
    std::vector<uint8_t> p = orn::serve::encode_packet(m);
    ASSERT_FALSE(p.empty());
    OscMessage back;
    ASSERT_EQ(orn::serve::decode_packet(p.data(), p.size(), &back), Decoded::Message);
    EXPECT_EQ(shown(back), shown(m));
    // liblo reads the packet as a second opinion. Decoding alone could not show the width chosen,
    // as both integer types become the same kind: the types must be i, h, i, f, s.
    lo_message lm = lo_message_deserialise(p.data(), p.size(), nullptr);
    ASSERT_NE(lm, nullptr);
    EXPECT_STREQ(lo_message_get_types(lm), "ihifs");
    lo_message_free(lm);
}

TEST(OscQueryPaths, PercentEscapesDecodeOrRefuse) {
    // An escape needs two hex digits, so %6F gives o while %2, % and %zz are refused. %00 is well
    // formed but would put a NUL into the path, and is refused as well.
    const struct {
        const char *in;
        bool ok;
        const char *out;
    } cases[] = {
        {"/osc/pitch", true, "/osc/pitch"},
        {"/%6Fsc", true, "/osc"},
        {"/a%20b", true, "/a b"},
        {"/a%2", false, ""},
        {"/a%", false, ""},
        {"/a%zz", false, ""},
        {"/a%00b", false, ""},
        {"", true, ""},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(orn::serve::WebServer::decode_path(c.in, &out), c.ok) << c.in;
        // On a refusal the content of out is not checked, so callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST(ServeAddresses, HostPortAndLoopback) {
    // The brackets around an IPv6 address separate its own colons from the one before the port,
    // and are not part of the host returned. Ports run from 1 to 65535, and the host may not be
    // empty.
    const struct {
        const char *in;
        bool ok;
        const char *host;
        int port;
    } cases[] = {
        {"127.0.0.1:9000", true, "127.0.0.1", 9000},
        {"localhost:1", true, "localhost", 1},
        {"[::1]:9000", true, "::1", 9000},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host", false, "", 0},
        {":9000", false, "", 0},
        {"host:", false, "", 0},
        {"host:9x", false, "", 0},
    };
    for (const auto &c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(orn::serve::split_host_port(c.in, &host, &port), c.ok) << c.in;
        // After a refusal host and port are not compared, so nothing is promised about them.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.in;
        EXPECT_EQ(port, c.port) << c.in;
    }
    EXPECT_TRUE(orn::serve::is_loopback("127.0.0.1"));
    // The whole 127 block counts as loopback, not just 127.0.0.1.
    EXPECT_TRUE(orn::serve::is_loopback("127.1.2.3"));
    EXPECT_TRUE(orn::serve::is_loopback("::1"));
    EXPECT_FALSE(orn::serve::is_loopback("0.0.0.0"));
    EXPECT_FALSE(orn::serve::is_loopback("192.168.1.2"));
    // Names are not resolved: only a numeric address can count as loopback, so a caller that
    // accepts localhost has to deal with it separately.
    EXPECT_FALSE(orn::serve::is_loopback("localhost"));
}

} // namespace
