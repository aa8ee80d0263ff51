// ELF64 section reading: the file header gives the section header table and
// the index of the section-name string table; sections are found by name.
// Every offset is checked against the file size before use.
#include "loader/elf.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace orn::rt {
namespace {

struct Elf64Header {
    unsigned char ident[16];
    uint16_t type, machine;
    uint32_t version;
    uint64_t entry, phoff, shoff;
    uint32_t flags;
    uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};

struct Elf64Section {
    uint32_t name, type;
    uint64_t flags, addr, offset, size;
    uint32_t link, info;
    uint64_t addralign, entsize;
};

constexpr uint32_t kNoBits = 8; // a section that occupies no file space

bool fits(uint64_t off, uint64_t len, uint64_t total) { return off <= total && len <= total - off; }

} // namespace

ElfResult elf_read_section(const std::string &path, const char *name, std::string *out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return ElfResult::Unreadable;
    // One read of the whole file: the host reads its modules again at every restart.
    std::streamoff length = in.tellg();
    if (length < 0) return ElfResult::Unreadable;
    std::vector<char> file(static_cast<size_t>(length));
    in.seekg(0);
    if (!in.read(file.data(), length)) return ElfResult::Unreadable;
    const uint64_t total = file.size();

    Elf64Header h;
    if (total < sizeof h) return ElfResult::NotElf;
    std::memcpy(&h, file.data(), sizeof h);
    if (std::memcmp(h.ident,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        h.ident[4] != 2 /* 64-bit */ || h.ident[5] != 1 /* little endian */)
        return ElfResult::NotElf;
    if (h.shentsize != sizeof(Elf64Section) || h.shnum == 0 || h.shstrndx >= h.shnum)
        return ElfResult::NoSection;
    if (!fits(h.shoff, uint64_t(h.shnum) * sizeof(Elf64Section), total)) return ElfResult::NotElf;

    auto section = [&](uint16_t i) {
        Elf64Section s;
        std::memcpy(&s, file.data() + h.shoff + uint64_t(i) * sizeof s, sizeof s);
        return s;
    };
    Elf64Section names = section(h.shstrndx);
    if (!fits(names.offset, names.size, total)) return ElfResult::NotElf;
    const size_t want = std::strlen(name);

    for (uint16_t i = 0; i < h.shnum; ++i) {
        Elf64Section s = section(i);
        if (s.name >= names.size || names.size - s.name < want + 1) continue;
        const char *n = file.data() + names.offset + s.name;
        if (std::memcmp(n, name, want + 1) != 0) continue;
        if (s.type == kNoBits) {
            out->clear();
            return ElfResult::Found;
        }
        if (!fits(s.offset, s.size, total)) return ElfResult::NotElf;
        out->assign(file.data() + s.offset, s.size);
        return ElfResult::Found;
    }
    return ElfResult::NoSection;
}

} // namespace orn::rt
