/* All families of the host API, in one include. */
#ifndef ORN_HOST_HOST_H
#define ORN_HOST_HOST_H

#include "types.h"
#include "symbols.h"
#include "atoms.h"
#include "classes.h"
#include "attributes.h"
#include "objects.h"
#include "notify.h"
#include "registry.h"
#include "scheduler.h"
#include "eventcontext.h"
#include "outlets.h"
#include "patchers.h"
#include "dictionaries.h"
#include "parameters.h"
#include "console.h"
#include "module.h"

#endif
