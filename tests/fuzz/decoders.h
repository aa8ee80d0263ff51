// The fuzz decoders: each runs one input in the process's host and returns
// the first fault it found ("" when none). The fuzz targets abort on a fault;
// the corpus replay test reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexil_fuzz {

// The input as a sequence of actions on a small patch: inlet messages,
// attribute writes, bindto paths, cords, renames, frees, new boxes, storage
// store and recall, patch saves and loads, queue runs.
std::string run_messages(const uint8_t *data, size_t size);

// The input as a patch file, opened by the loader; a file that loads is
// saved, loaded again and saved again, which must give the same bytes.
std::string run_patch_files(const uint8_t *data, size_t size);

// The input as "prestore" chunks and other messages that reach instances
// before their `load`, then the load, output and free.
std::string run_restore_chunks(const uint8_t *data, size_t size);

// The input as lines of orn's command language, run by orn's interpreter on
// the fuzz patch in a host of their own, which ends with them.
std::string run_orn_commands(const uint8_t *data, size_t size);

// `orn serve` on the host's side (when it is built): OSC datagrams and
// decoded messages applied to the fuzz patch at its addresses, and OSCQuery
// requests answered from its namespace.
std::string run_osc_dispatch(const uint8_t *data, size_t size);
std::string run_oscquery_requests(const uint8_t *data, size_t size);

// The decoder of a corpus folder name ("messages", "patch_files",
// "restore_chunks", "orn_commands", and with `orn serve` "osc_dispatch",
// "oscquery_requests"), or none.
using Decoder = std::string (*)(const uint8_t *, size_t);
Decoder decoder_named(const std::string &name);

} // namespace vexil_fuzz
