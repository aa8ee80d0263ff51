// OSC over UDP: the socket that receives (on its own thread, decoding each
// datagram and handing it on) and the destinations that changes go to.
#pragma once

#include "wire.hpp"

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orn::serve {

class OscReceiver {
  public:
    OscReceiver() = default;
    ~OscReceiver();
    OscReceiver(const OscReceiver &) = delete;
    OscReceiver &operator=(const OscReceiver &) = delete;

    // Binds a UDP socket to a numeric address and a port (0: a free one).
    bool open(const std::string &address, int port, std::string *why);
    int port() const { return port_; }
    // Receives on a thread of its own until stop; the datagrams, decoded
    // (or marked as what they were), go to deliver on that thread, as many
    // at a time as have arrived.
    void start(std::function<void(std::vector<Inbound> &)> deliver);
    void stop();

  private:
    void run();

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::function<void(std::vector<Inbound> &)> deliver_;
    std::thread thread_;
};

// The --osc-out destinations; used from one thread.
class OscSenders {
  public:
    OscSenders() = default;
    ~OscSenders();
    OscSenders(const OscSenders &) = delete;
    OscSenders &operator=(const OscSenders &) = delete;

    // HOST:PORT; false, with the reason, when it cannot be one.
    bool add(const std::string &host_port, std::string *why);
    bool empty() const { return destinations_.empty(); }
    // Sends the packets, in their order, to every destination.
    void send(const std::vector<std::vector<uint8_t>> &packets);

  private:
    struct Destination {
        int fd = -1;
        sockaddr_storage address{};
        socklen_t length = 0;
    };
    std::vector<Destination> destinations_;
};

// Splits HOST:PORT (the host may be [IPv6]); false when it is not that.
bool split_host_port(const std::string &text, std::string *host, int *port);

} // namespace orn::serve
