/*
 * Moves OSC packets over UDP in both directions, many datagrams to a system call. On the receiving
 * side, open binds the socket, start launches a thread that reads, decodes and hands over batches,
 * and stop ends it after a last read; they must be called in that order. On the sending side, add
 * resolves a destination and gives it a socket of its own, and send writes the same packets to
 * each one. The two sides share no state.
 */
#include "osc_net.hpp"

#include "osc_codec.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orn::serve {

// The thread is joined before the descriptor is closed, since run still polls and reads fd_ until
// then.
OscReceiver::~OscReceiver() {
    stop();
    if (fd_ >= 0) close(fd_);
}

bool OscReceiver::open(const std::string &address, int port, std::string *why) {
    sockaddr_storage ss{};
    socklen_t len = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&ss);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&ss);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        len = sizeof(*v4);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof(*v6);
    } else {
        *why = "not a numeric IP address";
        return false;
    }
    fd_ = socket(ss.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&ss), len) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    // Room for bursts while the host is busy: as much as the system allows.
    int room = 4 << 20;
    // The forced size may pass the system's limit but needs a privilege; without it the plain
    // option asks for the same 4 MiB and the kernel caps it.
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_storage bound{};
    socklen_t blen = sizeof(bound);
    // With port 0 the kernel picks the port at bind, so the real number has to be read back.
    getsockname(fd_, reinterpret_cast<sockaddr *>(&bound), &blen);
    port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&bound)->sin_port
                                             : reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port);
    return true;
}

// deliver_ is set before the thread exists, so run finds it without a lock. The callback must not
// call stop, which would make the thread join itself.
void OscReceiver::start(std::function<void(std::vector<Inbound> &)> deliver) {
    deliver_ = std::move(deliver);
    thread_ = std::thread([this] { run(); });
}

void OscReceiver::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void OscReceiver::run() {
    // Up to a batch of datagrams a call, handed on together.
    constexpr size_t batch = 64;
    // One byte more than the limit for each slot, so that a datagram of 8193 bytes shows as too
    // long instead of passing for one of 8192.
    std::vector<char> buffer(batch * (kMaxPacketBytes + 1));
    std::vector<mmsghdr> headers(batch);
    std::vector<iovec> parts(batch);
    std::vector<Inbound> got;
    OscDecoder decoder;
    // After stop, what the socket still holds is read too: it arrived before.
    for (bool last = false; !last;) {
        last = stopping_;
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle thread takes to see stop; the last pass does
        // not wait at all.
        if (poll(&p, 1, last ? 0 : 50) <= 0) continue;
        for (size_t k = 0; k < batch; ++k) {
            parts[k] = {buffer.data() + k * (kMaxPacketBytes + 1), kMaxPacketBytes + 1};
            headers[k] = {};
            headers[k].msg_hdr.msg_iov = &parts[k];
            headers[k].msg_hdr.msg_iovlen = 1;
        }
        int n = recvmmsg(fd_, headers.data(), batch, MSG_DONTWAIT, nullptr);
        if (n <= 0) continue;
        // After stop, 100 waiting datagrams take two passes: a full 64 keeps the loop going, then
        // 36 end it.
        if (last && n == static_cast<int>(batch)) last = false; // more may wait
        for (int k = 0; k < n; ++k) {
            // A datagram cut to the buffer is longer than any accepted.
            size_t size = headers[k].msg_hdr.msg_flags & MSG_TRUNC ? kMaxPacketBytes + 1 : headers[k].msg_len;
            // One message, or a bundle's: taken in, or dropped, whole.
            Inbound in;
            in.decoded = decoder.decode(parts[k].iov_base, size, &in.osc);
            got.push_back(std::move(in));
        }
        deliver_(got);
        // Whether or not the callback moved the contents out, the next batch starts empty.
        got.clear();
    }
}

bool split_host_port(const std::string &text, std::string *host, int *port) {
    // The last colon splits, so [::1]:9000 gives ::1 and 9000 once the brackets are off.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    std::string h = text.substr(0, colon), p = text.substr(colon + 1);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    // Five digits at most keep stoi from overflowing; 99999 gets through here and fails the range
    // check below.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    int n = std::stoi(p);
    if (n < 1 || n > 65535) return false;
    *host = h;
    *port = n;
    return true;
}

OscSenders::~OscSenders() {
    for (const Destination &d : destinations_)
        close(d.fd);
}

bool OscSenders::add(const std::string &host_port, std::string *why) {
    std::string host;
    int port = 0;
    if (!split_host_port(host_port, &host, &port)) {
        *why = "expected HOST:PORT";
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    int e = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (e != 0 || !found) {
        *why = gai_strerror(e);
        return false;
    }
    Destination d;
    std::memcpy(&d.address, found->ai_addr, found->ai_addrlen);
    d.length = found->ai_addrlen;
    d.fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Freed only after the address is copied and the family read.
    freeaddrinfo(found);
    if (d.fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    destinations_.push_back(d);
    return true;
}

void OscSenders::send(const std::vector<std::vector<uint8_t>> &packets) {
    // Every packet to one destination in as few calls as the system takes.
    std::vector<mmsghdr> headers;
    std::vector<iovec> parts;
    headers.reserve(packets.size());
    parts.reserve(packets.size());
    for (const Destination &d : destinations_) {
        headers.clear();
        parts.clear();
        for (const std::vector<uint8_t> &p : packets) {
            if (p.empty()) continue;
            parts.push_back({const_cast<uint8_t *>(p.data()), p.size()});
            mmsghdr h{};
            h.msg_hdr.msg_name = const_cast<sockaddr_storage *>(&d.address);
            h.msg_hdr.msg_namelen = d.length;
            headers.push_back(h);
        }
        // Pointers into parts are taken once it is complete; skipping empty packets in both
        // vectors keeps index k paired.
        for (size_t k = 0; k < headers.size(); ++k) {
            headers[k].msg_hdr.msg_iov = &parts[k];
            headers[k].msg_hdr.msg_iovlen = 1;
        }
        // A call may take only some of the packets, so the next one resumes after those sent.
        for (size_t sent = 0; sent < headers.size();) {
            int n = sendmmsg(d.fd, headers.data() + sent, static_cast<unsigned>(headers.size() - sent), 0);
            if (n <= 0) break; // a destination that refuses loses what is left of the batch
            sent += static_cast<size_t>(n);
        }
    }
}

} // namespace orn::serve
