// Fixtures of the binding tests: a fresh host with the module loaded, small
// patches of vexil, number and test boxes, an observer that records the
// notifications of what it is attached to, and an object that answers
// "isvexil" without being a vexil.
#pragma once

#include "support/core_helpers.h"

#include <string>
#include <vector>

namespace vexil_test {

// A notification an observer received.
struct Heard {
    void *listener; // the observer that heard it
    orn_symbol *msg;
    void *sender;
    void *data;
};

class BindingTest : public HostTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A box made from text in patcher (top when none), with the queues run.
    void *make(const std::string &text, const char *varname = nullptr, void *patcher = nullptr);
    // A vexil box with a print box labelled `label` on its left outlet, queues run.
    Probe probe(const std::string &text, const std::string &label = "out", void *patcher = nullptr);
    // The subpatcher of a new "patcher NAME" box in patcher (top when none).
    void *subpatcher(const std::string &name, void *patcher = nullptr, void **holder = nullptr);

    // "bindto" sent to a box: with the path's text, with no argument, with the empty symbol.
    void bindto(void *box, const std::string &path);
    void bindto_nothing(void *box);
    void bindto_empty(void *box);

    // An object attached to server that records what it is told.
    void *observe(void *server);
    const std::vector<Heard> &heard() const { return heard_; }
    // How many notifications msg heard (by listener, when given).
    long heard_count(orn_symbol *msg, void *listener = nullptr) const;
    void forget_heard() { heard_.clear(); }

    // Error and warning texts since the last call (print boxes' posts left
    // out), and the print lines of one label. take_console clears the
    // console, take_printed every print line.
    std::vector<std::string> take_console();
    std::vector<std::string> take_printed(const std::string &label = "out");

    // The box's scripting name; "" when it has none.
    static std::string varname(void *box);
    // The instance's bindto as text; "<none>" for none.
    static std::string bindto_text(vexil_object *x);
    // The value as the instance hands it out.
    static std::string value(void *x) { return value_text(x); }
    // True when x is attached to server as its client.
    static bool attached(void *x, void *server);
    // The cords leaving the box's middle outlet, as "<dest varname>:<inlet>".
    std::vector<std::string> middle_cords(void *box);

  private:
    std::vector<void *> observers_;
    std::vector<Heard> heard_;
    friend void *binding_observer_notify(void *, orn_symbol *, orn_symbol *, void *, void *);
};

std::string sym_text(const orn_symbol *s);

} // namespace vexil_test
