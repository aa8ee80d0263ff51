// A libFuzzer target: VEXIL_FUZZ_DECODER names the decoder it runs.
#include "decoders.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string fault = vexil_fuzz::VEXIL_FUZZ_DECODER(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
