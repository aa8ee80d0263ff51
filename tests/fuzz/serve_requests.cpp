// `orn serve` on the host's side: OSC dispatch (datagrams decoded by liblo,
// and decoded messages of every kind, applied to the fuzz patch at its
// addresses, with patterns, refreshes of the namespace and the changes
// collected) and OSCQuery requests (paths, raw and percent-escaped, with
// every query) answered from the namespace. No network is opened.
#include "decoders.h"
#include "fuzz_input.h"
#include "fuzz_patch.h"
#include "host_session.h"

#include "osc_codec.hpp"
#include "remote.hpp"
#include "web.hpp"

#include <nlohmann/json.hpp>
#include <orn/runtime.h>

#include <cstring>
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

// A datagram: raw bytes, or a message liblo encodes, then maybe cut or flipped.
std::vector<uint8_t> fuzz_datagram(FuzzInput &in, const Remote &remote) {
    std::vector<uint8_t> p;
    if (in.byte() % 3 == 0) {
        std::string raw = in.text(255);
        p.assign(raw.begin(), raw.end());
        return p;
    }
    OscMessage m;
    m.address = fuzz_address(in, remote);
    m.address = m.address.substr(0, m.address.find('\0'));
    for (size_t n = in.below(5); n > 0; --n)
        m.args.push_back(fuzz_arg(in));
    p = orn::serve::encode_packet(m);
    if (!p.empty() && in.byte() % 4 == 0) p.resize(in.below(p.size()));
    if (!p.empty() && in.byte() % 4 == 0) p[in.below(p.size())] ^= in.byte();
    return p;
}

struct ServeRun {
    ServeRun(const uint8_t *data, size_t size) : in(data, size) {}
    FuzzInput in;
    std::vector<void *> tops;
    std::unique_ptr<Remote> remote;

    void start(HostSession &session) {
        tops.push_back(build_fuzz_patch(in.byte()));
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
    HostSession session;
    ServeRun run(data, size);
    run.start(session);
    std::vector<OscMessage> out;
    std::vector<std::string> frames;
    for (size_t n = 0; n < max_actions && !run.in.done(); ++n) {
        switch (run.in.byte() % 8) {
        case 0:
        case 1: {
            std::vector<uint8_t> p = fuzz_datagram(run.in, *run.remote);
            OscMessage m;
            orn::serve::Decoded d = orn::serve::decode_packet(p.data(), p.size(), &m);
            trace("datagram");
            if (d == orn::serve::Decoded::Message)
                run.remote->apply(m);
            else
                run.remote->count(d);
            break;
        }
        case 2:
        case 3:
        case 4: {
            OscMessage m;
            m.address = fuzz_address(run.in, *run.remote);
            long count = run.in.byte() % 16 == 0 ? long(run.in.below(300)) : long(run.in.below(5));
            for (long k = 0; k < count; ++k)
                m.args.push_back(fuzz_arg(run.in));
            if (tracing())
                trace_detail("message " + m.address + " (" + std::to_string(count) + " arguments)");
            run.remote->apply(m);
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
        default:
            trace("collect changes");
            out.clear();
            run.remote->collect_changes(&out);
            for (const OscMessage &m : out)
                if (orn::serve::encode_packet(m).empty())
                    session.fail("a change without a packet: " + m.address);
            break;
        }
        session.check_console();
    }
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
