// The layout of a saved patch text (orn::json_layout, the writer of every
// patch file): which objects and arrays stay on one line, indentation, and
// keys and values written as the JSON library writes them.
#include <orn/runtime.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds compact JSON to orn::json_layout and compares the whole text that comes back. The cases
// pin down when a container is broken up: one that holds only plain values stays on one line at
// any length, an array of small objects does so up to 80 characters, and other nested content goes
// one entry a line, indented by two spaces a level.
TEST(PatchLayout, ObjectsAndArraysAreLaidOutByWhatTheyHold) {
    // The length puts the case exactly on the limit: brackets, braces, key, quotes and the space
    // take 11 characters, and 69 more make 80. The following case adds one x, reaches 81 and is
    // broken up.
    const std::string long_text(69, 'x');
    const struct {
        const char *what;
        std::string json, text;
    } cases[] = {
        {"an object of plain values on one line", R"({"a":1,"b":"x","c":null,"d":true})",
         R"({"a": 1, "b": "x", "c": null, "d": true})"},
        {"an object holding more, one key a line; empty ones stay short",
         R"({"a":{"b":[1,2]},"e":[],"f":{}})",
         "{\n  \"a\": {\n    \"b\": [1, 2]\n  },\n  \"e\": [],\n  \"f\": {}\n}"},
        {"plain values on one line however long",
         "[1111111111,2222222222,3333333333,4444444444,5555555555,6666666666,7777777777,8888888888]",
         "[1111111111, 2222222222, 3333333333, 4444444444, 5555555555, 6666666666, 7777777777, 8888888888]"},
        {"small objects on one line up to 80 characters", R"([{"k":")" + long_text + R"("}])",
         R"([{"k": ")" + long_text + R"("}])"},
        {"small objects one a line past 80", R"([{"k":")" + long_text + R"(x"}])",
         "[\n  {\"k\": \"" + long_text + "x\"}\n]"},
        {"cords one a line",
         R"({"cords":[{"source":11,"outlet":9,"destination":34,"inlet":0},{"source":37,"outlet":5,"destination":36,"inlet":6}]})",
         "{\n  \"cords\": [\n    {\"source\": 11, \"outlet\": 9, \"destination\": 34, \"inlet\": 0},\n"
         "    {\"source\": 37, \"outlet\": 5, \"destination\": 36, \"inlet\": 6}\n  ]\n}"},
        {"nested arrays and objects", R"([[1,[2]],{"a":{"b":1}}])",
         "[\n  [\n    1,\n    [2]\n  ],\n  {\n    \"a\": {\"b\": 1}\n  }\n]"},
        {"escapes in keys and values, other characters as they are, numbers",
         "{\"q\\\"k\\\\\":\"\\u0001\\n\",\"\xc3\xa9\":\"\xe2\x98\x83\",\"x\":[1.5,1e300,-0.0,-7]}",
         "{\n  \"q\\\"k\\\\\": \"\\u0001\\n\",\n  \"\xc3\xa9\": \"\xe2\x98\x83\",\n  \"x\": [1.5, 1e+300, "
         "-0.0, -7]\n}"},
    };
    // The layout ends with a newline, which the expected texts leave out and which is added here.
    for (const auto &c : cases)
        EXPECT_EQ(orn::json_layout(c.json), c.text + "\n") << c.what;
}

} // namespace
