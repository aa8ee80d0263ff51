/*
 * Storage for the shared start-up state that ext_main begins to fill.
 */
#include "vexil.h"
orn_common_symbols *vexil_common;
vexil_symbols vexil_sym;
orn_class *vexil_class;
orn_class *vexil_obex_class;
