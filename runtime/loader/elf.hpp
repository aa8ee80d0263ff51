// Reading one section of an ELF64 file.
#pragma once

#include <string>

namespace orn::rt {

enum class ElfResult { Found, NoSection, NotElf, Unreadable };

// Reads the section called name from the ELF64 file at path into *out.
ElfResult elf_read_section(const std::string &path, const char *name, std::string *out);

} // namespace orn::rt
