// The OSCQuery server: HTTP GET and WebSocket upgrades on one TCP port, on a
// thread of its own (websocketpp on asio). Requests are handed on to be
// answered elsewhere; LISTEN and IGNORE are kept here, per client.
//
// This header shows standard types only: its source is built apart, in the
// language level the library supports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orn::serve {

class WebServer {
  public:
    // A GET of a decoded path with its query (the text after "?"), to be
    // answered with reply(id, ...). Called on the server's thread.
    using Request = std::function<void(uint64_t id, std::string path, std::string query)>;

    explicit WebServer(Request on_request);
    ~WebServer();
    WebServer(const WebServer &) = delete;
    WebServer &operator=(const WebServer &) = delete;

    // Listens on a numeric address and a port (0: a free one) and starts the
    // thread; false, with the reason, when it cannot.
    bool open(const std::string &address, int port, std::string *why);
    int port() const;
    void stop();

    // Any thread: answers a request (status 204 and errors have no body).
    void reply(uint64_t id, int status, std::string body);
    // Any thread: the addresses served now. A LISTEN of another address is
    // ignored, and one that is no longer served is forgotten, so that what a
    // client listens to is never more than the namespace. Before any frame
    // that tells of them.
    void set_addresses(std::vector<std::string> addresses);
    // Any thread: a text frame to every WebSocket client.
    void broadcast(std::string text);
    // Any thread: OSC packets, each as a binary frame to every client
    // listening to its address (addresses[k] for packets[k]).
    void send_osc(std::vector<std::string> addresses, std::vector<std::vector<uint8_t>> packets);

    // Decodes %XX in a path; false when an escape is broken or decodes to NUL.
    static bool decode_path(const std::string &in, std::string *out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orn::serve
