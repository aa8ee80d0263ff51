// Reading a fuzz input: the bytes become small numbers, choices, texts and
// atoms. Reading past the end gives zeros, so every input decodes to
// something and a shorter input is a prefix of a longer one's actions.
#pragma once

#include <host/host.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexil_fuzz {

class FuzzInput {
  public:
    FuzzInput(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

    bool done() const { return p_ >= end_; }
    uint8_t byte() { return done() ? 0 : *p_++; }
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    // A number below n (n > 0).
    size_t below(size_t n);
    // One of the items.
    template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }
    // Raw text: a length byte (at most max) and that many bytes.
    std::string text(size_t max);

  private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// True for a text shaped as the host's generated names ("u" and nine digits).
bool generated_name(const char *text);

// Texts as symbols, interned once for the process: picking one costs no
// look-up of its text. A text shaped as a generated name is looked up at
// every pick and only then: the host's generator passes over the names
// looked up since it started again, so the look-up is part of what a pick
// does.
template <size_t N> class Symbols {
  public:
    explicit Symbols(const char *const (&texts)[N]) : texts_(texts) {
        for (size_t i = 0; i < N; ++i) {
            looked_up_[i] = generated_name(texts[i]);
            items_[i] = looked_up_[i] ? nullptr : gensym(texts[i]);
        }
    }
    // One of them, as in.pick(texts) chooses.
    orn_symbol *pick(FuzzInput &in) const {
        size_t i = in.below(N);
        return looked_up_[i] ? gensym(texts_[i]) : items_[i];
    }

  private:
    const char *const (&texts_)[N];
    orn_symbol *items_[N];
    bool looked_up_[N];
};
template <size_t N> Symbols(const char *const (&)[N]) -> Symbols<N>;

// Objects that atoms of an input may point to: dictionaries, atom arrays and
// strings made while decoding, alive until the host shuts down.
struct AtomObjects {
    std::vector<void *> made;
};

// Symbols the decoders draw from: names of the boxes of the fuzz patches,
// attribute names, selectors, paths and texts that reach the parsers' edges.
orn_symbol *interesting_symbol(FuzzInput &in);

// One atom of any kind: integers and floats at their edges, symbols (chosen
// or raw text), empty atoms, and object atoms holding a fresh dictionary,
// atom array or string.
orn_atom fuzz_atom(FuzzInput &in, AtomObjects &objects);

// A count of atoms from 0 to 65,536: mostly small, sometimes at the edges of
// the inlet buffer, rarely a few thousand, and now and then at the edges of a
// short or the largest counts.
long fuzz_count(FuzzInput &in);

// count atoms: the first few decoded one by one, the rest repeating their
// plain atoms, so that a long message costs few input bytes.
std::vector<orn_atom> fuzz_atoms(FuzzInput &in, AtomObjects &objects, long count);

// The first atoms as text and the count, for traces ("foo 1 2.5 ... (40 atoms)").
std::string atoms_text(const std::vector<orn_atom> &atoms);

} // namespace vexil_fuzz
