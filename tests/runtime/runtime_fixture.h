// A fresh host without the module, and a recording client class ("probe")
// for the runtime's own tests.
#pragma once

#include "support/host_fixture.h"

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <string>
#include <vector>

namespace runtime_test {

// One notification a probe received.
struct Notice {
    void *client;
    orn_symbol *msg;
    void *sender;
    void *data;
};

// A probe: an object whose "notify" records what it receives and may run a
// hook (to detach or free things during delivery).
struct Probe {
    orn_object ob;
    void (*on_notify)(Probe *self, const Notice &n);
    void *user;
};

// The host without the module, with the probe class registered.
class RuntimeTest : public vexil_test::HostBase {
  public:
    // Every notice any probe received since SetUp.
    static std::vector<Notice> notices;

  protected:
    void SetUp() override;

    orn_class *probe_class = nullptr;

    Probe *new_probe();
    // Notices received by client, in order.
    std::vector<Notice> notices_of(void *client) const;
};

orn_atom long_atom(orn_long v);
orn_atom float_atom(double v);
orn_atom sym_atom(const char *s);
std::string text_of(long argc, const orn_atom *argv);

} // namespace runtime_test
