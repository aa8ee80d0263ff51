// Small helpers for the tests of the module entry, the object core and the
// storage hints: instances in a patch with a print box on their left outlet,
// messages from text, attribute and value reads as text.
#pragma once

#include "support/fixture.h"
#include "vexil.h"

#include <string>
#include <vector>

namespace vexil_test {

// The vexil held by a box (none when the box has no object).
vexil_object *vexil_of(void *box);

// A vexil box whose left outlet reaches a print box labelled `label`.
struct Probe {
    void *box = nullptr;
    vexil_object *x = nullptr;
    void *print = nullptr;
};
Probe make_probe(void *patcher, const std::string &text, const std::string &label = "out");
// Frees both boxes of a probe.
void free_probe(const Probe &p);

// A fresh host that makes ready instances: made by hand, with `load` run.
class CoreTest : public HostTest {
  protected:
    // A vexil foo (with args) and its print box, ready, the print log cleared.
    Probe ready(const std::string &args = "");
};

// A CoreTest with one ready vexil foo in box and x, console and print log cleared.
class OneVexilTest : public CoreTest {
  protected:
    void SetUp() override;
    void *box = nullptr;
    vexil_object *x = nullptr;
};

// Runs the host's queues (a vexil made by hand runs `load` from there).
void run_queues();

// What print boxes labelled `label` received, oldest first.
std::vector<std::string> printed(const std::string &label = "out");

// A message from text to a box's left inlet: "5" an int, "0.5" a float,
// "1 2" a list, "foo 1 2" the message foo; "" a bang.
orn_err send(void *box, const std::string &message);
// The same with an explicit selector ("list 1 2", "prestore 5 0 10").
orn_err send_selector(void *box, const std::string &selector, const std::string &args);

// Attribute reads and writes by name, as text.
std::string attr_text(void *x, const std::string &attr);
orn_err set_attr(void *x, const std::string &attr, const std::string &text);

// The value as "getvalueof" hands it out; "<err N>" on an error result.
std::string value_text(void *x);
// The value as atoms (the caller's copy); object atoms point to the stored objects.
std::vector<orn_atom> value_atoms(void *x);

// An object attached to `server` that records the messages of every
// notification it receives, with their senders, their data and the innermost
// event frame at the time (kind, subtype and object; 0 and none without one).
// Freed with the host.
struct Notice {
    orn_symbol *msg;
    void *sender;
    void *data = nullptr;
    long frame_kind = 0, frame_subtype = 0;
    void *frame_object = nullptr;
};
void *make_observer(void *server, std::vector<Notice> *log);
// How many of the heard notifications carry msg.
long notice_count(const std::vector<Notice> &log, orn_symbol *msg);

// The self-value attribute's type, through its type query; "<none>" without one.
std::string self_type(vexil_object *x);

} // namespace vexil_test
