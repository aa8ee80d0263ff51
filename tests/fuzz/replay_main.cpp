// Runs fuzz inputs through a decoder outside the fuzzer, to follow one under
// a debugger or valgrind:  fuzz_replay TARGET FILE...
#include "decoders.h"
#include "host_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_replay messages|patch_files|restore_chunks|orn_commands FILE...\n");
        return 2;
    }
    vexil_fuzz::Decoder decode = vexil_fuzz::decoder_named(argv[1]);
    if (!decode) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }
    // With VEXIL_FUZZ_TIMES set, each input's time (µs) is printed before its
    // name to standard error, to find the inputs that cost the most.
    const bool timed = std::getenv("VEXIL_FUZZ_TIMES") != nullptr;
    int faults = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A trace names each input, so that the traces of one input in runs of
        // different orders can be told apart and compared.
        vexil_fuzz::trace_detail(std::string("input ") + argv[i]);
        auto start = std::chrono::steady_clock::now();
        std::string fault = decode(bytes.data(), bytes.size());
        if (timed)
            std::fprintf(stderr, "%lld %s\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                    std::chrono::steady_clock::now() - start)
                                                    .count()),
                         argv[i]);
        if (!fault.empty()) {
            std::printf("%s: %s\n", argv[i], fault.c_str());
            ++faults;
        }
    }
    vexil_fuzz::end_fuzz_host();
    return faults ? 1 : 0;
}
