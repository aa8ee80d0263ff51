/*
 * Queue elements, low-priority deferral and quit tasks. Queued routines run on
 * the main thread when the host services its queues, in the order they were
 * set; work aimed at a freed object never runs.
 */
#ifndef ORN_HOST_SCHEDULER_H
#define ORN_HOST_SCHEDULER_H

#include "types.h"

ORN_EXTERN_C_BEGIN

typedef struct orn_qelem orn_qelem; /* opaque */
typedef void (*orn_task)(void *x);
typedef void (*orn_deferred)(void *x, orn_symbol *s, short argc, orn_atom *argv);

/* A queue element that calls fn(x). The caller frees it with qelem_free. */
ORN_API orn_qelem *qelem_new(void *x, orn_method fn);
/* Schedules one run; setting an element already set does nothing. */
ORN_API void qelem_set(orn_qelem *q);
ORN_API void qelem_unset(orn_qelem *q);
/* Cancels a pending run and frees the element. Accepts none. */
ORN_API void qelem_free(orn_qelem *q);
/* Runs fn(x, s, argc, argv) later from the low-priority queue; the atoms are copied. */
ORN_API void defer_low(void *x, orn_method fn, orn_symbol *s, short argc, orn_atom *argv);
/* Runs fn(arg) when the host quits. */
ORN_API void quittask_install(orn_method fn, void *arg);

ORN_EXTERN_C_END

#endif
