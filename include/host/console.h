/*
 * Console output. Each call adds one line, formatted as printf does. A line
 * may be tied to an object (none is accepted), which labels it with the
 * object's class name. The host keeps nothing of the arguments.
 */
#ifndef ORN_HOST_CONSOLE_H
#define ORN_HOST_CONSOLE_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* A line tied to no object. */
ORN_API void post(const char *fmt, ...) ORN_PRINTF_FORMAT(1, 2);
/* An error line tied to no object. */
ORN_API void error(const char *fmt, ...) ORN_PRINTF_FORMAT(1, 2);
/* A line tied to x. */
ORN_API void object_post(void *x, const char *fmt, ...) ORN_PRINTF_FORMAT(2, 3);
/* An error line tied to x. */
ORN_API void object_error(void *x, const char *fmt, ...) ORN_PRINTF_FORMAT(2, 3);
/* A warning line tied to x. */
ORN_API void object_warn(void *x, const char *fmt, ...) ORN_PRINTF_FORMAT(2, 3);
/* An error line tied to x that the host brings to the user's attention. */
ORN_API void object_error_obtrusive(void *x, const char *fmt, ...) ORN_PRINTF_FORMAT(2, 3);

ORN_EXTERN_C_END

#endif
