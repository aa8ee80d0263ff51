// The patch as an OSC address space, on the host's thread: the addresses of
// every vexil and storage object, OSC messages applied to them, the changes
// of their values, and the OSCQuery documents that describe them.
//
// Everything here runs on the thread that runs the host; the network threads
// only ever see the plain values of wire.hpp.
#pragma once

#include "osc_codec.hpp"
#include "wire.hpp"

#include <host/host.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orn::serve {

// What became of the packets and messages that arrived.
struct Counters {
    uint64_t applied = 0;     // stored into an instance or taken by a storage object
    uint64_t unknown = 0;     // no address of the namespace matched
    uint64_t refused = 0;     // the object did not take the message
    uint64_t malformed = 0;   // not an OSC message
    uint64_t too_long = 0;    // over a limit of osc_codec.hpp
    uint64_t unsupported = 0; // a type tag without an atom
};

// The endpoint that ?HOST_INFO describes.
struct HostInfo {
    std::string name;
    std::string osc_ip;
    int osc_port = 0;
};

class Remote {
  public:
    explicit Remote(void *top);
    ~Remote();
    Remote(const Remote &) = delete;
    Remote &operator=(const Remote &) = delete;

    void set_host_info(HostInfo info) { info_ = std::move(info); }

    // Applies one message to every object at its address (an OSC address
    // pattern matches by liblo's rules): for an instance, the message its
    // inlet would take from the atoms; for a storage object, the first atom
    // is the selector ("store 1"), one of the messages that OSC may send it
    // (not `write` nor `read`, which name a file: refused). Counted.
    void apply(const OscMessage &m);
    // Counts a packet that decoding refused.
    void count(Decoded d);
    // A datagram as OscDecoder made it: counted when it gave no message to
    // apply, else its messages (one, or a bundle's) applied in order.
    void receive(Decoded d, const std::vector<OscMessage> &messages);

    // The patch may have changed shape (a command ran, queued work ran).
    void mark_stale() { stale_ = true; }
    bool stale() const { return stale_; }
    // Builds the address space again and appends a PATH_ADDED, PATH_REMOVED
    // or PATH_RENAMED text frame for each address that came, went or moved.
    void refresh(std::vector<std::string> *frames);

    // The values that changed since the last call, as messages to send out.
    void collect_changes(std::vector<OscMessage> *out);

    // The answer to an OSCQuery GET of a (decoded) path with a query ("" for none).
    struct Reply {
        int status = 200;
        std::string body; // JSON, empty for 204 and errors
    };
    Reply answer(std::string_view path, std::string_view query);

    const Counters &counters() const { return counters_; }
    // Takes over the counts of a namespace served before.
    void carry(const Counters &c) { counters_ = c; }
    // Drops every entry without touching the host: the host they lived in
    // was shut down, and their watchers with it.
    void forget();
    // The addresses, sorted.
    std::vector<std::string> addresses() const;

    struct Entry;
    // Called by an entry's watcher for each notification of its object.
    void notice(Entry *e, orn_symbol *msg);

  private:
    void build(std::vector<std::unique_ptr<Entry>> *out);
    void apply_to(Entry &e, const OscMessage &m);
    void check(Entry &e, std::vector<OscMessage> *out);
    std::vector<Entry *> matching(const std::string &address);

    void *top_;
    HostInfo info_;
    Counters counters_;
    std::vector<std::unique_ptr<Entry>> entries_; // sorted by address
    std::vector<OscMessage> pending_;             // changes told of by notifications
    bool stale_ = true;
    bool check_all_ = true;
    std::vector<orn_atom> scratch_;
    std::vector<orn_symbol *> storage_selectors_; // the messages a storage object takes over OSC
};

} // namespace orn::serve
