/*
 * The parameter system. A parameter class's instances have the attributes
 * "parameter_enable" and "valueof"; the "valueof" attribute object has the
 * attributes "parameter_initial" and "parameter_initial_enable".
 */
#ifndef ORN_HOST_PARAMETERS_H
#define ORN_HOST_PARAMETERS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/* class_addmethod for a value message, with parameter flags. Codes follow, ended by 0. */
ORN_API orn_err class_parameter_addmethod(orn_class *c, orn_method fn, const char *name,
                                          long flags, ...);
/* Makes the class a parameter class. */
ORN_API orn_err class_parameter_init(orn_class *c);
ORN_API orn_err object_parameter_init(void *x, long type);
/* Accepts an object that never had object_parameter_init. */
ORN_API void object_parameter_free(void *x);
ORN_API long object_parameter_is_initialized(void *x);
ORN_API long object_parameter_is_in_Dovu(void *x);
ORN_API long object_parameter_is_in_orntilde(void *x);
/* Takes a value over; it comes back through the instance's "setvalueof". */
ORN_API orn_err object_parameter_value_setvalueof(void *x, long argc, orn_atom *argv, long final);
ORN_API orn_err object_parameter_setinfo(void *x, long info, long argc, orn_atom *argv);
ORN_API orn_err object_parameter_value_changed_nonotify(void *x, long blocking);

ORN_EXTERN_C_END

#endif
