// `orn serve` on the host's side: OSC dispatch (datagrams, bundles among
// them, decoded by liblo as the server decodes what it receives, and decoded
// messages of every kind, applied to the fuzz patch at its addresses, with
// patterns, messages to a storage object that name files, refreshes of the
// namespace and the changes collected) and OSCQuery requests (paths, raw and
// percent-escaped, with every query) answered from the namespace. No network
// is opened, and no file may be written or read.
#include "decoders.h"
#include "fuzz_input.h"
#include "fuzz_patch.h"
#include "host_session.h"

#include "osc_codec.hpp"
#include "remote.hpp"
#include "web.hpp"

#include <lo/lo.h>
#include <nlohmann/json.hpp>
#include <orn/runtime.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexil_fuzz {
namespace {

using orn::serve::OscArg;
using orn::serve::OscMessage;
using orn::serve::Remote;

constexpr size_t max_actions = 48;

// An address: one of the namespace's, a pattern, a part of one, or raw text.
std::string fuzz_address(FuzzInput &in, const Remote &remote) {
    static const char *const patterns[] = {"/*", "/sub/*", "/?",      "/{a,n}", "/[a-c]",  "/sub/[!a]*",
                                           "//", "/",      "/sub/",   "/sub",   "/a/b",    "/**",
                                           "/[", "/{",     "/a/../a", "/%61",   "/a?VALUE"};
    std::vector<std::string> known = remote.addresses();
    switch (in.byte() % 6) {
    case 0:
        return in.pick(patterns);
    case 1:
        return "/" + in.text(24);
    case 2:
        return in.text(24);
    default:
        return known.empty() ? "/a" : known[in.below(known.size())];
    }
}

OscArg fuzz_arg(FuzzInput &in) {
    OscArg a;
    switch (in.byte() % 6) {
    case 0:
        a.kind = OscArg::Kind::Int;
        a.i = static_cast<int64_t>(in.u64());
        break;
    case 1:
        a.kind = OscArg::Kind::Float;
        {
            uint64_t bits = in.u64();
            std::memcpy(&a.f, &bits, sizeof bits);
        }
        break;
    case 2:
        a.kind = OscArg::Kind::Symbol;
        a.s = interesting_symbol(in)->s_name;
        break;
    case 3:
        a.kind = OscArg::Kind::Symbol;
        a.s = in.text(32);
        a.s = a.s.substr(0, a.s.find('\0')); // an OSC string holds no NUL
        break;
    default:
        a.kind = OscArg::Kind::Int;
        a.i = in.byte();
        break;
    }
    return a;
}

// A message that a packet can hold: an address without NUL, a few arguments.
OscMessage fuzz_packet_message(FuzzInput &in, const Remote &remote) {
    OscMessage m;
    m.address = fuzz_address(in, remote);
    m.address = m.address.substr(0, m.address.find('\0'));
    for (size_t n = in.below(5); n > 0; --n)
        m.args.push_back(fuzz_arg(in));
    return m;
}

// A packet maybe cut short, then maybe with a byte flipped.
void damage(FuzzInput &in, std::vector<uint8_t> *p) {
    if (!p->empty() && in.byte() % 4 == 0) p->resize(in.below(p->size()));
    if (!p->empty() && in.byte() % 4 == 0) (*p)[in.below(p->size())] ^= in.byte();
}

// A datagram: raw bytes, or a message liblo encodes, then maybe cut or flipped.
std::vector<uint8_t> fuzz_datagram(FuzzInput &in, const Remote &remote) {
    std::vector<uint8_t> p;
    if (in.byte() % 3 == 0) {
        std::string raw = in.text(255);
        p.assign(raw.begin(), raw.end());
        return p;
    }
    p = orn::serve::encode_packet(fuzz_packet_message(in, remote));
    damage(in, &p);
    return p;
}

// Files that a network message must not reach. The paths the target names
// for a storage object's `write` and `read` lie in a folder of the process's
// own, made at its first input with a presets file and a folder in it, so
// that a file made or changed there shows a fault and harms nothing; every
// other text an applied message holds (a symbol may name a file relative to
// the working folder, or anywhere) is stamped before the message. Both must
// be as they were once the datagram or message is applied: what it causes
// at once reaches no file (work it leaves in the queue is not checked).
class FileGuard {
  public:
    static FileGuard &process() {
        static FileGuard guard;
        return guard;
    }
    bool usable() const { return !folder_.empty(); }

