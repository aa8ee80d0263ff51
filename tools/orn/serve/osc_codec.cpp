/*
 * Turns OSC packets into messages and back with liblo. A single message is deserialised directly;
 * a bundle goes through a private liblo server, which unpacks it and calls gather for each message
 * inside. Both ways end in read_message, which applies the limits and maps the OSC types to three
 * kinds of argument. A decoder makes its server at the first bundle and keeps it until it is
 * destroyed.
 */
#include "osc_codec.hpp"

#include <lo/lo.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace orn::serve {

namespace {

// A liblo message for the duration of a scope.
struct LoMessage {
    lo_message m;
    explicit LoMessage(lo_message msg) : m(msg) {}
    ~LoMessage() {
        if (m) lo_message_free(m);
    }
    // Not copyable, as two owners would free the same message twice.
    LoMessage(const LoMessage &) = delete;
    LoMessage &operator=(const LoMessage &) = delete;
};

// The caller owns the result and must free it; null when liblo cannot make a message.
lo_message build(const OscMessage &msg) {
    lo_message m = lo_message_new();
    if (!m) return nullptr;
    for (const OscArg &a : msg.args) {
        switch (a.kind) {
        case OscArg::Kind::Int:
            // Uses the 32-bit type where the value fits and the 64-bit one beyond: 2147483647 goes
            // out as int32, 2147483648 as int64.
            if (a.i >= std::numeric_limits<int32_t>::min() && a.i <= std::numeric_limits<int32_t>::max())
                lo_message_add_int32(m, static_cast<int32_t>(a.i));
            else
                lo_message_add_int64(m, a.i);
            break;
        case OscArg::Kind::Float:
            // Floats go out in single precision, so a double read by read_message may lose digits
            // when sent again.
            lo_message_add_float(m, static_cast<float>(a.f));
            break;
        case OscArg::Kind::Symbol:
            lo_message_add_string(m, a.s.c_str());
            break;
        }
    }
    return m;
}

// The address and arguments of a message that liblo has read.
Decoded read_message(const char *path, size_t room, lo_message msg, OscMessage *out) {
    out->address.clear();
    out->args.clear();
    if (!path || path[0] != '/') return Decoded::Malformed;
    size_t path_bytes = strnlen(path, room);
    if (path_bytes > kMaxAddressBytes) return Decoded::TooLong;
    out->address.assign(path, path_bytes);
    int argc = lo_message_get_argc(msg);
    if (argc < 0) return Decoded::Malformed;
    if (static_cast<size_t>(argc) > kMaxArguments) return Decoded::TooLong;
    const char *types = lo_message_get_types(msg);
    lo_arg **argv = lo_message_get_argv(msg);
    // A message without arguments is valid, so missing type and argument arrays count as a fault
    // only when argc is above zero.
    if (argc > 0 && (!types || !argv)) return Decoded::Malformed;
    out->args.reserve(static_cast<size_t>(argc));
    for (int k = 0; k < argc; ++k) {
        OscArg a;
        // The arguments lie where the packet puts them, 4-byte aligned: read by copying.
        const void *v = argv[k];
        int32_t i32;
        int64_t i64;
        float f32;
        double f64;
        switch (types[k]) {
        case LO_INT32:
            std::memcpy(&i32, v, sizeof i32);
            // The integer cases leave kind at its default and set just the value; characters and
            // truth values become integers as well.
            a.i = i32;
            break;
        case LO_INT64:
            std::memcpy(&i64, v, sizeof i64);
            a.i = i64;
            break;
        case LO_CHAR:
            std::memcpy(&i32, v, sizeof i32);
            // Keeps the low byte, so the result is between 0 and 255 and never negative.
            a.i = static_cast<unsigned char>(i32);
            break;
        case LO_TRUE:
            a.i = 1;
            break;
        case LO_FALSE:
            a.i = 0;
            break;
        case LO_FLOAT:
            std::memcpy(&f32, v, sizeof f32);
            a.kind = OscArg::Kind::Float;
            a.f = f32;
            break;
        case LO_DOUBLE:
            std::memcpy(&f64, v, sizeof f64);
            a.kind = OscArg::Kind::Float;
            a.f = f64;
            break;
        case LO_STRING:
        case LO_SYMBOL:
            a.kind = OscArg::Kind::Symbol;
            a.s = static_cast<const char *>(v);
            break;
        case LO_NIL:
        case LO_INFINITUM:
            // Nil and infinitum are dropped without a placeholder, so the arguments after them
            // move up: types "iNi" give two arguments.
            continue;
        default:
            // One argument of another type, such as a blob, makes the whole message unsupported.
            return Decoded::Unsupported;
        }
        out->args.push_back(std::move(a));
    }
    return Decoded::Message;
}

// The eight bytes compared include the zero that ends the word in a bundle's header.
bool is_bundle(const void *data, size_t size) { return size >= 8 && std::memcmp(data, "#bundle", 8) == 0; }

} // namespace

