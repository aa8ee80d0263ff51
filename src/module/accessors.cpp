// Accessors that other objects call on an instance, and the help texts of
// its inlet and outlets.
#include "vexil.h"

#include <cstring>

void *vexil_getb(vexil_object *x) { return x->box; }

void *vexil_getp(vexil_object *x) { return x->patcher; }

void *vexil_getn(vexil_object *x) { return x->name; }

// Only the pointer changes: no attachment, no renaming, no announcement.
void *vexil_setp(vexil_object *x, void *patcher) {
    x->patcher = patcher;
    return nullptr;
}

void *vexil_assist(vexil_object *x, void *box, long kind, long index, char *text) {
    (void)x;
    (void)box;
    if (!text) return nullptr;
    const char *help = "attribute value";
    if (kind == 1)
        help = "messages or data in";
    else if (index == 1)
        help = "bindto connection";
    else if (index == 2)
        help = "dumpout";
    std::strcpy(text, help);
    return nullptr;
}