    // A path under the folder, absolute or relative to the working folder:
    // a file that is there or not, in a folder that is there or not, the
    // folder itself, or a name from the input.
    std::string path(FuzzInput &in) const {
        static const char *const names[] = {
            "new.json", "kept.json",       "sub/new.json", "missing/new.json", "kept.json/x", "sub",
            "",         "sub/../new.json", "new.json/../", "./new.json",       "sub/"};
        std::string base = in.byte() % 4 == 0 ? relative_ : folder_;
        if (in.byte() % 4 != 0) return base + "/" + in.pick(names);
        std::string name = in.text(16);
        for (char &c : name)
            if (c == '/' || c == '\0') c = '_';
        return base + "/" + name;
    }

    // Before an input: the folder as it is, no text stamped yet.
    void begin() {
        stamps_.clear();
        before_ = listing();
    }
    // Stamps every symbol of the message, as a file path, when first seen.
    void note(const OscMessage &m) {
        for (const OscArg &a : m.args)
            if (a.kind == OscArg::Kind::Symbol && !a.s.empty() && stamps_.size() < 4096 &&
                !stamps_.count(a.s))
                stamps_.emplace(a.s, stamp(a.s));
    }
    // What changed since begin(): "" when nothing did.
    std::string changes() const {
        Listing now = listing();
        for (const auto &[path, was] : now)
            if (!before_.count(path) || before_.at(path) != was)
                return "a file was made or changed at " + path;
        for (const auto &[path, was] : stamps_)
            if (stamp(path) != was) return "a file was made or changed at " + path;
        return "";
    }

  private:
    struct Stamp {
        bool exists = false;
        uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool operator==(const Stamp &) const = default;
    };
    using Listing = std::map<std::string, Stamp>;

    FileGuard() {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string dir = (fs::temp_directory_path(ec) / "vexil-fuzz-osc-XXXXXX").string();
        if (ec || !mkdtemp(dir.data())) return;
        fs::create_directory(dir + "/sub", ec);
        std::ofstream(dir + "/kept.json")
            << R"({"format": "orn-presets", "version": 1, "presets": []})" << '\n';
        folder_ = dir;
        relative_ = fs::relative(dir, fs::current_path(ec), ec).string();
        if (relative_.empty()) relative_ = dir;
    }
    ~FileGuard() {
        std::error_code ec;
        if (usable()) std::filesystem::remove_all(folder_, ec);
    }

    // A path's stamp; a folder's is none (its time follows what others put in it).
    static Stamp stamp(const std::string &path) {
        std::error_code ec;
        std::filesystem::file_status st = std::filesystem::status(path, ec);
        Stamp s;
        if (ec || !std::filesystem::exists(st) || std::filesystem::is_directory(st)) return s;
        s.exists = true;
        s.size = std::filesystem::file_size(path, ec);
        s.time = std::filesystem::last_write_time(path, ec);
        return s;
    }
    Listing listing() const {
        Listing l;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            l[it->path().string()] = stamp(it->path().string());
        return l;
    }

