// Loading and saving patch files from the host's control interface.
#include "patchfile/patchfile.hpp"

#include <orn/runtime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace orn::rt {
namespace {

uint64_t g_size_limit = kDefaultPatchSizeLimit;

// At most this many bytes of a JSON pointer and of a message go into an error line.
constexpr size_t kPlaceBytes = 120;
constexpr size_t kMessageBytes = 400;

// One console error naming the file and the place: "file:line:column: what"
// for text that is not JSON, "file: /json/pointer: what" otherwise. The line
// is one line of bounded length: a long pointer keeps its start and its end.
void report(const std::string &name, const PatchError &e) {
    std::string place = e.place;
    if (place.size() > kPlaceBytes)
        place = excerpt(place, kPlaceBytes / 3) + excerpt(place, kPlaceBytes - kPlaceBytes / 3, true).substr(3);
    else
        place = excerpt(place, kPlaceBytes);
    std::string what = excerpt(e.what(), kMessageBytes);
    bool line_col = !place.empty() && place[0] != '/' && place.find(':') != std::string::npos;
    if (line_col)
        error("%s:%s: %s", name.c_str(), place.c_str(), what.c_str());
    else if (place.empty())
        error("%s: %s", name.c_str(), what.c_str());
    else
        error("%s: %s: %s", name.c_str(), place.c_str(), what.c_str());
}

void too_large(const std::string &name) {
    error("%s: larger than the limit for a patch file (%llu bytes)", name.c_str(),
          static_cast<unsigned long long>(g_size_limit));
}

// The whole content of a file of at most the limit's size; false (one console
// error with the system's reason) when it cannot be read or is larger.
bool read_file(const std::string &path, std::string *text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error("%s: cannot open the file: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error("%s: cannot read the file: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error("%s: cannot read the file: %s", path.c_str(), std::strerror(EISDIR));
        return false;
    }
    // A regular file says its size; anything else (a pipe, a device) is read
    // until it ends or passes the limit.
    if (S_ISREG(st.st_mode)) {
        if (uint64_t(st.st_size) > g_size_limit) {
            too_large(path);
            return false;
        }
        text->reserve(size_t(st.st_size));
    }
    char chunk[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error("%s: cannot read the file: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        if (n == 0) return true;
        if (text->size() + size_t(n) > g_size_limit) {
            too_large(path);
            return false;
        }
        text->append(chunk, size_t(n));
    }
}

// Loads text; release, when given, is the text's own string, emptied once the
// text has been read into a plan.
void *load(const std::string &text, const std::string &name, std::string *release) {
    try {
        if (text.size() > g_size_limit) {
            too_large(name);
            return nullptr;
        }
        rt::PatcherPlan plan = rt::read_patch(text);
        if (release) std::string().swap(*release);
        return rt::build_patch(plan);
    } catch (const rt::PatchError &e) {
        rt::report(name, e);
    } catch (const std::bad_alloc &) {
        error("%s: out of memory while loading", name.c_str());
    } catch (const std::exception &e) {
        error("%s: %s", name.c_str(), excerpt(e.what(), kMessageBytes).c_str());
    }
    return nullptr;
}

} // namespace
} // namespace orn::rt

namespace orn {

void patch_set_size_limit(uint64_t bytes) { rt::g_size_limit = bytes ? bytes : kDefaultPatchSizeLimit; }

uint64_t patch_size_limit() { return rt::g_size_limit; }

void *patch_load_text(const std::string &text, const std::string &name) { return rt::load(text, name, nullptr); }

void *patch_load_file(const std::string &path) {
    std::string text;
    try {
        if (!rt::read_file(path, &text)) return nullptr;
    } catch (const std::exception &) {
        error("%s: out of memory while reading the file", path.c_str());
        return nullptr;
    }
    return rt::load(text, path, &text);
}

std::string patch_save_text(void *patcher) {
    rt::Patcher *p = rt::as_patcher(patcher);
    if (!rt::api_check(p != nullptr, "patch_save_text", "not a patcher")) return {};
    try {
        return rt::write_patch(p);
    } catch (const rt::PatchError &e) {
        rt::report(p->d->name ? p->d->name->s_name : "patcher", e);
    }
    return {};
}

} // namespace orn
