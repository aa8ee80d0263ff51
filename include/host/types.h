/*
 * Basic types shared by every family of the host API.
 *
 * A module sees the host only through the headers of this folder. They are C,
 * declarations only, and each compiles on its own as C11 and as C++.
 *
 * Rules that hold for every call unless its contract says otherwise:
 * - The host has one thread, the main thread. The module's entry point,
 *   constructors, free methods, messages, accessors, notifications and queued
 *   routines all run on it, and host calls may be made from it only. Nothing
 *   is locked.
 * - "None" is a null pointer. Symbols are never freed. Objects (attribute
 *   objects among them) live until they are freed; outlets and further
 *   inlets go with their object.
 * - Memory the host hands out "for the caller" is host memory, freed with
 *   sysmem_freeptr. The caller's atoms stay the caller's: the host copies what
 *   it keeps.
 * - A call with an argument that breaks its contract (a null class, a
 *   negative count, a pointer that is not what the call expects) prints a
 *   console error "<call>: <what>" and returns an error or none; it does not
 *   crash the host.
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

/* A GNU attribute where the compiler understands them; nothing elsewhere. */
#if defined(__GNUC__)
#define ORN_GNU_ATTRIBUTE(attributes) __attribute__(attributes)
#else
#define ORN_GNU_ATTRIBUTE(attributes)
#endif

/* Checks a printf-style call: fmt is the position of the format, first that of its first argument. */
#define ORN_PRINTF_FORMAT(fmt, first) ORN_GNU_ATTRIBUTE((format(printf, fmt, first)))

/* The host's calls, as the host library exports them. */
#if defined(ORN_BUILDING_RUNTIME)
#define ORN_API ORN_GNU_ATTRIBUTE((visibility("default")))
#else
#define ORN_API
#endif

/* What a module exports to the host: its entry point (host/module.h). */
#define ORN_MODULE_EXPORT ORN_GNU_ATTRIBUTE((visibility("default")))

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

/* The header of every object record (below). */
typedef struct orn_object orn_object;
/* A class, made by class_new and owned by the host; opaque. */
typedef struct orn_class orn_class;

/* An interned, immutable string owned by the host, compared by identity. */
typedef struct orn_symbol {
    const char *s_name;  /* the text; never null */
    orn_object *s_thing; /* the bound-object slot; the host clears it at shutdown */
} orn_symbol;

/* Atom types. */
enum {
    ORN_ATOM_NONE = 0, /* an empty atom */
    ORN_ATOM_LONG = 1,
    ORN_ATOM_FLOAT = 2,
    ORN_ATOM_SYM = 3,
    ORN_ATOM_OBJ = 4
};

/* A tagged value; an object atom points to an object it does not own. */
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
    ORN_ARG_END = 0,   /* ends a list of codes */
    ORN_ARG_LONG = 1,  /* one integer */
    ORN_ARG_FLOAT = 2, /* one floating-point number */
    ORN_ARG_SYM = 3,   /* one symbol */
    ORN_ARG_GIMME = 8, /* selector, count and atoms */
    ORN_ARG_CODE = 9   /* called only from code, with pointer-sized arguments */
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

/*
 * orn_method_cast(routine): any routine as an orn_method, to hand to
 * class_new, class_addmethod, attribute accessors, queue elements and the
 * like. The conversion passes through void (*)(void), which stands for every
 * function type, so neither C nor C++ warns. The host calls the routine back
 * with the signature its registration gives (argument-type codes, the getter
 * and setter protocol, a queued routine's), so the routine must have that
 * one. In C++ it accepts only a function (or a pointer to one).
 */
#ifdef __cplusplus
extern "C++" {
template <typename R, typename... A> inline orn_method orn_method_cast(R (*routine)(A...)) noexcept {
    return reinterpret_cast<orn_method>(reinterpret_cast<void (*)()>(routine));
}
}
#else
#define orn_method_cast(routine) ((orn_method)(void (*)(void))(routine))
#endif

#endif