    std::string folder_, relative_;
    Listing before_;
    std::map<std::string, Stamp> stamps_;
};

// A message to a storage object, with each selector of its class (the
// messages it takes over OSC, those it refuses, the ones only code sends and
// its attribute), `write` and `read` with a path of the guarded folder: to its
// own address, or to the instance w whose outlet goes to it.
OscMessage storage_message(FuzzInput &in) {
    static const char *const addresses[] = {"/store", "/store", "/w", "/w", "/st*", "/{store,w}", "/*"};
    static const char *const selectors[] = {
        "write",      "read",    "write",  "read",      "store",  "recall",
        "presets",    "delete",  "copy",   "name",      "clear",  "diff",
        "clientlist", "refresh", "accept", "vexil_new", "notify", "appendtodictionary",
        "getaccept"};
    OscMessage m;
    m.address = in.pick(addresses);
    OscArg selector;
    selector.kind = OscArg::Kind::Symbol;
    selector.s = in.pick(selectors);
    m.args.push_back(selector);
    bool files = selector.s == "write" || selector.s == "read";
    for (size_t n = files ? 1 + in.below(3) : in.below(4); n > 0; --n) {
        OscArg a;
        uint8_t kind = in.byte();
        if (files && m.args.size() == 1) {
            // A path of the folder, or a number where the name should be.
            if (kind % 8 == 0) {
                a.i = static_cast<int64_t>(in.u64());
            } else {
                a.kind = OscArg::Kind::Symbol;
                a.s = FileGuard::process().path(in);
            }
        } else if (files && kind % 4 == 1) {
            a.kind = OscArg::Kind::Symbol;
            a.s = "merge";
        } else if (kind % 4 == 0) {
            a = fuzz_arg(in);
        } else {
            a.i = in.byte() % 4; // a preset's number
        }
        m.args.push_back(std::move(a));
    }
    return m;
}

// A liblo message of the message, through its packet.
lo_message lo_message_of(const OscMessage &m) {
    std::vector<uint8_t> p = orn::serve::encode_packet(m);
    int result = 0;
    lo_message msg = p.empty() ? nullptr : lo_message_deserialise(p.data(), p.size(), &result);
    if (msg && result != 0) {
        lo_message_free(msg);
        return nullptr;
    }
    return msg;
}

// A bundle that liblo builds: the target's messages, storage messages, a
// message many times over (past the largest datagram), elements with a type
// tag that maps to no atom, bundles inside it; or none at all.
lo_bundle fuzz_bundle(FuzzInput &in, const Remote &remote, int depth) {
    lo_timetag when = LO_TT_IMMEDIATE;
    if (in.byte() % 4 == 0) {
        uint64_t t = in.u64();
        when.sec = uint32_t(t >> 32);
        when.frac = uint32_t(t);
    }
    lo_bundle b = lo_bundle_new(when);
    for (size_t n = in.below(6); n > 0 && !in.done(); --n) {
        uint8_t what = in.byte();
        if (what % 6 == 0 && depth < 4) {
            lo_bundle_add_bundle(b, fuzz_bundle(in, remote, depth + 1));
            continue;
        }
        OscMessage m = what % 6 == 1 ? storage_message(in) : fuzz_packet_message(in, remote);
        lo_message msg = lo_message_of(m);
        if (!msg) continue;
        if (what % 6 == 2) {
            // A type tag that maps to no atom, among the message's arguments.
            switch (in.byte() % 3) {
            case 0: {
                uint32_t bytes = in.u32();
                lo_blob blob = lo_blob_new(sizeof bytes, &bytes);
                lo_message_add_blob(msg, blob);
                lo_blob_free(blob);
                break;
            }
            case 1:
                lo_message_add_timetag(msg, when);
                break;
            default: {
                uint8_t midi[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
                lo_message_add_midi(msg, midi);
                break;
            }
            }
        }
        size_t times = what % 6 == 3 ? 1 + in.below(300) : 1;
        for (size_t k = 0; k < times; ++k)
            lo_bundle_add_message(b, m.address.c_str(), msg);
    }
    return b;
}

// A bundle's datagram, then maybe cut or flipped.
std::vector<uint8_t> fuzz_bundle_datagram(FuzzInput &in, const Remote &remote) {
    lo_bundle b = fuzz_bundle(in, remote, 0);
    size_t size = 0;
    void *bytes = lo_bundle_serialise(b, nullptr, &size);
    lo_bundle_free_recursive(b);
    std::vector<uint8_t> p;
    if (bytes) p.assign(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + size);
    std::free(bytes);
    damage(in, &p);
    return p;
}

// A message for a trace: its address, its first arguments and their count.
std::string message_text(const OscMessage &m) {
    std::string t = m.address;
    for (size_t k = 0; k < m.args.size() && k < 8; ++k) {
        const OscArg &a = m.args[k];
        t += " " + (a.kind == OscArg::Kind::Symbol  ? a.s
                    : a.kind == OscArg::Kind::Float ? std::to_string(a.f)
                                                    : std::to_string(a.i));
    }
    return t + " (" + std::to_string(m.args.size()) + " arguments)";
}

struct ServeRun {
    ServeRun(const uint8_t *data, size_t size) : in(data, size) {}
    FuzzInput in;
    std::vector<void *> tops;
    std::unique_ptr<Remote> remote;

    // With storage_cord, a first byte of 128 or more adds an instance w
    // whose outlet goes to the storage object "store" (made when the patch
    // has none).
    void start(HostSession &session, bool storage_cord = false) {
        uint8_t pieces = in.byte();
        tops.push_back(build_fuzz_patch(pieces));
        if (storage_cord && pieces >= 128) {
            void *store = orn::box_find(tops[0], "store");
            if (!store) store = orn::patcher_newbox(tops[0], "vexilstorage", "store");
            void *w = orn::patcher_newbox(tops[0], "vexil w", nullptr);
            if (w && store) orn::patcher_connect(w, 0, store, 0);
        }
        run_queues();
        session.note_patchers(all_patchers(tops));
        remote = std::make_unique<Remote>(tops[0]);
        remote->refresh(nullptr);
    }
    std::string end(HostSession &session) {
        std::vector<OscMessage> out;
        remote->collect_changes(&out);
        remote.reset();
        run_queues();
        for (void *top : tops)
            orn::patcher_free(top);
        return session.finish();
    }
};

} // namespace

std::string run_osc_dispatch(const uint8_t *data, size_t size) {
    // As the server's receiving thread has one.
    static orn::serve::OscDecoder decoder;
    FileGuard &files = FileGuard::process();
    HostSession session;
    if (!files.usable()) session.fail("no folder for the files");
    ServeRun run(data, size);
    run.start(session, true);
    std::vector<OscMessage> got, out;
    std::vector<std::string> frames;
    // The folder as it was before the input: no file may be made or changed
    // by what the input's messages do, at once or from the queue.
    files.begin();
    // As the server applies a datagram, or a message, that it received.
    auto receive = [&](orn::serve::Decoded d, const std::vector<OscMessage> &messages) {
        for (const OscMessage &m : messages)
            files.note(m);
        run.remote->receive(d, messages);
        std::string changed = files.changes();
        if (!changed.empty()) session.fail(changed);
    };
    auto receive_datagram = [&](const std::vector<uint8_t> &p) {
        orn::serve::Decoded d = decoder.decode(p.data(), p.size(), &got);
        if (tracing()) {
            static const char *const kinds[] = {"messages", "malformed", "too long", "unsupported"};
            trace_detail(std::to_string(p.size()) + " bytes: " + kinds[int(d)] + ", " +
                         std::to_string(got.size()) + " to apply");
        }
        receive(d, got);
    };
    for (size_t n = 0; n < max_actions && !run.in.done(); ++n) {
        uint8_t what = run.in.byte();
        // Actions from 192 up: bundles, and messages to the storage object.
        switch (what >= 192 ? 8 + what % 4 : what % 8) {
        case 0:
        case 1:
            trace("datagram");
            receive_datagram(fuzz_datagram(run.in, *run.remote));
            break;
        case 2:
        case 3:
        case 4: {
            OscMessage m;
            m.address = fuzz_address(run.in, *run.remote);
            long count = run.in.byte() % 16 == 0 ? long(run.in.below(300)) : long(run.in.below(5));
            for (long k = 0; k < count; ++k)
                m.args.push_back(fuzz_arg(run.in));
            if (tracing()) trace_detail("message " + message_text(m));
            receive(orn::serve::Decoded::Message, {m});
            break;
        }
        case 5:
            trace("run queues");
            run_queues();
            break;
        case 6:
            trace("refresh");
            frames.clear();
            run.remote->refresh(&frames);
            for (const std::string &f : frames)
                if (!nlohmann::json::accept(f)) session.fail("a namespace frame that is no JSON: " + f);
            break;
        case 7:
            trace("collect changes");
            out.clear();
            run.remote->collect_changes(&out);
            for (const OscMessage &m : out)
                if (orn::serve::encode_packet(m).empty())
                    session.fail("a change without a packet: " + m.address);
            break;
        case 8:
        case 9:
            trace("bundle");
            receive_datagram(fuzz_bundle_datagram(run.in, *run.remote));
            break;
        default: {
            OscMessage m = storage_message(run.in);
            if (tracing()) trace_detail("storage message " + message_text(m));
            receive(orn::serve::Decoded::Message, {m});
            break;
        }
        }
        session.check_console();
    }
    run_queues();
    std::string changed = files.changes();
    if (!changed.empty()) session.fail(changed + " (by queued work)");
    return run.end(session);
}

std::string run_oscquery_requests(const uint8_t *data, size_t size) {
    static const char *const queries[] = {
        "",         "VALUE",     "TYPE",  "RANGE",      "ACCESS", "DESCRIPTION", "HOST_INFO",
        "CONTENTS", "FULL_PATH", "value", "VALUE&TYPE", "LISTEN", "=",           "TAGS"};
    HostSession session;
    ServeRun run(data, size);
    run.start(session);
    for (size_t n = 0; n < max_actions && !run.in.done(); ++n) {
        uint8_t what = run.in.byte();
        if (what % 8 == 7) {
            // A value changed between two requests.
            OscMessage m{fuzz_address(run.in, *run.remote), {fuzz_arg(run.in)}};
            run.remote->apply(m);
            run_queues();
            if (run.in.byte() % 2) run.remote->refresh(nullptr);
            continue;
        }
        std::string path = fuzz_address(run.in, *run.remote);
        if (what % 4 == 0) {
            // As the server gets it: percent escapes to decode, which may be broken.
            std::string decoded;
            if (!orn::serve::WebServer::decode_path(path, &decoded)) continue;
            path = decoded;
        }
        std::string query = run.in.byte() % 8 == 0 ? run.in.text(16) : run.in.pick(queries);
        if (tracing()) trace_detail("GET " + path + "?" + query);
        Remote::Reply r = run.remote->answer(path, query);
        if (r.status != 200 && r.status != 204 && r.status != 400 && r.status != 404)
            session.fail("status " + std::to_string(r.status));
        if (r.status == 200 && !nlohmann::json::accept(r.body))
            session.fail("a body that is no JSON: " + r.body);
        if (r.status != 200 && !r.body.empty())
            session.fail("a body with status " + std::to_string(r.status));
        session.check_console();
    }
    return run.end(session);
}

} // namespace vexil_fuzz
