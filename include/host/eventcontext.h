/* The event-context chain: frames pushed and popped in nested order. */
#ifndef ORN_HOST_EVENTCONTEXT_H
#define ORN_HOST_EVENTCONTEXT_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef struct orn_eventcontext {
    long kind;    /* 8: a patcher is loading; 15: an object is storing */
    long subtype;
    long value;
    void *object;
    struct orn_eventcontext *next; /* the enclosing frame, or none */
} orn_eventcontext;

ORN_API void eventcontext_begin(long kind, long subtype, long value, void *object);
ORN_API void eventcontext_end(void);
/* The innermost frame, or none. Frames stay valid until they are popped. */
ORN_API orn_eventcontext *eventcontext_get(void);

ORN_EXTERN_C_END

#endif
