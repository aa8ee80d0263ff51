/*
 * Runs one loop on the caller's thread that does the work on the patch, while other threads wait
 * for input and output. Datagrams, OSCQuery requests and command lines enter through the inbox;
 * each cycle takes a batch, applies it in order of arrival, lets the runtime's queues run and
 * collects what changed. Changes, namespace frames and replies leave through the outbox, which a
 * sender thread passes to the OSC targets and the web server. On shutdown the inputs stop first, a
 * last cycle applies what they left, and the outbox is drained after that.
 */
#include "serve.hpp"

#include "osc_codec.hpp"
#include "osc_net.hpp"
#include "remote.hpp"
#include "script.hpp"
#include "web.hpp"
#include "wire.hpp"

#include <orn/runtime.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>

namespace orn::serve {

namespace {

// The handler does nothing but set this flag, since little else is allowed in a signal handler.
// The loop in run polls it, so a signal takes effect once the current cycle ends.
volatile std::sig_atomic_t g_stop = 0;

// The most datagrams that wait for the host at once.
constexpr size_t kInboxLimit = size_t(1) << 16;

void on_signal(int) { g_stop = 1; }

void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
    // process, which would skip the save at the end of run.
    std::signal(SIGPIPE, SIG_IGN);
}

// An address as the endpoint lines show it.
std::string endpoint(const std::string &address, int port) {
    bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// Reads standard input's lines on a thread of its own and hands each on.
class LineReader {
  public:
    explicit LineReader(Mailbox<Inbound> &inbox) : inbox_(inbox) {
        thread_ = std::thread([this] { run(); });
    }
    // The inbox must outlive this object, because the thread pushes to it until the join returns.
    ~LineReader() {
        stopping_ = true;
        thread_.join();
    }

  private:
    void run() {
        // A job in the background of a terminal would be stopped by its first read.
        if (isatty(0) && tcgetpgrp(0) != getpgrp()) return;
        std::string pending;
        char buffer[4096];
        while (!stopping_) {
            pollfd p{0, POLLIN, 0};
            // The timeout lets the thread look at stopping_ about every 50 ms, so the destructor's
            // join does not hang on an input that stays silent.
            int r = poll(&p, 1, 50);
            if (r < 0) return;
            if (r == 0) continue;
            ssize_t n = read(0, buffer, sizeof buffer);
            // The end of the input ends this thread only: no quit is pushed, and the patch stays
            // served.
            if (n <= 0) break; // the end, or nothing more to read
            pending.append(buffer, static_cast<size_t>(n));
            size_t nl;
            // One read may bring several lines or a part of one: "a\nb\nc" pushes "a" and "b" and
            // keeps "c" until its newline arrives.
            while ((nl = pending.find('\n')) != std::string::npos) {
                push(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            if (pending.size() > cli::Interpreter::max_line_bytes) pending.clear();
        }
        // A last line without a newline still counts as a command.
        if (!pending.empty()) push(pending);
    }
    void push(std::string line) {
        Inbound in;
        in.kind = Inbound::Kind::Command;
        in.line = std::move(line);
        inbox_.push(std::move(in));
    }

    Mailbox<Inbound> &inbox_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

bool is_loopback(const std::string &address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return address == "::1";
}

int run(cli::Session &session, const Options &o) {
    // Before the endpoint lines: a signal right after them stops cleanly.
    catch_signals();
    // Declared before the receiver, the server and the reader that push into it, and so destroyed
    // after them, also on the early returns below.
    Mailbox<Inbound> inbox;
    Mailbox<Outbound> outbox;
    auto remote = std::make_unique<Remote>(session.top());
    remote->refresh(nullptr);
    std::vector<OscMessage> changes;
    remote->collect_changes(&changes); // the values it starts with are no change
    changes.clear();

    OscReceiver receiver;
    // Runs on the server's thread, so it only queues the request. The answer is made in cycle,
    // where the patch may be read, and finds its way back by the id.
    WebServer web([&inbox](uint64_t id, std::string path, std::string query) {
        Inbound in;
        in.kind = Inbound::Kind::Query;
        in.id = id;
        in.path = std::move(path);
        in.query = std::move(query);
        inbox.push(std::move(in));
    });
    OscSenders senders;
    std::string why;
    if (!receiver.open(o.listen, o.osc_port, &why)) {
        std::cerr << "orn: cannot open OSC on " << endpoint(o.listen, o.osc_port) << ": " << why << '\n';
        return 2;
    }
    for (const std::string &d : o.osc_out) {
        if (!senders.add(d, &why)) {
            std::cerr << "orn: --osc-out " << d << ": " << why << '\n';
            return 2;
        }
    }
    if (!web.open(o.listen, o.oscquery_port, &why)) {
        std::cerr << "orn: cannot open OSCQuery on " << endpoint(o.listen, o.oscquery_port) << ": " << why
                  << '\n';
        return 2;
    }
    // The server's set of addresses is empty until this arrives, and a LISTEN would be ignored;
    // hence it goes out before the endpoint lines tell clients where to connect.
    web.set_addresses(remote->addresses());
    if (!is_loopback(o.listen))
        std::cerr << "orn: warning: serving on " << o.listen
                  << ": anyone who can reach this address can change the patch\n";
    std::cout << "osc udp " << endpoint(o.listen, receiver.port()) << '\n';
    std::cout << "oscquery http " << endpoint(o.listen, web.port()) << '\n';
    for (const std::string &d : o.osc_out)
        std::cout << "osc out udp " << d << '\n';
    // Output to a pipe is held back in a buffer, so a program waiting for these lines would not
    // see them without the flush.
    std::cout.flush();

    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name; "a/b" gives "b".
    std::string name = o.patch.substr(o.patch.find_last_of('/') + 1);
    remote->set_host_info({"orn " + name, o.listen, receiver.port()});

    std::atomic<bool> sending_done{false};
    // The outbox: changes leave through the network, replies go back.
    std::thread sender([&] {
        std::vector<Outbound> batch;
        for (;;) {
            bool got = outbox.take(batch, std::chrono::milliseconds(100));
            // An empty take alone may be a mere timeout. The thread ends only when sending_done is
            // set as well, so whatever was queued before the close is still taken.
            if (!got && sending_done) return;
            // The changes of a batch leave together, in their order.
            std::vector<std::vector<uint8_t>> packets;
            std::vector<std::string> addresses;
            for (Outbound &out : batch) {
                if (out.kind != Outbound::Kind::Osc) continue;
                // Encoded before the address is moved out of the message. Both vectors grow
                // together, so that addresses[k] names packets[k].
                packets.push_back(encode_packet(out.osc));
                addresses.push_back(std::move(out.osc.address));
            }
            if (!packets.empty()) {
                // The senders go first, because the next call moves the packets away.
                senders.send(packets);
                web.send_osc(std::move(addresses), std::move(packets));
            }
            // A second pass, so that a batch's changes are handed over before its text frames and
            // replies, which keep their own order.
            for (Outbound &out : batch) {
                switch (out.kind) {
                case Outbound::Kind::Osc:
                    break;
                case Outbound::Kind::Text:
                    web.broadcast(std::move(out.text));
                    break;
                case Outbound::Kind::Reply:
                    web.reply(out.id, out.status, std::move(out.text));
                    break;
                }
            }
        }
    });

    // A host that falls behind a flood of datagrams drops what does not fit.
    std::atomic<uint64_t> dropped{0};
    // The limit is applied to datagrams alone: requests and commands use push, which has none, so
    // a flood of OSC cannot keep them out.
    receiver.start(
        [&inbox, &dropped](std::vector<Inbound> &in) { dropped += inbox.push_all(in, kInboxLimit); });
    cli::Interpreter interp(session, std::cout, std::cerr);
    auto reader = std::make_unique<LineReader>(inbox);

    std::vector<Inbound> batch;
    std::vector<std::string> frames;
    std::vector<Outbound> out;
    auto last_refresh = std::chrono::steady_clock::now();
    bool queue_ran = false;
    long line_number = 0;
    bool quit = false;
    // One turn of the host. The vectors outside are reused from turn to turn, and each turn leaves
    // frames, changes and out empty for the next.
    auto cycle = [&](std::chrono::microseconds wait) {
        // Returns early when something arrives; otherwise the wait sets how often the queues below
        // get their turn.
        inbox.take(batch, wait);
        if (remote->stale()) remote->refresh(&frames);
        for (Inbound &in : batch) {
            switch (in.kind) {
            case Inbound::Kind::Osc:
                remote->receive(in.decoded, in.osc);
                break;
            case Inbound::Kind::Query: {
                // A command earlier in the same batch may have changed the patch, and the answer
                // has to show the patch as it is after that command.
                if (remote->stale()) remote->refresh(&frames);
                Remote::Reply r = remote->answer(in.path, in.query);
                Outbound ob;
                ob.kind = Outbound::Kind::Reply;
                ob.id = in.id;
                ob.status = r.status;
                ob.text = std::move(r.body);
                out.push_back(std::move(ob));
                break;
            }
            case Inbound::Kind::Command: {
                void *top = session.top();
                cli::Interpreter::Status st =
                    interp.run_line(in.line, "stdin:" + std::to_string(++line_number));
                // The rest of the batch is still handled, and run adds one last cycle after the
                // loop.
                if (st == cli::Interpreter::Status::Quit) quit = true;
                if (session.top() != top) {
                    // reopen: the host that the served objects lived in is gone.
                    Counters kept = remote->counters();
                    remote->forget();
                    remote = std::make_unique<Remote>(session.top());
                    // Carried over so that the totals printed at the end cover the whole run and
                    // not just the time since the last reopen.
                    remote->carry(kept);
                    remote->set_host_info({"orn " + name, o.listen, receiver.port()});
                }
                remote->mark_stale();
                break;
            }
            }
        }
        if (orn::service_queues() > 0) queue_ran = true;
        session.print_console(std::cout);
        auto now = std::chrono::steady_clock::now();
        // A command makes the refresh due at once. Queue activity alone may occur in every cycle,
        // so it causes one at most about five times a second; queue_ran stays set until then, so
        // none is forgotten.
        if (remote->stale() || (queue_ran && now - last_refresh > std::chrono::milliseconds(200))) {
            remote->refresh(&frames);
            last_refresh = now;
            queue_ran = false;
        }
        remote->collect_changes(&changes);
        // The namespace changed: the server knows it before the frames that tell of it.
        if (!frames.empty()) web.set_addresses(remote->addresses());
        // These still have to pass through the sender thread, while the new addresses were posted
        // to the server directly, and so they arrive first.
        for (std::string &f : frames) {
            Outbound ob;
            ob.kind = Outbound::Kind::Text;
            ob.text = std::move(f);
            out.push_back(std::move(ob));
        }
        frames.clear();
        for (OscMessage &m : changes) {
            Outbound ob;
            ob.osc = std::move(m);
            out.push_back(std::move(ob));
        }
        changes.clear();
        // Pushed in one go, so that the sender can take a cycle's changes as one batch; this also
        // empties out.
        outbox.push_all(out);
        if (!batch.empty()) std::cout.flush();
    };
    while (!g_stop && !quit)
        cycle(std::chrono::milliseconds(20));
    // What arrived before the signal is still applied.
    receiver.stop();
    // Joins the reading thread, so that its last lines are in the inbox before the final cycle,
    // which does not wait.
    reader.reset();
    cycle(std::chrono::microseconds(0));

    // As at the end of `orn run`: the unsaved changes saved to the patch's
    // file, or named in a warning.
    bool saved = false;
    int status = cli::end_of_run(session, o.save, 0, &saved);
    if (saved) std::cout << "saved " << orn::escape_controls(session.file()) << '\n';
    std::cout.flush();
    web.stop();
    // Set before the close: a closed outbox no longer waits, and the sender would spin on empty
    // takes until it saw the flag.
    sending_done = true;
    outbox.close();
    sender.join();
    const Counters &c = remote->counters();
    std::cerr << "orn: osc: " << c.applied << " applied, " << c.unknown << " unknown address, " << c.refused
              << " refused, " << c.malformed << " malformed, " << c.too_long << " too long, " << c.unsupported
              << " unsupported, " << dropped << " dropped\n";
    // Released while the session's runtime is still up, and only after the counters, which c
    // refers to, have been printed.
    remote.reset();
    return status;
}

} // namespace orn::serve
