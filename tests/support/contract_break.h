// Telling a contract break from other console errors: the host's boundary
// check prints "<call>: <what>" tied to no object, where call is a host call.
// Host calls have an underscore in their names, but for the few listed; box
// texts that name no class ("foo_bar: no such object") are the user's
// mistakes, not contract breaks.
#pragma once

#include <orn/runtime.h>

#include <cctype>
#include <string>

namespace vexil_test {

inline bool is_contract_break(const orn::ConsoleLine &line) {
    if (line.kind != orn::ConsoleKind::Error || line.object) return false;
    const std::string &t = line.text;
    size_t colon = t.find(": ");
    if (colon == std::string::npos || colon == 0) return false;
    std::string call = t.substr(0, colon);
    for (char c : call)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_'))
            return false;
    for (const std::string tail : {": no such object", ": could not be made"})
        if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
            return false;
    return call.find('_') != std::string::npos || call == "freeobject" || call == "zgetfn" ||
           call == "gensym";
}

} // namespace vexil_test
