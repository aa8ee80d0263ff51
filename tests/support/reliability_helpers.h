// Helpers of the reliability tests: a seeded generator of small random
// patches, exact texts of values and of whole patch trees, host restarts,
// and the host memory check.
#pragma once

#include <gtest/gtest.h>
#include <orn/runtime.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexil_test {

// Shuts the host down and starts a fresh one with the module loaded and the
// console echo off.
void restart_host();

// A fresh host for each test. The host memory is measured with no host
// running, and at the end, after a shutdown, it must be back where it was;
// no contract break may have been printed.
class ReliabilityTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A box from text; the test fails when none is made.
    static void *box(void *patcher, const std::string &text, const char *varname = nullptr);
    // The value of the box's object as text; "<no object>" without one.
    static std::string value_of(void *box);

  private:
    int64_t bytes_before_ = 0;
};

// The host memory live now, and the texts of the console errors that the
// host's boundary check printed ("<call>: <what>", tied to no object).
int64_t host_bytes_live();
std::vector<std::string> contract_breaks();

// The number of cases a seeded test runs: its default, or the number in the
// environment variable when it is set (for longer runs).
long cases_from_env(const char *variable, long fallback);
// The first seed: the default, or VEXIL_SEED from the environment.
uint64_t base_seed(uint64_t fallback);

// An exact text of atoms: the type of each atom, integers in decimal,
// floats by their bits (every NaN alike), symbols quoted, and the contents
// of dictionaries, atom arrays and strings, nested.
std::string exact_text(long argc, const orn_atom *argv);

// Every box of a patcher tree, depth first: a patcher's boxes in order, the
// content of a box (each voice of a voices box) after it.
std::vector<void *> tree_boxes(void *top);

// What each box of the tree keeps in the patch, as exact text: its class,
// and for a vexil its value, for a test.attrs box its attributes. (A number
// box's value is not saved: a vexil bound to it restores it.)
std::vector<std::string> tree_values(void *top);

// An object attached to server that frees the box victim the first time it
// is notified of anything but server's going away: the free happens in the
// middle of whatever made server notify (a store, a storage recall, an
// output). Freed with the host, or with object_free.
void *make_box_freer(void *server, void *victim);
// True once that object has freed its victim.
bool box_freer_fired(void *freer);

// Builds small random patches from a seed: nested subpatchers and voices,
// unbound instances and instances bound by path (to a value, to an
// attribute, into a subpatcher) and by cord, number and attribute boxes,
// storage objects with a stored preset, print boxes, names with blanks and
// other characters, and values of every kind: integers and floats at their
// edges, symbols, lists up to a thousand atoms, messages, dictionaries,
// atom arrays and strings.
class PatchGenerator {
  public:
    explicit PatchGenerator(uint64_t seed) : rng_(seed) {}
    // A new top-level patcher with the generated content, its queued work run.
    void *build();

  private:
    void fill(void *patcher, int depth);
    void fill_voices(void *voices_box);
    void add_vexil(void *patcher, std::vector<std::string> &names, const std::vector<std::string> &targets);
    std::string fresh_name(std::vector<std::string> &names);
    orn_atom value_atom(bool objects, int depth);
    std::vector<orn_atom> value(bool objects);
    double edge_float();
    orn_symbol *symbol();
    size_t below(size_t n) { return size_t(rng_() % n); }
    bool chance(int percent) { return below(100) < size_t(percent); }

    std::mt19937_64 rng_;
    std::vector<void *> objects_;      // objects handed over in values, freed by build
    std::vector<void *> with_initial_; // boxes of instances with an `initial` value
};

} // namespace vexil_test
