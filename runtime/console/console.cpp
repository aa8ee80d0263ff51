// Console lines: kept with their kind and object for tools and tests, and
// echoed to standard error as "<classname>: <text>" (errors and warnings
// with a prefix there only).
#include "console/console.hpp"
#include "core/internal.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orn::rt {
namespace {

// Turns each message into a line that is kept in memory and, while the echo is on, also written to
// standard error. The C entry points pass their variable arguments to console_add, which formats
// them and hands the text to console_add_text, where the object's class name becomes the label.
// All of them share one Console, whose lines stay in the order they were added until a reset or
// clear.
struct Console {
    std::vector<ConsoleLine> lines;
    bool echo = true;
};

// Never deleted, so messages posted during static destruction still find it.
Console &con() {
    static Console *c = new Console;
    return *c;
}

std::string format(const char *fmt, va_list ap) {
    if (!fmt) return {};
    va_list copy;
    // The first pass uses up the copy, leaving ap intact for a second pass.
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the closing 0: 255 characters fit in small, 256 need the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

} // namespace

void console_add(ConsoleKind kind, void *object, const char *fmt, va_list ap) {
    console_add_text(kind, object, format(fmt, ap));
}

void console_add_text(ConsoleKind kind, void *object, std::string text) {
    ConsoleLine line{kind, object, {}, std::move(text)};
    // The object is read only once state_of has found it live; none or a freed object leaves the
    // label empty.
    if (ObjectState *s = state_of(object); s && static_cast<orn_object *>(object)->o_class) {
        (void)s;
        orn_symbol *name = static_cast<orn_object *>(object)->o_class->name;
        if (name) line.label = name->s_name;
    }
    if (con().echo) {
        const char *prefix = "";
        if (kind == ConsoleKind::Error || kind == ConsoleKind::Obtrusive)
            prefix = "error: ";
        else if (kind == ConsoleKind::Warn)
            prefix = "warning: ";
        if (line.label.empty())
            std::fprintf(stderr, "%s%s\n", prefix, line.text.c_str());
        else
            std::fprintf(stderr, "%s%s: %s\n", prefix, line.label.c_str(), line.text.c_str());
    }
    // The move empties line, so it must follow the echo.
    con().lines.push_back(std::move(line));
}

void console_reset() {
    const char *e = std::getenv("ORN_CONSOLE_ECHO");
    // Only exactly "0" turns the echo off; unset, empty or "00" leaves it on.
    con().echo = !(e && std::strcmp(e, "0") == 0);
    con().lines.clear();
}

} // namespace orn::rt

using namespace orn::rt;
using orn::ConsoleKind;

// Expects the caller's last named parameter to be called fmt.
#define ORN_CONSOLE_FORWARD(kind, object)                                                                    \
    va_list ap;                                                                                              \
    va_start(ap, fmt);                                                                                       \
    console_add(kind, object, fmt, ap);                                                                      \
    va_end(ap)

extern "C" {

ORN_API void post(const char *fmt, ...) { ORN_CONSOLE_FORWARD(ConsoleKind::Post, nullptr); }
ORN_API void error(const char *fmt, ...) { ORN_CONSOLE_FORWARD(ConsoleKind::Error, nullptr); }
ORN_API void object_post(void *x, const char *fmt, ...) { ORN_CONSOLE_FORWARD(ConsoleKind::Post, x); }
ORN_API void object_error(void *x, const char *fmt, ...) { ORN_CONSOLE_FORWARD(ConsoleKind::Error, x); }
ORN_API void object_warn(void *x, const char *fmt, ...) { ORN_CONSOLE_FORWARD(ConsoleKind::Warn, x); }
ORN_API void object_error_obtrusive(void *x, const char *fmt, ...) {
    ORN_CONSOLE_FORWARD(ConsoleKind::Obtrusive, x);
}

} // extern "C"

namespace orn {
// This is the live list, not a copy: adding a line can invalidate iterators and element
// references.
ORN_API const std::vector<ConsoleLine> &console_lines() { return con().lines; }
ORN_API void console_clear() { con().lines.clear(); }
ORN_API void console_set_echo(bool on) { con().echo = on; }
} // namespace orn
