/*
 * The parameter system. A parameter class's instances have the attributes
 * "parameter_enable" and "valueof"; the "valueof" attribute object has the
 * attributes "parameter_initial" and "parameter_initial_enable".
 */
#ifndef ORN_HOST_PARAMETERS_H
#define ORN_HOST_PARAMETERS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* class_addmethod for a value message, also recording the parameter flags. Codes follow, ended by 0. */
ORN_API orn_err class_parameter_addmethod(orn_class *c, orn_method fn, const char *name, long flags, ...);
/* Makes the class a parameter class with the class attribute "parameter_enable"; once is enough. */
ORN_API orn_err class_parameter_init(orn_class *c);
/*
 * Gives x its parameter state (type is recorded only); an instance of a
 * parameter class also gets its "valueof" attribute. Released with
 * object_parameter_free, in the free method.
 */
ORN_API orn_err object_parameter_init(void *x, long type);
/* Releases x's parameter state and the values waiting for it; accepts an object that never had one. */
ORN_API void object_parameter_free(void *x);
/* True once the host has initialized x's parameter; 0 for an object without a parameter state. */
ORN_API long object_parameter_is_initialized(void *x);
/* One host setting, the same for every object; false unless the host is set up otherwise. */
ORN_API long object_parameter_is_in_Dovu(void *x);
/* Another host setting, the same for every object; false unless the host is set up otherwise. */
ORN_API long object_parameter_is_in_orntilde(void *x);
/*
 * Takes a value over (a copy; object values are cloned) and hands it back
 * later, from the queue, through x's "setvalueof"; final is recorded only.
 * Nothing is stored by this call.
 */
ORN_API orn_err object_parameter_value_setvalueof(void *x, long argc, orn_atom *argv, long final);
/* Records information about x's parameter; the atoms stay the caller's. */
ORN_API orn_err object_parameter_setinfo(void *x, long info, long argc, orn_atom *argv);
/* Reports that x's value changed (read through its "getvalueof"), without a notification. */
ORN_API orn_err object_parameter_value_changed_nonotify(void *x, long blocking);

ORN_EXTERN_C_END

#endif
