// What the network threads and the host's main loop hand each other: plain
// values only (no host type, no pointer into the patch), and the one
// thread-safe mailbox that carries them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orn::serve {

// One argument of a decoded OSC message, already in the host's terms: an
// integer, a float or a symbol's text.
struct OscArg {
    enum class Kind : uint8_t { Int, Float, Symbol };
    Kind kind = Kind::Int;
    int64_t i = 0;
    double f = 0;
    std::string s;
};

struct OscMessage {
    std::string address;
    std::vector<OscArg> args;
};

// What decoding made of a datagram.
enum class Decoded : uint8_t {
    Message,     // a message, handed on
    Malformed,   // not an OSC message liblo can read
    TooLong,     // over a limit of osc_codec.hpp
    Unsupported, // a type tag that maps to no atom (blob, MIDI, time tag, colour)
};

// What reaches the host's main loop: an OSC datagram, an OSCQuery request to
// answer (id names it for the reply), or a line of orn's command language.
struct Inbound {
    enum class Kind : uint8_t { Osc, Query, Command };
    Kind kind = Kind::Osc;
    std::vector<OscMessage> osc;        // Osc: the datagram's message, or its bundle's, in order
    Decoded decoded = Decoded::Message; // Osc: a datagram that gave no message is only counted
    uint64_t id = 0;
    std::string path, query; // Query: the decoded path and the query text
    std::string line;        // Command
};

// What the host hands back: a change to send as OSC, a text frame for every
// WebSocket client, or the reply to a request.
struct Outbound {
    enum class Kind : uint8_t { Osc, Text, Reply };
    Kind kind = Kind::Osc;
    OscMessage osc;
    std::string text; // Text: the frame; Reply: the body
    uint64_t id = 0;
    int status = 200;
};

// A queue that any thread may fill and one thread drains, a batch at a time.
template <class T> class Mailbox {
  public:
    void push(T item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    // Moves the items in, as long as fewer than limit wait; returns how many
    // did not fit (they are dropped).
    size_t push_all(std::vector<T> &items, size_t limit = SIZE_MAX) {
        if (items.empty()) return 0;
        size_t dropped = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (T &i : items) {
                if (items_.size() < limit)
                    items_.push_back(std::move(i));
                else
                    ++dropped;
            }
        }
        items.clear();
        ready_.notify_one();
        return dropped;
    }
    // Moves every waiting item into out (emptied first), waiting up to wait
    // for one to arrive; false when none came.
    bool take(std::vector<T> &out, std::chrono::microseconds wait) {
        out.clear();
        std::unique_lock<std::mutex> lock(mutex_);
        if (items_.empty() && !closed_)
            ready_.wait_for(lock, wait, [&] { return !items_.empty() || closed_; });
        out.swap(items_);
        return !out.empty();
    }
    // Wakes the waiting thread for good: take no longer waits.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<T> items_;
    bool closed_ = false;
};

} // namespace orn::serve
