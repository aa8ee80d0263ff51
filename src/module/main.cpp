// The module's entry point: start-up in the order the globals need it, the
// companion class, and the `vexil` class with its attributes and messages.
#include "vexil.h"

#include <cstddef>

namespace {

// ---- attribute-attributes ------------------------------------------------

// An attribute-attribute from text that the host parses into atoms.
void attr_parse(orn_class *c, const char *attr, const char *attrattr, orn_symbol *type, const char *text) {
    class_attr_addattr_parse(c, attr, attrattr, type, 0, text);
}

// An attribute-attribute holding one translated symbol, kept whole even when
// it has blanks.
void attr_text(orn_class *c, const char *attr, const char *attrattr, const char *text) {
    orn_atom a;
    atom_setsym(&a, gensym_tr(text));
    class_attr_addattr_atoms(c, attr, attrattr, vexil_common->s_symbol, 0, 1, &a);
}

void attr_label(orn_class *c, const char *attr, const char *label) { attr_text(c, attr, "label", label); }
void attr_style(orn_class *c, const char *attr, const char *style) {
    attr_parse(c, attr, "style", vexil_common->s_symbol, style);
}
// The text "1" is parsed as a long, so the flag is present and set; there is no call here for
// clearing one.
void attr_flag(orn_class *c, const char *attr, const char *attrattr) {
    attr_parse(c, attr, attrattr, vexil_common->s_long, "1");
}

// "default", typed as its own attribute is, which the class attribute tells.
void attr_default(orn_class *c, const char *attr, const char *text) {
    // The lookup goes by name, so the attribute must have been added to the class first. For
    // "type", which is added as a symbol, the default "atom" is stored as a symbol; when the
    // attribute reports no type, the generic atom type is used instead.
    void *a = class_attr_get(c, gensym(attr));
    auto *type = static_cast<orn_symbol *>(object_method_imp(a, vexil_common->s_gettype, 0, nullptr));
    attr_parse(c, attr, "default", type ? type : vexil_common->s_atom, text);
}

// Every attribute added until the category is cleared receives it.
void open_category(orn_class *c, const char *category) {
    void *cat = attribute_new_format("category", vexil_common->s_symbol, 0, "s", gensym_tr(category));
    class_sticky(c, gensym("sticky_attr"), gensym("category"), cat);
}
// Must run before attributes that belong to no category are added; otherwise "size" and "name"
// would also receive "Vexilstorage".
void close_category(orn_class *c) { class_sticky_clear(c, gensym("sticky_attr"), gensym("category")); }

// ---- attributes ----------------------------------------------------------

void add_plain(orn_class *c, const char *name, orn_symbol *type, long flags, orn_method getter,
               orn_method setter, long offset) {
    class_addattr(c, attr_offset_new(name, type, flags, getter, setter, offset));
}

// The size goes straight through as the array's limit: 2 for "default_interp", 256 for "initial".
void add_array(orn_class *c, const char *name, long size, orn_method getter, orn_method setter, long offset) {
    class_addattr(c, attr_offset_array_new(name, vexil_common->s_atom, size, 0, getter, setter, 0, offset));
}

// A getter or setter installed on a class attribute after it was added.
void set_accessor(orn_class *c, const char *attr, const char *which, orn_method routine) {
    // The method receives its arguments as an untyped pointer array, so the order matters: first
    // the symbol "get" or "set", then the routine, whose signature nothing checks here.
    void *args[2] = {gensym(which), reinterpret_cast<void *>(routine)};
    object_method_imp(class_attr_get(c, gensym(attr)), gensym("setmethod"), 2, args);
}

// Each attribute is added first and then decorated by name, because the label, style, flag and
// default helpers refer to an attribute that must already be on the class. The caller keeps the
// "Behavior" category open throughout.
void add_behavior_attributes(orn_class *c) {
    orn_common_symbols *cs = vexil_common;

    // The path sits inside the binding record embedded in the object, so its offset is the sum of
    // two: a record at 64 with the field at 8 would give 72. Writes go through vexil_set_bindto
    // instead of straight to the field.
    add_plain(c, "bindto", cs->s_symbol, 0, nullptr, orn_method_cast(vexil_set_bindto),
              offsetof(vexil_object, binding) + offsetof(vexil_binding, bindto));
    attr_label(c, "bindto", "Bound Object");
    attr_flag(c, "bindto", "basic");

    add_plain(c, "dirty", cs->s_char, 0, nullptr, nullptr, offsetof(vexil_object, dirty));
    attr_label(c, "dirty", "Dirty Patcher Flag");
    attr_style(c, "dirty", "onoff");

    add_plain(c, "autorestore", cs->s_char, 0, nullptr, nullptr, offsetof(vexil_object, autorestore));
    attr_label(c, "autorestore", "Restore Saved Value at Patcher Load");
    attr_style(c, "autorestore", "onoff");
    attr_flag(c, "autorestore", "basic");

    add_plain(c, "thru", cs->s_long, 0, nullptr, nullptr, offsetof(vexil_object, thru));
    // The limits match the three entries of the menu below, so that a stored mode is a valid index
    // into it: 5 is clipped to 2 and -1 to 0. A new mode needs both a higher limit and another
    // entry.
    attr_addfilter_clip(class_attr_get(c, gensym("thru")), 0, 2, 1, 1);
    attr_label(c, "thru", "Throughput mode");
    attr_style(c, "thru", "enumindex");
    // Built as atoms instead of parsed text because the entries have blanks: parsing "Output value
    // on change" would give four menu items. The position in the array is the number stored in
    // thru, so the order must not change.
    orn_atom modes[3];
    atom_setsym(&modes[0], gensym_tr("Suppress output on change (bang only)"));
    atom_setsym(&modes[1], gensym_tr("Output value on change"));
    atom_setsym(&modes[2], gensym_tr("Suppress output when triggered from inlet"));
    class_attr_addattr_atoms(c, "thru", "enumvals", cs->s_symbol, 0, 3, modes);
    attr_flag(c, "thru", "basic");

    add_plain(c, "type", cs->s_symbol, 0, nullptr, nullptr, offsetof(vexil_object, type));
    // The attribute is added with null accessors and gets both of them here, so these two calls
    // must follow add_plain.
    set_accessor(c, "type", "get", orn_method_cast(vexil_get_type));
    set_accessor(c, "type", "set", orn_method_cast(vexil_set_type));
    attr_label(c, "type", "Data Type");
    attr_style(c, "type", "enum");
    // Here parsing is wanted: the blanks split the text into six one-word menu entries.
    attr_parse(c, "type", "enumvals", cs->s_symbol, "atom char long float32 float64 symbol");
    attr_default(c, "type", "atom");
}

// Runs with the "Vexilstorage" category open. The fields are set per instance; "invisible",
// "default_interp" and "initial" have setters of their own, while the priority and the active
// state are plain fields.
void add_storage_attributes(orn_class *c) {
    orn_common_symbols *cs = vexil_common;

    add_plain(c, "invisible", cs->s_char, 0, nullptr, orn_method_cast(vexil_set_invisible),
              offsetof(vexil_object, invisible));
    attr_label(c, "invisible", "Hide From Vexilstorage");
    attr_style(c, "invisible", "onoff");

    add_plain(c, "default_priority", cs->s_long, 0, nullptr, nullptr,
              offsetof(vexil_object, default_priority));
    attr_label(c, "default_priority", "Vexilstorage Default Priority");

    add_plain(c, "default_active", cs->s_char, 0, nullptr, nullptr, offsetof(vexil_object, default_active));
    attr_label(c, "default_active", "Vexilstorage Default Active State");

    // Two slots: the interpolation type and its optional extra atom. The setter checks the first
    // and empties the second when one atom is given.
    add_array(c, "default_interp", 2, orn_method_cast(vexil_get_default_interp),
              orn_method_cast(vexil_set_default_interp), offsetof(vexil_object, default_interp));
    attr_label(c, "default_interp", "Vexilstorage Default Interpolation Mode");

    // The offset names a field that holds a pointer to separately allocated atoms, not 256 atoms
    // inside the object. Access therefore has to go through this getter and setter, which follow
    // the pointer, reallocate it, or pass the value on to the "valueof" attribute.
    add_array(c, "initial", 256, orn_method_cast(vexil_get_initial), orn_method_cast(vexil_set_initial),
              offsetof(vexil_object, initial_atoms));
    attr_label(c, "initial", "Initial Value");
    attr_default(c, "initial", "");
    attr_flag(c, "initial", "save");
    attr_flag(c, "initial", "basic");
}

// Must be called with no category open, since these attributes are meant to carry none.
void add_uncategorized_attributes(orn_class *c) {
    orn_common_symbols *cs = vexil_common;

    // Read-only and kept nowhere: the getter counts the value's atoms.
    add_plain(c, "size", cs->s_symbol, ORN_ATTR_SET_OPAQUE | ORN_ATTR_SET_OPAQUE_USER,
              orn_method_cast(vexil_get_size), nullptr, 0);
    attr_flag(c, "size", "invisible");

    add_plain(c, "name", cs->s_symbol, 0, nullptr, orn_method_cast(vexil_set_name),
              offsetof(vexil_object, name));
    attr_label(c, "name", "Scripting Name");
    attr_flag(c, "name", "invisible");
}

// ---- messages --------------------------------------------------------------

enum class reg { code, none, typed, parameter };

// One row of the message table: the name, the routine, and which registration call add_messages
// makes for it. `code` and `typed` rows take the same path and differ only in the argument-type
// code they carry.
struct message_entry {
    const char *name;
    orn_method routine;
    reg how;
    short code; // the argument-type code, for every registration but `none`
};

// Goes with each `parameter` row: "int", "float", "dictionary", "anything" and "list".
constexpr long value_message_flags = 0x8000;

// Registers the whole table in order. A routine's real signature is hidden by orn_method_cast, so
// its row must be kept in step with it by hand: the compiler won't notice a wrong argument-type
// code.
void add_messages(orn_class *c) {
    const message_entry messages[] = {
        {"dblclick", orn_method_cast(vexil_dblclick), reg::code, ORN_ARG_CODE},
        {"isvexil", orn_method_cast(method_true), reg::code, ORN_ARG_CODE},
        {"getb", orn_method_cast(vexil_getb), reg::code, ORN_ARG_CODE},
        {"getp", orn_method_cast(vexil_getp), reg::code, ORN_ARG_CODE},
        {"setp", orn_method_cast(vexil_setp), reg::code, ORN_ARG_CODE},
        {"load", orn_method_cast(vexil_load), reg::code, ORN_ARG_CODE},
        {"getn", orn_method_cast(vexil_getn), reg::code, ORN_ARG_CODE},
        {"bubble_now", orn_method_cast(vexil_bubble_now), reg::code, ORN_ARG_CODE},
        {"getvalueof", orn_method_cast(vexil_get_value), reg::code, ORN_ARG_CODE},
        {"setvalueof", orn_method_cast(vexil_store_value), reg::code, ORN_ARG_CODE},
        {"bang", orn_method_cast(vexil_output_value), reg::none, 0},
        {"int", orn_method_cast(vexil_int), reg::parameter, ORN_ARG_LONG},
        {"float", orn_method_cast(vexil_float), reg::parameter, ORN_ARG_FLOAT},
        {"dictionary", orn_method_cast(vexil_dictionary), reg::parameter, ORN_ARG_SYM},
        {"anything", orn_method_cast(vexil_anything), reg::parameter, ORN_ARG_GIMME},
        {"list", orn_method_cast(vexil_list), reg::parameter, ORN_ARG_GIMME},
        {"init", orn_method_cast(vexil_init), reg::none, 0},
        {"assign", orn_method_cast(vexil_assign), reg::typed, ORN_ARG_GIMME},
        {"userconnect", orn_method_cast(vexil_userconnect), reg::code, ORN_ARG_CODE},
        {"notify", orn_method_cast(vexil_notify), reg::code, ORN_ARG_CODE},
        {"appendtodictionary", orn_method_cast(vexil_append_to_dictionary), reg::code, ORN_ARG_CODE},
        {"assist", orn_method_cast(vexil_assist), reg::code, ORN_ARG_CODE},
        {"dumpout", orn_method_cast(object_obex_dumpout), reg::code, ORN_ARG_CODE},
        {"vexilpullvalue", orn_method_cast(vexil_pull_value), reg::code, ORN_ARG_CODE},
    };
    for (const message_entry &m : messages) {
        // The argument types are a variadic list that ORN_ARG_END must close. A `none` row passes
        // the terminator alone, so its 0 code is never handed over; "int" passes ORN_ARG_LONG and
        // then the terminator.
        if (m.how == reg::parameter)
            class_parameter_addmethod(c, m.routine, m.name, value_message_flags, int(m.code), ORN_ARG_END);
        else if (m.how == reg::none)
            class_addmethod(c, m.routine, m.name, ORN_ARG_END);
        else
            class_addmethod(c, m.routine, m.name, int(m.code), ORN_ARG_END);
    }
    // Comes after the loop, once the parameter messages are on the class, and before ext_main
    // registers it.
    class_parameter_init(c);
}

// ---- companion class -------------------------------------------------------

// The host's class when another module registered it first, else our own.
orn_class *companion_class() {
    // Interned here because ext_main calls this function before vexil_intern_companion_symbols,
    // and the lookup on the next line already needs the symbol.
    vexil_sym.vexil_obex = gensym("vexil_obex");
    if (orn_class *loaded = class_getifloaded(vexil_common->s_nobox, vexil_sym.vexil_obex)) return loaded;
    orn_class *c = class_new("vexil_obex", orn_method_cast(vexil_obex_new), orn_method_cast(vexil_obex_free),
                             sizeof(vexil_obex_object), nullptr, ORN_ARG_CODE, ORN_ARG_END);
    class_register(vexil_common->s_nobox, c);
    return c;
}

} // namespace

