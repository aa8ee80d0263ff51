// OSC packets to and from plain messages, through liblo: the type tags that
// become atoms, and what a packet may not be.
#pragma once

#include "wire.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orn::serve {

// The largest datagram read, the longest address and the most arguments a
// message may have: a vexil's inlet takes at most 256 atoms.
constexpr size_t kMaxPacketBytes = 8192;
constexpr size_t kMaxAddressBytes = 1024;
constexpr size_t kMaxArguments = 256;

// Decodes one datagram holding a message (a bundle is unsupported here:
// OscDecoder reads it). Type tags: i, h and c are integers; f and d floats;
// s and S symbols; T and F the integers 1 and 0; N and I add no atom.
Decoded decode_packet(const void *data, size_t size, OscMessage *out);

// Decodes datagrams, bundles among them: the messages of a bundle, and of the
// bundles inside it, in their order, their time tags ignored. liblo reads a
// bundle only by dispatching it to a server of its own: one made for that
// alone, at the first bundle, on a local socket whose name is taken away at
// once. Used from one thread.
class OscDecoder {
  public:
    OscDecoder() = default;
    ~OscDecoder();
    OscDecoder(const OscDecoder &) = delete;
    OscDecoder &operator=(const OscDecoder &) = delete;

    // The messages of a datagram into out (emptied first): one, or a
    // bundle's. A bundle gives all of its messages or none: what its first
    // element that is no message to apply is makes the whole bundle that
    // (a bundle liblo cannot read is malformed). An empty bundle gives none.
    Decoded decode(const void *data, size_t size, std::vector<OscMessage> *out);

  private:
    void *dispatcher_ = nullptr; // the liblo server, once a bundle came
};

// The packet of a message: integers as i (h beyond 32 bits), floats as f,
// symbols as s.
std::vector<uint8_t> encode_packet(const OscMessage &m);

} // namespace orn::serve
