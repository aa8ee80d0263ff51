/*
 * Build check, compiled as C11 with __GNUC__ undefined, as a compiler without
 * GNU extensions sees the headers: every GNU attribute in them is guarded, so
 * none reaches the code (any __attribute__ left would not compile here).
 */
#include <stddef.h>
#include <stdint.h>

#undef __attribute__
#define __attribute__(attributes) @

#include <host/host.h>

int orn_header_check_without_gnu(void) { return 0; }
