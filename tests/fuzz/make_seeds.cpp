// Writes the large seeds of the patch-file fuzzing into a folder: patches too
// large to keep in the repository, so that the fuzzer's inputs reach long
// tokens and deep structures from the start.
//   fuzz_seeds FOLDER
#include "support/large_patches.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string document(const std::string &boxes, const std::string &cords = "") {
    return "{\"format\": \"orn-patch\", \"version\": 1, \"patcher\": {\"boxes\": [" + boxes +
           "], \"cords\": [" + cords + "]}}\n";
}

// Symbols far longer than any name: a scripting name, a saved value, an
// attribute's text and a box argument.
std::string long_symbols() {
    std::string name(40000, 'n'), value(200000, 'v'), label(100000, 'l');
    return document("{\"id\": 1, \"text\": \"number\", \"varname\": \"" + name +
                        "\", \"attributes\": {\"label\": [\"" + label +
                        "\"]}}, "
                        "{\"id\": 2, \"text\": \"vexil s @bindto " +
                        name +
                        "\", \"varname\": \"s\", "
                        "\"data\": {\"restore\": [\"" +
                        value +
                        "\", 1, 2.5]}}, "
                        "{\"id\": 3, \"text\": \"print out\", \"varname\": \"out\"}",
                    "{\"source\": 2, \"outlet\": 0, \"destination\": 3, \"inlet\": 0}");
}

// Patchers nested 64 deep, an instance in each, the deepest bound by a path
// through all of them to a number at the bottom.
std::string deep_patchers() {
    const int depth = 64;
    std::string path, inner = "{\"id\": 1, \"text\": \"number\", \"varname\": \"num\"}";
    for (int level = depth; level >= 1; --level) {
        std::string name = "l" + std::to_string(level);
        inner = "{\"id\": 1, \"text\": \"vexil v" + std::to_string(level) + "\", \"varname\": \"v" +
                std::to_string(level) + "\", \"data\": {\"restore\": [" + std::to_string(level) + "]}}, " +
                "{\"id\": 2, \"text\": \"patcher " + name + "\", \"varname\": \"" + name +
                "\", \"patcher\": {\"boxes\": [" + inner + "], \"cords\": []}}";
    }
    for (int level = 1; level <= depth; ++level)
        path += "l" + std::to_string(level) + ":";
    return document(inner + ", {\"id\": 3, \"text\": \"vexil deep @bindto " + path +
                    "num\", \"varname\": \"deep\"}");
}

// A saved value of arrays nested thousands deep, and as deep an object.
std::string deep_values() {
    const int depth = 5000;
    std::string arrays = std::string(depth, '[') + "1" + std::string(depth, ']');
    std::string objects;
    for (int i = 0; i < depth; ++i)
        objects += "{\"k\": ";
    objects += "1" + std::string(depth, '}');
    return document("{\"id\": 1, \"text\": \"vexil a\", \"varname\": \"a\", \"data\": {\"restore\": [" +
                    arrays +
                    "]}}, {\"id\": 2, \"text\": \"vexil b\", \"varname\": \"b\", \"data\": {\"restore\": [" +
                    objects + "]}}");
}

bool write(const std::filesystem::path &file, const std::string &text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", file.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok =
        write(dir / "instances_10000.json", vexil_test::patch_text(vexil_test::Layout::Spread, 10000)) &&
        write(dir / "instances_flat_1000.json", vexil_test::patch_text(vexil_test::Layout::Flat, 1000)) &&
        write(dir / "long_symbols.json", long_symbols()) &&
        write(dir / "deep_patchers.json", deep_patchers()) && write(dir / "deep_values.json", deep_values());
    return ok ? 0 : 1;
}
