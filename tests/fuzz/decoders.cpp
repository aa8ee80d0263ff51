#include "decoders.h"

namespace vexil_fuzz {

Decoder decoder_named(const std::string &name) {
    if (name == "messages") return run_messages;
    if (name == "patch_files") return run_patch_files;
    if (name == "restore_chunks") return run_restore_chunks;
    return nullptr;
}

} // namespace vexil_fuzz
