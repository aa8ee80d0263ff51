/*
 * Basic types shared by every family of the host API.
 *
 * The module sees the host only through the headers of this folder. They are C,
 * declarations only, and each compiles on its own as C and as C++.
 */
#ifndef ORN_HOST_TYPES_H
#define ORN_HOST_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define ORN_EXTERN_C_BEGIN extern "C" {
#define ORN_EXTERN_C_END }
#else
#define ORN_EXTERN_C_BEGIN
#define ORN_EXTERN_C_END
#endif

#if defined(ORN_BUILDING_RUNTIME)
#define ORN_API __attribute__((visibility("default")))
#else
#define ORN_API
#endif

ORN_EXTERN_C_BEGIN

/* Integer and float widths of atoms and of "long" attributes. */
typedef int64_t orn_long;
typedef double orn_float;

/* Error codes returned by host calls and by module routines. */
typedef long orn_err;
enum {
    ORN_ERR_NONE = 0,
    ORN_ERR_GENERIC = -1,
    ORN_ERR_INVALID_PTR = -2,
    ORN_ERR_DUPLICATE = -3,
    ORN_ERR_OUT_OF_MEM = -4
};

typedef struct orn_object orn_object;
typedef struct orn_class orn_class; /* opaque */

/* An interned, immutable string owned by the host, compared by identity. */
typedef struct orn_symbol {
    const char *s_name;  /* the text; never null */
    orn_object *s_thing; /* the bound-object slot */
} orn_symbol;

/* Atom types. */
enum {
    ORN_ATOM_NONE = 0, /* an empty atom */
    ORN_ATOM_LONG = 1,
    ORN_ATOM_FLOAT = 2,
    ORN_ATOM_SYM = 3,
    ORN_ATOM_OBJ = 4
};

typedef struct orn_atom {
    short a_type;
    union {
        orn_long w_long;
        orn_float w_float;
        orn_symbol *w_sym;
        orn_object *w_obj;
    } a_w;
} orn_atom;

/* Argument-type codes of methods and constructors (class_new, class_addmethod). */
enum {
    ORN_ARG_END = 0,     /* ends a list of codes */
    ORN_ARG_LONG = 1,    /* one integer */
    ORN_ARG_FLOAT = 2,   /* one floating-point number */
    ORN_ARG_SYM = 3,     /* one symbol */
    ORN_ARG_GIMME = 8,   /* selector, count and atoms */
    ORN_ARG_CODE = 9     /* called only from code, with pointer-sized arguments */
};

/*
 * The header every object record starts with. The host owns both members;
 * a class's record places its own fields after it.
 */
struct orn_object {
    orn_class *o_class;
    void *o_host; /* host bookkeeping: attachments, dynamic attributes */
};

/*
 * A method routine. The host casts it to the signature its argument-type codes
 * give before calling it. Code-9 methods take the object followed by up to six
 * pointer-sized arguments and return a pointer-sized result.
 */
typedef void *(*orn_method)(void *x, ...);

ORN_EXTERN_C_END

#endif
