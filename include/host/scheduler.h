/*
 * Queue elements, low-priority deferral and quit tasks. Queued routines run on
 * the main thread when the host services its queues, in the order they were
 * set; work aimed at a freed object never runs.
 */
#ifndef ORN_HOST_SCHEDULER_H
#define ORN_HOST_SCHEDULER_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* A queue element, owned by whoever made it; opaque. */
typedef struct orn_qelem orn_qelem;
/* The routine of a queue element, called with its object. */
typedef void (*orn_task)(void *x);
/* A deferred routine, called with its object and a copy of the message it was given. */
typedef void (*orn_deferred)(void *x, orn_symbol *s, short argc, orn_atom *argv);

/*
 * A queue element that calls fn(x) (an orn_task) each time it is set and the
 * host services its queues. The caller frees it with qelem_free.
 */
ORN_API orn_qelem *qelem_new(void *x, orn_method fn);
/*
 * Schedules one run, never inside the call that sets it; setting an element
 * already set does nothing. A routine may set its own element again: it runs
 * again after the work queued meanwhile. Nothing when x has been freed.
 */
ORN_API void qelem_set(orn_qelem *q);
/* Cancels a pending run, if any. */
ORN_API void qelem_unset(orn_qelem *q);
/* Cancels a pending run and frees the element, also from its own routine. Accepts none. */
ORN_API void qelem_free(orn_qelem *q);
/*
 * Runs fn(x, s, argc, argv) (an orn_deferred) later from the low-priority
 * queue, never inside the call that queues it (a notification, a method);
 * the atoms are copied. Dropped when x is freed before it runs.
 */
ORN_API void defer_low(void *x, orn_method fn, orn_symbol *s, short argc, orn_atom *argv);
/* Runs fn(arg) once when the host quits, before it frees its patchers, after the tasks installed earlier. */
ORN_API void quittask_install(orn_method fn, void *arg);

ORN_EXTERN_C_END

#endif
