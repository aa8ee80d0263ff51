// The console: captured lines, echoed to standard error.
#pragma once

#include <orn/runtime.h>

#include <cstdarg>

namespace orn::rt {
// Adds a line; object may be none.
void console_add(ConsoleKind kind, void *object, const char *fmt, va_list ap);
// Reads ORN_CONSOLE_ECHO (0 turns the echo off) and empties the capture.
void console_reset();
} // namespace orn::rt
