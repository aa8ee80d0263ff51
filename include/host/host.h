/* All families of the host API, in one include. */
#ifndef ORN_HOST_HOST_H
#define ORN_HOST_HOST_H

#include "atoms.h"
#include "attributes.h"
#include "classes.h"
#include "console.h"
#include "dictionaries.h"
#include "eventcontext.h"
#include "module.h"
#include "notify.h"
#include "objects.h"
#include "outlets.h"
#include "parameters.h"
#include "patchers.h"
#include "registry.h"
#include "scheduler.h"
#include "symbols.h"
#include "types.h"

#endif