// Start-up runs in a fixed order: common symbols, companion class, the `vexil` class with its
// attributes and messages, and registration last. The class must be complete by then, because the
// host may create instances from it afterwards.
orn_err ext_main(void *r) {
    (void)r;
    // Has to come first: the companion class, the attribute helpers and the final registration all
    // read vexil_common.
    vexil_common = common_symbols_gettable();
    vexil_obex_class = companion_class();
    vexil_intern_companion_symbols();

    orn_class *c = class_new("vexil", orn_method_cast(vexil_new), orn_method_cast(vexil_free),
                             sizeof(vexil_object), nullptr, ORN_ARG_GIMME, ORN_ARG_END);
    // On this path the companion class stays registered and vexil_class stays unset.
    if (!c) return ORN_ERR_GENERIC;
    // Tells the host where in each instance the obex pointer lives; moving the field is harmless
    // because the offset is computed.
    class_obexoffset_set(c, offsetof(vexil_object, obex));

    open_category(c, "Behavior");
    add_behavior_attributes(c);
    close_category(c);
    // The first category is closed before this one opens, so that each attribute gets exactly one.
    open_category(c, "Vexilstorage");
    add_storage_attributes(c);
    close_category(c);
    add_uncategorized_attributes(c);

    add_messages(c);
    // Called ahead of class_register so that its work is done before any instance can exist.
    vexil_intern_registration_symbols();

    orn_err result = class_register(vexil_common->s_box, c);
    // Set whether or not registration succeeded; the host learns of a failure from the returned
    // code.
    vexil_class = c;
    return result;
}
