// Built as C++17: websocketpp 0.8 does not compile as C++20.
#define ASIO_STANDALONE
#include "web.hpp"

#include <nlohmann/json.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace orn::serve {

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Handle = websocketpp::connection_hdl;

// The largest text frame a client may send: a command and a path.
constexpr size_t kMaxFrameBytes = 4096;

// Gives 0 to 15, or -1 for anything else, so that callers need only test the sign.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// On false, out may hold the part decoded so far. A "+" is kept as it is, since only % escapes are
// decoded.
bool WebServer::decode_path(const std::string &in, std::string *out) {
    out->clear();
    for (size_t k = 0; k < in.size(); ++k) {
        char c = in[k];
        if (c == '%') {
            // Two digits must follow: "a%41" has k = 1 and size 4, and 3 is still inside; "a%4"
            // has size 3 and is refused.
            if (k + 2 >= in.size()) return false;
            int hi = hex(in[k + 1]), lo = hex(in[k + 2]);
            if (hi < 0 || lo < 0) return false;
            // "%2F" gives 2 * 16 + 15 = 47, a slash, which from here on looks like one written
            // plainly.
            c = static_cast<char>(hi * 16 + lo);
            k += 2;
        }
        // Tested after decoding, so that it catches a raw NUL as well as "%00".
        if (c == '\0') return false;
        out->push_back(c);
    }
    return true;
}

// The library's state, kept out of the header. Handlers run on the server's thread and use it
// directly; the public methods that touch the clients or the pending requests post their work to
// that thread, which is why the maps need no lock.
struct WebServer::Impl {
    Request on_request;
    Server server;
    std::thread thread;
    bool running = false;
    // Touched on the server's thread only.
    uint64_t next_id = 1;
    // Requests waiting for a reply. The shared pointer keeps a connection object alive until reply
    // or stop takes it out.
    std::map<uint64_t, Server::connection_ptr> pending;
    // A handle is a weak pointer and has no order of its own. owner_less compares by ownership,
    // which still holds once the connection has expired, so the close handler can find its entry.
    std::map<Handle, std::set<std::string>, std::owner_less<Handle>> clients;
    // The addresses served now: a client listens to some of them at most.
    std::set<std::string> served;
    // How many addresses are listened to over all clients: read by any thread.
    std::atomic<size_t> listening{0};

    // Counted anew after each change instead of adjusted, so it cannot drift. Two clients on one
    // address count as 2.
    void count_listening() {
        size_t n = 0;
        for (auto &c : clients)
            n += c.second.size();
        listening = n;
    }

    void on_http(Handle h) {
        Server::connection_ptr con = server.get_con_from_hdl(h);
        if (con->get_request().get_method() != "GET") {
            con->set_status(websocketpp::http::status_code::method_not_allowed);
            return;
        }
        std::string resource = con->get_resource();
        // Split before decoding, so that an escaped "%3F" stays part of the path: "/a%20b?X" gives
        // the path "/a b" and the query "X". The query is handed on undecoded.
        size_t q = resource.find('?');
        std::string path, query = q == std::string::npos ? "" : resource.substr(q + 1);
        if (!decode_path(resource.substr(0, q), &path)) {
            con->set_status(websocketpp::http::status_code::bad_request);
            return;
        }
        uint64_t id = next_id++;
        // Without this the library would send its response as soon as the handler returns.
        con->defer_http_response();
        // Stored before the request is handed on, so that the reply finds its connection by the
        // id.
        pending[id] = con;
        on_request(id, std::move(path), std::move(query));
    }

    void on_message(Handle h, Server::message_ptr msg) {
        if (msg->get_opcode() != websocketpp::frame::opcode::text) return;
        const std::string &text = msg->get_payload();
        if (text.size() > kMaxFrameBytes) return;
        // Parsing without exceptions: broken text gives a discarded value, which is not an object
        // and is ignored below like any other unusable frame. The connection stays open.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_object()) return;
        auto command = j.find("COMMAND"), data = j.find("DATA");
        if (command == j.end() || data == j.end() || !command->is_string() || !data->is_string()) return;
        auto it = clients.find(h);
        if (it == clients.end()) return;
        if (*command == "LISTEN" && served.count(data->get<std::string>()))
            it->second.insert(data->get<std::string>());
        // Ignoring an address the client never listened to erases nothing.
        if (*command == "IGNORE") it->second.erase(data->get<std::string>());
        count_listening();
    }
};

