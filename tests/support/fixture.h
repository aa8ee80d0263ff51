// A fresh host with the module loaded, for every test of the module.
#pragma once

#include "support/host_fixture.h"

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <string>
#include <vector>

namespace vexil_test {

// The module loaded and a top patcher made for the test (top).
class HostTest : public HostBase {
  protected:
    void SetUp() override;

    // Saves patcher and opens the text in a fresh host, with the module and
    // the fixture's classes, as a user closing the patch and opening it again;
    // the queues have run. Every pointer the test held is gone afterwards.
    // Returns the opened patcher, none when it could not be opened; *saved
    // receives the text when given.
    void *reopen(void *patcher, std::string *saved = nullptr);
    // reopen, expecting the opened patcher to save to the same text, and
    // the console errors and warnings while it opens to be `messages`. The
    // console and the print log are cleared afterwards.
    void *expect_round_trip(void *patcher, const std::vector<std::string> &messages = {});
};

// Atoms from a short text ("foo 1 2.5"), parsed as a patch file would.
std::vector<orn_atom> atoms(const std::string &text);
// Atoms as text ("foo 1 2.5").
std::string text_of(long argc, const orn_atom *argv);

} // namespace vexil_test
