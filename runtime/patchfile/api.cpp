// Loading and saving patch files from the host's control interface.
#include "patchfile/patchfile.hpp"

#include <orn/runtime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace orn::rt {
namespace {

uint64_t g_size_limit = kDefaultPatchSizeLimit;

// At most this many bytes of a JSON pointer and of a message go into an error line.
constexpr size_t kPlaceBytes = 120;
constexpr size_t kMessageBytes = 400;

// One console error naming the file and the place (error_line).
void report(const std::string &name, const PatchError &e) { error("%s", error_line(name, e).c_str()); }

std::string too_large() {
    return "larger than the limit for a patch file (" + std::to_string(g_size_limit) + " bytes)";
}

std::string cannot_read(int err) { return std::string("cannot read the file: ") + std::strerror(err); }

// The next bytes of a file: how many, 0 at its end, -1 (errno) when it cannot be read.
ssize_t read_some(int fd, char *buffer, size_t size) {
    while (true) {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Reads a plan and builds its patch; one console error when it cannot.
void *load(const std::function<PatcherPlan()> &read, const std::string &name) {
    try {
        rt::PatcherPlan plan = read();
        void *top = rt::build_patch(plan);
        // What the host and the objects did while it was made is not an edit.
        rt::patch_clean(rt::as_patcher(top), nullptr);
        return top;
    } catch (const rt::PatchError &e) {
        rt::report(name, e);
    } catch (const std::bad_alloc &) {
        error("%s: out of memory while loading", name.c_str());
    } catch (const std::exception &e) {
        error("%s: %s", name.c_str(), excerpt(e.what(), kMessageBytes).c_str());
    }
    return nullptr;
}

// A file opened for reading a document of at most the limit's size, and
// what it says of itself. A file that cannot be opened, a folder and a
// regular file larger than the limit throw, without a place.
struct Opened {
    int fd = -1;
    struct stat st {};
    explicit Opened(const std::string &path) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw PatchError("", std::string("cannot open the file: ") + std::strerror(errno));
        if (::fstat(fd, &st) != 0) fail(cannot_read(errno));
        if (S_ISDIR(st.st_mode)) fail(cannot_read(EISDIR));
        if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > g_size_limit) fail(too_large());
    }
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
    ~Opened() {
        if (fd >= 0) ::close(fd);
    }
    [[noreturn]] void fail(const std::string &why) {
        ::close(fd);
        fd = -1;
        throw PatchError("", why);
    }
    // The file's next bytes as a text source: one that cannot be read, or
    // that passes the limit, throws.
    TextSource source() {
        return [this](char *buffer, size_t size) -> size_t {
            ssize_t n = read_some(fd, buffer, size);
            if (n < 0) throw PatchError("", cannot_read(errno));
            total_ += uint64_t(n);
            if (total_ > g_size_limit) throw PatchError("", too_large());
            return size_t(n);
        };
    }

  private:
    uint64_t total_ = 0;
};

// Loads a file of at most the limit's size; one console error with the
// system's reason when it cannot be read or is larger. A regular file says
// its size and is read as it is parsed; anything else (a pipe, a device) is
// read whole first, until it ends or passes the limit.
void *load_file(const std::string &path) {
    std::unique_ptr<Opened> file;
    try {
        file = std::make_unique<Opened>(path);
    } catch (const PatchError &e) {
        report(path, e);
        return nullptr;
    }
    const struct stat &st = file->st;
    TextSource more = file->source();
    if (S_ISREG(st.st_mode)) return load([&] { return rt::read_patch(more); }, path);
    std::string text;
    try {
        char chunk[1 << 16];
        while (size_t n = more(chunk, sizeof chunk))
            text.append(chunk, n);
    } catch (const PatchError &e) {
        report(path, e);
        return nullptr;
    } catch (const std::exception &) {
        error("%s: out of memory while reading the file", path.c_str());
        return nullptr;
    }
    return load(
        [&] {
            rt::PatcherPlan plan = rt::read_patch(text);
            std::string().swap(text);
            return plan;
        },
        path);
}

} // namespace

std::string error_line(const std::string &name, const PatchError &e) {
    std::string place = e.place;
    if (place.size() > kPlaceBytes)
        place =
            excerpt(place, kPlaceBytes / 3) + excerpt(place, kPlaceBytes - kPlaceBytes / 3, true).substr(3);
    else
        place = excerpt(place, kPlaceBytes);
    std::string what = excerpt(e.what(), kMessageBytes);
    bool line_col = !place.empty() && place[0] != '/' && place.find(':') != std::string::npos;
    if (line_col) return name + ":" + place + ": " + what;
    if (place.empty()) return name + ": " + what;
    return name + ": " + place + ": " + what;
}

Json read_json_file(const std::string &path) {
    Opened file(path);
    return read_json(file.source());
}

} // namespace orn::rt

namespace orn {

void patch_set_size_limit(uint64_t bytes) { rt::g_size_limit = bytes ? bytes : kDefaultPatchSizeLimit; }

uint64_t patch_size_limit() { return rt::g_size_limit; }

void *patch_load_text(const std::string &text, const std::string &name) {
    if (text.size() > rt::g_size_limit) {
        error("%s: %s", name.c_str(), rt::too_large().c_str());
        return nullptr;
    }
    return rt::load([&] { return rt::read_patch(text); }, name);
}

void *patch_load_file(const std::string &path) { return rt::load_file(path); }

std::string json_layout(const std::string &json) {
    try {
        return rt::json_text(rt::Json::parse(json));
    } catch (const std::exception &) {
        return json;
    }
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
