// The console: captured lines, echoed to standard error.
#pragma once

#include <orn/runtime.h>

#include <cstdarg>
#include <string>

namespace orn::rt {
// Adds a line; object may be none.
void console_add(ConsoleKind kind, void *object, const char *fmt, va_list ap);
// The same with the line's text made already: a long text is not formatted
// again.
void console_add_text(ConsoleKind kind, void *object, std::string text);
// Reads ORN_CONSOLE_ECHO (0 turns the echo off) and empties the capture.
void console_reset();
} // namespace orn::rt
