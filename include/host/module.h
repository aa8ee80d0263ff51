/*
 * The module's entry point. A module is a shared library that exports one
 * function, ext_main; the host finds it by name after opening the library.
 * A module may carry a metadata document in an ELF section named
 * "Q58OBJECTPROPERTIES"; the host reads it from the file and never asks the
 * module for it.
 */
#ifndef ORN_HOST_MODULE_H
#define ORN_HOST_MODULE_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/*
 * Defined by the module: makes and registers its classes. The host calls it
 * once per host session, after opening the library and before making any
 * instance, with r none; loading the module again in the same session does
 * not call it again. The result (ORN_ERR_NONE for success) is kept as the
 * module's start-up result; the classes it registered stay either way.
 * After it returns, the host enters the module only through the routines it
 * registered.
 */
ORN_MODULE_EXPORT orn_err ext_main(void *r);

ORN_EXTERN_C_END

#endif
