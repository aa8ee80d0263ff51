/* Symbols and the common-symbol table. */
#ifndef ORN_HOST_SYMBOLS_H
#define ORN_HOST_SYMBOLS_H

#include "types.h"

ORN_EXTERN_C_BEGIN

/*
 * Symbols the host itself uses, named by role. Texts are the host's; the
 * module compares them by identity. docs/host.md lists every text.
 */
typedef struct orn_common_symbols {
    orn_symbol *s_empty; /* ""; the same symbol that gensym("") gives */
    /* type names */
    orn_symbol *s_atom, *s_char, *s_long, *s_float32, *s_float64, *s_symbol;
    orn_symbol *s_int32, *s_int64; /* the two further type names */
    /* methods of attribute objects */
    orn_symbol *s_get, *s_set, *s_gettype, *s_getname;
    /* names */
    orn_symbol *s_name;                 /* the name attribute */
    orn_symbol *s_dumpout;              /* extra-store key of the dumpout outlet */
    orn_symbol *s_varname;              /* a box's scripting-name attribute */
    orn_symbol *s_objbox;               /* class of a box that holds a separate object */
    orn_symbol *s_disabled_while_bound; /* attribute a bound vexil disables */
    orn_symbol *s_untitled;             /* fallback name of a patcher without a name */
    orn_symbol *s_getcontainer;         /* method: the patcher containing a host's box */
    orn_symbol *s_subpatcher;           /* method: a host's subpatcher (0, 0) */
    /* notifications */
    orn_symbol *s_modified;   /* value changed */
    orn_symbol *s_setvalueof; /* the value-set method; also a notification */
    orn_symbol *s_getvalueof;
    orn_symbol *s_attr_modified; /* data: the attribute object */
    orn_symbol *s_free;          /* going away */
    orn_symbol *s_retry;         /* patcher: pending bindings may resolve now */
    /* selectors */
    orn_symbol *s_bang, *s_int, *s_float, *s_list, *s_anything;
    orn_symbol *s_dictionary, *s_string;
    /* namespaces */
    orn_symbol *s_box, *s_nobox;
} orn_common_symbols;

/*
 * The symbol of that text, made on first use; the same text always gives the
 * same symbol, and none gives the empty symbol. Symbols are owned by the host
 * and stay valid for the life of the process, across host restarts.
 */
ORN_API orn_symbol *gensym(const char *text);
/* The symbol of the translated text; this host has no translations, so it is gensym(text). */
ORN_API orn_symbol *gensym_tr(const char *text);
/* A fresh symbol: "u" and nine decimal digits, a text no symbol has had yet. */
ORN_API orn_symbol *symbol_unique(void);
/* The host's common-symbol table, owned by the host and valid for the life of the process. */
ORN_API orn_common_symbols *common_symbols_gettable(void);

ORN_EXTERN_C_END

#endif
