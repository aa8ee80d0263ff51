// The presets of the storage objects of a patch, as `orn presets` shows them.
#pragma once

#include <iosfwd>

namespace orn::cli {

// For every vexilstorage box under top, in patch order: its box, then a
// table with a row per client path and a column per preset (its number and
// name), each cell the client's value in that preset, "-" for none. With
// json, the same as a JSON array: for each box its path and its presets in
// the form of a presets file.
void print_presets(void *top, std::ostream &out, bool json);

} // namespace orn::cli
