// Patch files of many instances, as text: the benchmarks open them, and the
// fuzzing of patch files starts from them. Each instance is a vexil with a
// saved value and a scripting name; a storage object sits at the top.
#pragma once

#include <sstream>
#include <string>

namespace vexil_test {

enum class Layout { Flat, Spread };

// Spread layout: chains of subpatchers eight deep, each patcher of a chain
// holding 25 instances (200 a chain); the top holds the storage object and
// the chains. Flat: the storage object and every instance in the top patcher.
constexpr int kChainDepth = 8;
constexpr int kPerPatcher = 25;

inline void write_vexil(std::ostringstream &out, int id, long index) {
    out << "{\"id\": " << id << ", \"text\": \"vexil v" << index << "\", \"varname\": \"v" << index
        << "\", \"data\": {\"restore\": [" << index << "]}}";
}

// The boxes of one patcher of a chain at depth (1..kChainDepth), holding the
// instances from *next on, and the rest of the chain below it.
inline void write_chain_level(std::ostringstream &out, int depth, long *next, long n) {
    out << "{\"name\": \"l" << depth << "\", \"boxes\": [";
    int id = 0;
    for (int k = 0; k < kPerPatcher && *next < n; ++k) {
        if (id) out << ", ";
        write_vexil(out, ++id, (*next)++);
    }
    if (depth < kChainDepth && *next < n) {
        if (id) out << ", ";
        out << "{\"id\": " << ++id << ", \"text\": \"patcher l" << depth + 1 << "\", \"varname\": \"l"
            << depth + 1 << "\", \"patcher\": ";
        write_chain_level(out, depth + 1, next, n);
        out << "}";
    }
    out << "], \"cords\": []}";
}

inline std::string patch_text(Layout layout, long n) {
    std::ostringstream out;
    out << "{\"format\": \"orn-patch\", \"version\": 1, \"patcher\": {\"name\": \"bench\", \"boxes\": [";
    out << "{\"id\": 1, \"text\": \"vexilstorage\", \"varname\": \"presets\"}";
    int id = 1;
    long next = 0;
    while (next < n) {
        out << ", ";
        if (layout == Layout::Flat) {
            write_vexil(out, ++id, next++);
            continue;
        }
        ++id;
        out << "{\"id\": " << id << ", \"text\": \"patcher l1\", \"varname\": \"c" << id
            << "\", \"patcher\": ";
        write_chain_level(out, 1, &next, n);
        out << "}";
    }
    out << "], \"cords\": []}}\n";
    return out.str();
}

} // namespace vexil_test