Decoded decode_packet(const void *data, size_t size, OscMessage *out) {
    out->address.clear();
    out->args.clear();
    if (size > kMaxPacketBytes) return Decoded::TooLong;
    if (is_bundle(data, size)) return Decoded::Unsupported;
    // liblo reads in place and may write the bytes it swaps: a copy of its own.
    std::string bytes(static_cast<const char *>(data), size);
    int result = 0;
    // bytes and msg must both live until read_message returns, since it reads the path from one
    // and the arguments through the other.
    LoMessage msg(lo_message_deserialise(bytes.data(), bytes.size(), &result));
    if (!msg.m || result != 0) return Decoded::Malformed;
    return read_message(lo_get_path(bytes.data(), static_cast<ssize_t>(bytes.size())), bytes.size(), msg.m,
                        out);
}

namespace {

// What the dispatching server's one method gathers from a bundle.
struct Gathered {
    std::vector<OscMessage> *out;
    Decoded first_fault = Decoded::Message;
};

int gather(const char *path, const char *, lo_arg **, int, lo_message msg, void *data) {
    auto *g = static_cast<Gathered *>(data);
    if (g->first_fault != Decoded::Message) return 0;
    OscMessage m;
    // The packet's size is not known here, so the bound is the largest size decode lets through.
    Decoded d = read_message(path, kMaxPacketBytes, msg, &m);
    if (d == Decoded::Message)
        g->out->push_back(std::move(m));
    else
        g->first_fault = d;
    return 0;
}

// liblo would print what it cannot read: it is counted instead.
void quiet(int, const char *, const char *) {}

// A liblo server that only dispatches bundles handed to it: its socket is
// a local one whose name is taken away at once, so that nothing reaches it.
lo_server dispatcher() {
    std::error_code ec;
    std::string dir = (std::filesystem::temp_directory_path(ec) / "orn-osc-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in dir, so the socket path can be built only
    // after it.
    if (ec || !mkdtemp(dir.data())) return nullptr;
    std::string socket = dir + "/s";
    lo_server s = lo_server_new_with_proto(socket.c_str(), LO_UNIX, quiet);
    // The socket's name goes first, because rmdir removes only an empty directory. Both run even
    // when the server could not be made, so nothing is left behind.
    unlink(socket.c_str());
    rmdir(dir.c_str());
    if (!s) return nullptr;
    // Every message at once, whatever its time tag.
    lo_server_enable_queue(s, 0, 1);
    return s;
}

} // namespace

OscDecoder::~OscDecoder() {
    if (dispatcher_) lo_server_free(static_cast<lo_server>(dispatcher_));
}

// All or nothing: out holds messages only when the result is Message. One faulty message in a
// bundle discards the good ones too. A bundle from which nothing was gathered gives Message with
// out empty.
Decoded OscDecoder::decode(const void *data, size_t size, std::vector<OscMessage> *out) {
    out->clear();
    if (size > kMaxPacketBytes) return Decoded::TooLong;
    if (!is_bundle(data, size)) {
        out->emplace_back();
        Decoded d = decode_packet(data, size, &out->back());
        if (d != Decoded::Message) out->clear();
        return d;
    }
    // When making the server fails, the pointer stays null and the next bundle tries again.
    if (!dispatcher_) dispatcher_ = dispatcher();
    if (!dispatcher_) return Decoded::Unsupported;
    auto server = static_cast<lo_server>(dispatcher_);
    Gathered g{out};
    // Null path and null types match any message. The method points at the local g, so it has to
    // be removed before this call returns; the server lives on and would otherwise keep a dangling
    // pointer.
    lo_method method = lo_server_add_method(server, nullptr, nullptr, gather, &g);
    std::string bytes(static_cast<const char *>(data), size);
    int used = lo_server_dispatch_data(server, bytes.data(), bytes.size());
    lo_server_del_lo_method(server, method);
    Decoded d = used < 0 ? Decoded::Malformed : g.first_fault;
    if (d != Decoded::Message) out->clear();
    return d;
}

std::vector<uint8_t> encode_packet(const OscMessage &m) {
    LoMessage msg(build(m));
    if (!msg.m) return {};
    size_t size = lo_message_length(msg.m, m.address.c_str());
    std::vector<uint8_t> out(size);
    // An empty result means failure. The buffer is sized by lo_message_length beforehand, and the
    // serialiser sets size to what it wrote.
    if (size == 0 || !lo_message_serialise(msg.m, m.address.c_str(), out.data(), &size)) return {};
    out.resize(size);
    return out;
}

} // namespace orn::serve
