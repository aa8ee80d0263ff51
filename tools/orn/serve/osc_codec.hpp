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

// Decodes one datagram. Type tags: i, h and c are integers; f and d floats;
// s and S symbols; T and F the integers 1 and 0; N and I add no atom.
Decoded decode_packet(const void *data, size_t size, OscMessage *out);

// The packet of a message: integers as i (h beyond 32 bits), floats as f,
// symbols as s.
std::vector<uint8_t> encode_packet(const OscMessage &m);

} // namespace orn::serve
