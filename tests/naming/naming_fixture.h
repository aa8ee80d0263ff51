// Fixtures of the naming tests.
#pragma once

#include "support/core_helpers.h"

#include <string>
#include <vector>

namespace vexil_test {

// A fresh host with the module loaded, and the module globals that the naming
// routines compiled into this program read.
class NamingTest : public HostTest {
  protected:
    void SetUp() override;

    // A patcher of its own for one case of a table.
    void *fresh_patcher() { return orn::patcher_new(); }
    // The voice patcher of that index of a "voices" box.
    static void *voice(void *box, long index);
    // The box's scripting name as text; "" when it has none.
    static std::string varname(void *box);

    // A box made from text in patcher, with load run.
    static void *make_box(void *patcher, const std::string &text, const char *varname = nullptr);
    // A nested chain of depth "patcher" boxes below parent; the innermost patcher.
    static void *nest(void *parent, long depth, std::vector<void *> *holders = nullptr);
    // The instance's "bubble_now" with a message (none: the default one).
    static void bubble(vexil_object *x, orn_symbol *message = nullptr);
};

// A symbol's text, "<none>" for none.
std::string text(const orn_symbol *s);

} // namespace vexil_test
