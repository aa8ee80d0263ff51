/*
 * Maps a corpus folder name to the function that runs its inputs; an unknown name, or a serve name
 * without VEXIL_FUZZ_SERVE, gives nullptr, which callers must check.
 */
#include "decoders.h"

namespace vexil_fuzz {

Decoder decoder_named(const std::string &name) {
    if (name == "messages") return run_messages;
    if (name == "patch_files") return run_patch_files;
    if (name == "restore_chunks") return run_restore_chunks;
    if (name == "orn_commands") return run_orn_commands;
#ifdef VEXIL_FUZZ_SERVE
    if (name == "osc_dispatch") return run_osc_dispatch;
    if (name == "oscquery_requests") return run_oscquery_requests;
#endif
    return nullptr;
}

} // namespace vexil_fuzz
