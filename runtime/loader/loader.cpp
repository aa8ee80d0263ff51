// Module loading: the module's metadata document comes from its ELF section
// "Q58OBJECTPROPERTIES"; the library is opened with RTLD_NOW | RTLD_LOCAL and
// stays open for the life of the process (modules keep host symbols and their
// own classes' routines in globals). ext_main runs once per host session.
#include "loader/loader.hpp"
#include "core/internal.hpp"
#include "loader/elf.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

namespace orn::rt {
namespace {

constexpr const char *kMetadataSection = "Q58OBJECTPROPERTIES";

struct Loaded {
    void *handle = nullptr;
    std::string metadata;
    long main_result = 0;
};

std::unordered_map<std::string, Loaded> &libraries() {
    static auto *m = new std::unordered_map<std::string, Loaded>;
    return *m;
}

std::unordered_set<std::string> &started() {
    static auto *s = new std::unordered_set<std::string>;
    return *s;
}

} // namespace

void loader_reset() { started().clear(); }

} // namespace orn::rt

namespace orn {

ORN_API bool load_module(const std::string &path, ModuleInfo *info) {
    using namespace orn::rt;
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0) {
        error("%s: no such file", path.c_str());
        return false;
    }
    if (!S_ISREG(sb.st_mode)) {
        error("%s: not a module file", path.c_str());
        return false;
    }
    auto it = libraries().find(path);
    if (it == libraries().end()) {
        Loaded lib;
        switch (elf_read_section(path, kMetadataSection, &lib.metadata)) {
        case ElfResult::Unreadable:
            error("%s: cannot read the file", path.c_str());
            return false;
        case ElfResult::NotElf:
            error("%s: not a module (not a shared library)", path.c_str());
            return false;
        case ElfResult::NoSection:
        case ElfResult::Found:
            break;
        }
        dlerror();
        lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) {
            const char *why = dlerror();
            error("%s: cannot open module (%s)", path.c_str(), why ? why : "unknown reason");
            return false;
        }
        it = libraries().emplace(path, std::move(lib)).first;
    }
    Loaded &lib = it->second;
    if (!started().count(path)) {
        using Main = decltype(&ext_main);
        auto main = reinterpret_cast<Main>(dlsym(lib.handle, "ext_main"));
        if (!main) {
            error("%s: no entry point ext_main", path.c_str());
            return false;
        }
        started().insert(path);
        lib.main_result = main(nullptr);
    }
    if (info) {
        info->path = path;
        info->metadata = lib.metadata;
        info->main_result = lib.main_result;
    }
    return true;
}

} // namespace orn
