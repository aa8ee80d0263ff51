/* Console output. A line may be tied to an object (none is accepted). */
#ifndef ORN_HOST_CONSOLE_H
#define ORN_HOST_CONSOLE_H

#include "types.h"

ORN_EXTERN_C_BEGIN

ORN_API void post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
ORN_API void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
ORN_API void object_post(void *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
ORN_API void object_error(void *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
ORN_API void object_warn(void *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* An error brought to the user's attention. */
ORN_API void object_error_obtrusive(void *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

ORN_EXTERN_C_END

#endif