// Only sets up the handlers; none of them runs before open starts the thread.
WebServer::WebServer(Request on_request) : impl_(std::make_unique<Impl>()) {
    impl_->on_request = std::move(on_request);
    Server &s = impl_->server;
    // The library logs to the standard streams by default, which would mix with the endpoint lines
    // and the patch's console.
    s.clear_access_channels(websocketpp::log::alevel::all);
    s.clear_error_channels(websocketpp::log::elevel::all);
    s.init_asio();
    // Lets a restarted server bind its port while old connections still linger in the system.
    s.set_reuse_addr(true);
    s.set_max_message_size(kMaxFrameBytes);
    s.set_max_http_body_size(0);
    s.set_http_handler([this](Handle h) { impl_->on_http(h); });
    // Indexing creates the client's empty set. on_message ignores a handle without one, and
    // broadcast reaches just the clients in this map.
    s.set_open_handler([this](Handle h) { impl_->clients[h]; });
    s.set_close_handler([this](Handle h) {
        impl_->clients.erase(h);
        impl_->count_listening();
    });
    s.set_message_handler([this](Handle h, Server::message_ptr m) { impl_->on_message(h, m); });
}

WebServer::~WebServer() { stop(); }

bool WebServer::open(const std::string &address, int port, std::string *why) {
    asio::error_code ec;
    // Parses numbers only and looks up no names, so "localhost" is refused here.
    asio::ip::address a = asio::ip::make_address(address, ec);
    if (ec) {
        *why = "not a numeric IP address";
        return false;
    }
    impl_->server.listen(asio::ip::tcp::endpoint(a, static_cast<unsigned short>(port)), ec);
    if (!ec) impl_->server.start_accept(ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    // Set only once listening has succeeded, so that stop does nothing after a failed open.
    impl_->running = true;
    impl_->thread = std::thread([this] { impl_->server.run(); });
    return true;
}

// Asks the socket itself, so that a request for port 0 yields the port the system chose; 0 means
// it could not be read.
int WebServer::port() const {
    asio::error_code ec;
    auto endpoint = impl_->server.get_local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

// A second call returns at once, which lets the destructor follow an explicit stop. It must not be
// called on the server's thread, as that thread would then join itself.
void WebServer::stop() {
    if (!impl_->running) return;
    impl_->running = false;
    asio::post(impl_->server.get_io_service(), [this] {
        asio::error_code ec;
        impl_->server.stop_listening(ec);
        for (auto &c : impl_->clients)
            impl_->server.close(c.first, websocketpp::close::status::going_away, "", ec);
        impl_->pending.clear();
        impl_->server.stop();
    });
    if (impl_->thread.joinable()) impl_->thread.join();
}

void WebServer::reply(uint64_t id, int status, std::string body) {
    asio::post(impl_->server.get_io_service(), [this, id, status, body = std::move(body)]() mutable {
        auto it = impl_->pending.find(id);
        // Already answered, or dropped by stop: there is nobody to reply to.
        if (it == impl_->pending.end()) return;
        Server::connection_ptr con = it->second;
        impl_->pending.erase(it);
        con->set_status(static_cast<websocketpp::http::status_code::value>(status));
        if (!body.empty()) {
            con->replace_header("Content-Type", "application/json");
            con->set_body(std::move(body));
        }
        asio::error_code ec;
        con->send_http_response(ec);
    });
}

void WebServer::set_addresses(std::vector<std::string> addresses) {
    // Posted work runs in the order it was posted, so frames broadcast after this call go out when
    // the new set is in place.
    asio::post(impl_->server.get_io_service(), [this, addresses = std::move(addresses)] {
        impl_->served = std::set<std::string>(addresses.begin(), addresses.end());
        for (auto &c : impl_->clients)
            for (auto it = c.second.begin(); it != c.second.end();)
                it = impl_->served.count(*it) ? std::next(it) : c.second.erase(it);
        impl_->count_listening();
    });
}

void WebServer::broadcast(std::string text) {
    asio::post(impl_->server.get_io_service(), [this, text = std::move(text)] {
        for (auto &c : impl_->clients) {
            // An error is dropped per client, so that a connection just closing does not keep the
            // frame from the others.
            asio::error_code ec;
            impl_->server.send(c.first, text, websocketpp::frame::opcode::text, ec);
        }
    });
}

void WebServer::send_osc(std::vector<std::string> addresses, std::vector<std::vector<uint8_t>> packets) {
    // Nothing to hand over while no client listens.
    if (impl_->listening.load(std::memory_order_relaxed) == 0) return;
    asio::post(impl_->server.get_io_service(),
               [this, addresses = std::move(addresses), packets = std::move(packets)] {
                   for (auto &c : impl_->clients) {
                       if (c.second.empty()) continue;
                       for (size_t k = 0; k < packets.size(); ++k) {
                           // The match is exact: listening to "/a" does not bring "/a/b".
                           if (!c.second.count(addresses[k])) continue;
                           asio::error_code ec;
                           impl_->server.send(c.first, packets[k].data(), packets[k].size(),
                                              websocketpp::frame::opcode::binary, ec);
                       }
                   }
               });
}

} // namespace orn::serve
