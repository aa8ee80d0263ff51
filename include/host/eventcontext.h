/* The event-context chain: frames pushed and popped in nested order. */
#ifndef ORN_HOST_EVENTCONTEXT_H
#define ORN_HOST_EVENTCONTEXT_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* One frame of the chain, owned by the host. */
typedef struct orn_eventcontext {
    long kind; /* 8: a patcher is loading; 15: an object is storing */
    long subtype;
    long value;
    void *object;
    struct orn_eventcontext *next; /* the enclosing frame, or none */
} orn_eventcontext;

/*
 * Pushes a frame (kind, subtype, value, object) as the innermost one. The
 * caller pops it with eventcontext_end before it returns, also on its error paths.
 */
ORN_API void eventcontext_begin(long kind, long subtype, long value, void *object);
/* Pops the innermost frame, which the caller pushed; a console error when there is none. */
ORN_API void eventcontext_end(void);
/* The innermost frame, or none; owned by the host and valid until it is popped. */
ORN_API orn_eventcontext *eventcontext_get(void);

ORN_EXTERN_C_END

#endif
