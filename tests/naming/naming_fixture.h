// Fixtures of the naming tests.
#pragma once

#include "support/fixture.h"
#include "vexil.h"

#include <string>
#include <vector>

namespace vexil_test {

// A notification an observer received.
struct Notification {
    orn_symbol *msg;
    void *sender;
};

// A fresh host with the module loaded, and the module globals that the naming
// routines compiled into this program read.
class NamingTest : public HostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A patcher of its own for one case of a table.
    void *fresh_patcher() { return orn::patcher_new(); }
    // The voice patcher of that index of a "voices" box.
    static void *voice(void *box, long index);
    // The box's scripting name as text; "" when it has none.
    static std::string varname(void *box);

    // A box made from text in patcher, with load run.
    void *make_box(void *patcher, const std::string &text, const char *varname = nullptr);
    static vexil_object *instance(void *box) { return static_cast<vexil_object *>(jbox_get_object(box)); }
    // A nested chain of depth "patcher" boxes below parent; the innermost patcher.
    void *nest(void *parent, long depth, std::vector<void *> *holders = nullptr);
    // The instance's "bubble_now" with a message (none: the default one).
    static void bubble(vexil_object *x, orn_symbol *message = nullptr);
    // An object attached to server that records what it is told.
    void *observe(void *server);
    const std::vector<Notification> &notifications() const { return observed_; }

private:
    std::vector<void *> observers_;
    std::vector<Notification> observed_;
    friend void *observer_notify(void *, orn_symbol *, orn_symbol *, void *, void *);
};

// A symbol's text, "<none>" for none.
std::string text(const orn_symbol *s);

} // namespace vexil_test
