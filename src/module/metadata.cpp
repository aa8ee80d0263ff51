// The metadata document that the host reads from the module file: one JSON
// member with CR LF line ends, kept in a section of its own name. The array
// is spelt out character by character so that no terminating NUL joins it.
#include "vexil.h"

namespace {

[[gnu::section("Q58OBJECTPROPERTIES"), gnu::used]] const char metadata[38] = {
    '{', '\r', '\n', ' ', ' ', '"', 'q', '5', '8', 'f', 'a', 'c', 't', 'o', 'r',  'y',  'e', 'x',  't',
    'e', 'r',  'n',  'a', 'l', '"', ' ', ':', ' ', '"', 'y', 'e', 's', '"', '\r', '\n', '}', '\r', '\n',
};

} // namespace
