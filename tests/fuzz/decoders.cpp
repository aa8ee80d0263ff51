#include "decoders.h"

namespace vexil_fuzz {

Decoder decoder_named(const std::string &name) {
    if (name == "messages") return run_messages;
    if (name == "patch_files") return run_patch_files;
    if (name == "restore_chunks") return run_restore_chunks;
    if (name == "orn_commands") return run_orn_commands;
    return nullptr;
}

} // namespace vexil_fuzz
