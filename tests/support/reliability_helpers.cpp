/*
 * Supports long-running tests that build random patches, save and reopen them, and check that
 * values and host memory come out right. The fixture compares live host bytes before and after
 * each test with the host shut down, and expects no contract breaks on the console. Values are
 * written as exact text, so that two trees can be compared box by box, down to the bits of a
 * float. A helper object frees a box in the middle of a notification. The generator fills patchers
 * recursively from a random source, remembers the names that later instances may bind to, and
 * frees the objects it made once the whole tree is built.
 */
#include "support/reliability_helpers.h"

#include "support/contract_break.h"
#include "support/core_helpers.h"
#include "support/edge_values.h"
#include "support/patch_tools.h"
#include "vexil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexil_test {

void restart_host() {
    orn::runtime_shutdown();
    orn::runtime_init();
    orn::console_set_echo(false);
    ASSERT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
    orn::console_clear();
}

void ReliabilityTest::SetUp() {
    // The host is shut down before counting, so the baseline leaves out what a running host holds.
    // TearDown counts in the same state, which makes the two numbers comparable.
    orn::runtime_shutdown();
    bytes_before_ = host_bytes_live();
    restart_host();
}

void ReliabilityTest::TearDown() {
    // The console is read while the host is still up. Lines removed by an earlier console clear
    // are not seen here, so a test that clears the console has to check them first.
    EXPECT_EQ(contract_breaks(), std::vector<std::string>{});
    orn::runtime_shutdown();
    EXPECT_EQ(host_bytes_live(), bytes_before_) << "host memory left behind";
}

void *ReliabilityTest::box(void *patcher, const std::string &text, const char *varname) {
    void *b = orn::patcher_newbox(patcher, text.c_str(), varname);
    EXPECT_NE(b, nullptr) << text;
    return b;
}

std::string ReliabilityTest::value_of(void *b) {
    void *x = b ? jbox_get_object(b) : nullptr;
    return x ? value_text(x) : "<no object>";
}

int64_t host_bytes_live() { return orn::memory_counters().bytes_live; }

std::vector<std::string> contract_breaks() {
    std::vector<std::string> out;
    for (const orn::ConsoleLine &line : orn::console_lines())
        if (is_contract_break(line)) out.push_back(line.text);
    return out;
}

long cases_from_env(const char *variable, long fallback) {
    const char *text = std::getenv(variable);
    if (!text || !*text) return fallback;
    // Parsing stops at the first character that is not a digit, so "12x" gives 12, while "abc",
    // "0" and "-5" all end in the fallback.
    long n = std::strtol(text, nullptr, 10);
    return n > 0 ? n : fallback;
}

uint64_t base_seed(uint64_t fallback) {
    const char *text = std::getenv("VEXIL_SEED");
    // Unlike the case count, zero is accepted here: "0" gives seed 0, and so does text that does
    // not start with a number.
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// ---- exact texts ------------------------------------------------------------------

namespace {

std::string quoted(const char *s) {
    std::string out = "\"";
    for (const char *p = s; *p; ++p) {
        // Quotes and backslashes are escaped so that the end of a symbol stays clear: the symbol
        // a"b is written as "a\"b".
        if (*p == '"' || *p == '\\') out.push_back('\\');
        out.push_back(*p);
    }
    return out + "\"";
}

std::string object_text(void *o, int depth);

std::string atom_text(const orn_atom &a, int depth) {
    char buf[40];
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        // The leading letter keeps kinds apart that would read alike: the long 1 is i1, the float
        // 1.0 is f3ff0000000000000 and the symbol 1 is s"1".
        return "i" + std::to_string(a.a_w.w_long);
    case ORN_ATOM_FLOAT: {
        // All NaNs are written the same way, so a NaN whose payload bits changed still counts as
        // equal.
        if (std::isnan(a.a_w.w_float)) return "fnan";
        uint64_t bits;
        std::memcpy(&bits, &a.a_w.w_float, sizeof bits);
        // The bits are printed instead of a decimal, so no rounding hides a difference: 0.5 gives
        // f3fe0000000000000, and -0.0 gives f8000000000000000 where 0.0 gives only zeros.
        std::snprintf(buf, sizeof buf, "f%016llx", static_cast<unsigned long long>(bits));
        return buf;
    }
    case ORN_ATOM_SYM:
        return "s" + quoted(a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    case ORN_ATOM_OBJ:
        return object_text(a.a_w.w_obj, depth);
    default:
        return "_";
    }
}

std::string atoms_text(long argc, const orn_atom *argv, int depth) {
    std::string out = "[";
    for (long i = 0; i < argc; ++i)
        out += (i ? " " : "") + atom_text(argv[i], depth);
    return out + "]";
}

std::string object_text(void *o, int depth) {
    // Checked before anything else touches the object, because an atom can still point to an
    // object that has been freed.
    if (!o || !orn::object_is_live(o)) return "<gone>";
    // Bounds the recursion, which would not end for a container that reaches itself.
    if (depth > 64) return "<deep>";
    // The type tests below take an atom, so the bare pointer is wrapped in one first.
    orn_atom a;
    atom_setobj(&a, o);
    if (atomisdictionary(&a)) {
        auto *d = static_cast<orn_dictionary *>(o);
        long count = 0;
        orn_symbol **keys = nullptr;
        dictionary_getkeys(d, &count, &keys);
        // Entries are written in the order dictionary_getkeys returns them, so two dictionaries
        // with the same entries in another order give different texts.
        std::string out = "{";
        for (long i = 0; i < count; ++i) {
            long argc = 0;
            orn_atom *argv = nullptr;
            // These atoms are a copy and are freed after use, unlike those of the atomarray below,
            // which stay with the array.
            dictionary_copyatoms(d, keys[i], &argc, &argv);
            out += (i ? " " : "") + quoted(keys[i]->s_name) + "=" + atoms_text(argc, argv, depth + 1);
            sysmem_freeptr(argv);
        }
        sysmem_freeptr(keys);
        return out + "}";
    }
    if (atomisatomarray(&a)) {
        long argc = 0;
        orn_atom *argv = nullptr;
        atomarray_getatoms(static_cast<orn_atomarray *>(o), &argc, &argv);
        return "array" + atoms_text(argc, argv, depth + 1);
    }
    if (atomisstring(&a)) return "string" + quoted(string_getptr(static_cast<orn_string *>(o)));
    return std::string("<") + object_classname(o)->s_name + ">";
}

} // namespace

std::string exact_text(long argc, const orn_atom *argv) { return atoms_text(argc, argv, 0); }

std::vector<void *> tree_boxes(void *top) {
    std::vector<void *> boxes;
    walk_patcher(
        top, [](void *) {}, [&](void *box, void *) { boxes.push_back(box); });
    return boxes;
}

std::vector<std::string> tree_values(void *top) {
    static orn_symbol *const vexil = gensym("vexil");
    static orn_symbol *const attrs = gensym("test.attrs");
    std::vector<std::string> out;
    // One line comes out for each box, in walk order, so a box that is missing or moved shifts the
    // lines after it. A vexil holding the long 5 gives "vexil [i5]", a failed read gives "vexil
    // <err N>", and a box of a class not handled below gives just its class name.
    for (void *box : tree_boxes(top)) {
        orn_symbol *cls = jbox_get_ornclass(box);
        void *object = jbox_get_object(box);
        std::string line = cls ? cls->s_name : "?";
        if (object && cls == vexil) {
            long argc = 0;
            orn_atom *argv = nullptr;
            orn_err err = object_getvalueof(object, &argc, &argv);
            line += err ? " <err " + std::to_string(err) + ">" : " " + exact_text(argc, argv);
            sysmem_freeptr(argv);
        } else if (object && cls == attrs) {
            for (const char *name : {"level", "count", "tag"}) {
                long argc = 0;
                orn_atom *argv = nullptr;
                object_attr_getvalueof(object, gensym(name), &argc, &argv);
                line += std::string(" ") + name + "=" + exact_text(argc, argv);
                sysmem_freeptr(argv);
            }
        }
        out.push_back(line);
    }
    return out;
}

// ---- freeing in the middle of a notification ------------------------------------

namespace {

struct box_freer {
    orn_object ob;
    void *victim;
    bool fired;
};

void *box_freer_notify(box_freer *f, orn_symbol *, orn_symbol *msg, void *, void *) {
    // The free message is passed over without using up the one shot, so the victim is freed on the
    // first notification of another kind.
    if (f->fired || msg == common_symbols_gettable()->s_free) return nullptr;
    // Set before the free, because freeing a box can send notifications that come back here, and
    // those must return at once.
    f->fired = true;
    // The victim may already be gone when the notification comes. The freer counts as fired in
    // that case too.
    if (orn::object_is_live(f->victim)) orn::box_free(f->victim);
    return nullptr;
}

orn_class *box_freer_class() {
    orn_common_symbols *cs = common_symbols_gettable();
    if (orn_class *c = class_getifloaded(cs->s_nobox, gensym("reliability_box_freer"))) return c;
    orn_class *c =
        class_new("reliability_box_freer", nullptr, nullptr, long(sizeof(box_freer)), nullptr, ORN_ARG_END);
    class_addmethod(c, orn_method_cast(box_freer_notify), "notify", ORN_ARG_CODE, ORN_ARG_END);
    class_register(cs->s_nobox, c);
    return c;
}

} // namespace

void *make_box_freer(void *server, void *victim) {
    auto *f = static_cast<box_freer *>(object_alloc(box_freer_class()));
    f->victim = victim;
    f->fired = false;
    // Attached last, so that the first notification finds both fields filled in.
    object_attach_byptr(f, server);
    return f;
}

// Reads the freer itself, so it must be called while that object still exists.
bool box_freer_fired(void *freer) { return static_cast<box_freer *>(freer)->fired; }

// ---- the generator ------------------------------------------------------------------

namespace {

// Patchers at depth 0 and 1 may hold subpatchers and voices boxes, and those at depth 2 may not,
// which ends the recursion of fill().
constexpr int max_depth = 2;

// Beside ordinary names there are ones that need quoting or escaping in a box text or a saved
// file, with spaces, quotes, a backslash, a tab or letters outside ASCII, and ones that begin like
// a number.
const char *const name_pool[] = {
    "a",  "b",   "gain",       "cutoff",     "pitch",       "level",
    "x1", "a b", "café",       "say \"hi\"", "back\\slash", "with  two",
    "-",  "1x",  "u000000001", "Ünïcødé",    "tab\there",   "long_name_of_many_characters_0123456789",
};

} // namespace

std::string PatchGenerator::fresh_name(std::vector<std::string> &names) {
    for (;;) {
        std::string name = name_pool[below(std::size(name_pool))];
        // The suffix keeps the loop from running dry once a patcher has used up the plain names of
        // the pool.
        if (chance(40)) name += std::to_string(below(1000));
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        return name;
    }
}

double PatchGenerator::edge_float() {
    if (chance(30)) {
        // Any pattern of 64 bits is a double, so this also reaches NaNs with odd payloads,
        // infinities and subnormal numbers.
        uint64_t bits = rng_();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return edge_floats[below(std::size(edge_floats))];
}

// Several texts look like something else, such as a number, an attribute or a message name. They
// are made as symbols here and must come back as symbols, not as the float 2.5 or a bang.
orn_symbol *PatchGenerator::symbol() {
    static const char *const texts[] = {
        "",  " ",   "foo", "a b", "café",  "say \"hi\"",  "back\\slash", "1",   "2.5",
        "-", "inf", "nan", "#P",  "@thru", "line\nbreak", "日本語",      "bang"};
    return gensym(texts[below(std::size(texts))]);
}

orn_atom PatchGenerator::value_atom(bool objects, int depth) {
    orn_atom a{};
    // Kinds 0 to 3 are plain atoms, with symbols drawn twice as often as longs or floats, and 4 to
    // 6 are objects. Objects stop at depth 3, so dictionaries nest at most three deep.
    size_t kind = below(objects && depth < 3 ? 7 : 4);
    switch (kind) {
    case 0:
        atom_setlong(&a, chance(50) ? edge_longs[below(std::size(edge_longs))] : orn_long(rng_()));
        break;
    case 1:
        atom_setfloat(&a, edge_float());
        break;
    case 2:
    case 3:
        atom_setsym(&a, symbol());
        break;
    case 4: {
        orn_dictionary *d = dictionary_new();
        for (size_t n = below(4); n > 0; --n) {
            std::vector<orn_atom> entry;
            for (size_t k = 1 + below(3); k > 0; --k)
                entry.push_back(value_atom(true, depth + 1));
            dictionary_appendatoms(d, symbol(), long(entry.size()), entry.data());
        }
        atom_setobj(&a, d);
        break;
    }
    case 5: {
        std::vector<orn_atom> items;
        for (size_t n = below(5); n > 0; --n)
            items.push_back(value_atom(false, depth + 1));
        atom_setobj(&a, atomarray_new(long(items.size()), items.data()));
        break;
    }
    default:
        atom_setobj(&a, string_new(symbol()->s_name));
        break;
    }
    return a;
}

std::vector<orn_atom> PatchGenerator::value(bool objects) {
    std::vector<orn_atom> v;
    // The draw splits 100 ways: 40 for a single atom, 25 for a list of 2 to 8, 15 for a message, 3
    // for a list of 256 to 1000 atoms, and the remaining 17 for an object, or for a single atom
    // when objects are not wanted.
    size_t shape = below(100);
    if (shape < 40) {
        v.push_back(value_atom(false, 0));
    } else if (shape < 65) {
        for (size_t n = 2 + below(7); n > 0; --n)
            v.push_back(value_atom(false, 0));
    } else if (shape < 80) {
        // A message: a symbol first.
        orn_atom s;
        atom_setsym(&s, gensym(chance(50) ? "foo" : "set x"));
        v.push_back(s);
        for (size_t n = below(4); n > 0; --n)
            v.push_back(value_atom(false, 0));
    } else if (shape < 83) {
        // A long list.
        for (size_t n = 256 + below(745); n > 0; --n)
            v.push_back(value_atom(false, 0));
    } else if (objects) {
        // An object value, the one atom of the value.
        orn_atom a;
        // Draws again until an object turns up. The atoms thrown away are plain ones, so nothing
        // has to be freed.
        do
            a = value_atom(true, 0);
        while (a.a_type != ORN_ATOM_OBJ);
        v.push_back(a);
    } else {
        v.push_back(value_atom(false, 0));
    }
    // Only the outermost objects are noted for build() to free. What a dictionary holds inside is
    // not listed on its own.
    for (const orn_atom &a : v)
        if (a.a_type == ORN_ATOM_OBJ) objects_.push_back(a.a_w.w_obj);
    return v;
}

void PatchGenerator::add_vexil(void *patcher, std::vector<std::string> &names,
                               const std::vector<std::string> &targets) {
    static const char *const types[] = {"atom", "long", "float64", "float32", "symbol", "char", "int32"};
    std::string name = fresh_name(names);
    std::string text = "vexil " + box_word(name);
    bool bound = !targets.empty() && chance(40);
    // A bound instance gets neither an initial value nor a type, so that its value comes from its
    // target alone.
    bool initial = !bound && chance(15);
    if (bound) text += " @bindto " + box_word(targets[below(targets.size())]);
    if (chance(30)) text += " @thru " + std::to_string(below(3));
    if (!bound && chance(15)) text += std::string(" @type ") + types[below(std::size(types))];
    if (chance(10)) text += " @invisible 1";
    if (chance(10)) text += " @parameter_enable 1";
    if (initial) text += " @initial 7 " + box_word(symbol()->s_name);
    void *box = orn::patcher_newbox(patcher, text.c_str());
    if (!box) return;
    // Remembered so that fill() can keep this box out of the paths that others bind to.
    if (initial) with_initial_.push_back(box);
    // An instance made by hand finishes loading from the queue, so this has to run before a value
    // is set.
    orn::service_queues();
    void *x = jbox_get_object(box);
    // An instance with an initial value keeps it, and some of the others are left without a value,
    // so that both cases occur in the patches.
    if (!x || initial || !chance(80)) return;
    // Values of objects only for an instance that keeps them itself: a bound
    // instance hands the object to its target, which does not copy it.
    std::vector<orn_atom> v = value(!bound);
    object_setvalueof(x, long(v.size()), v.data());
}

// Targets grow as boxes are made, so an instance binds only to something that already exists in
// its patcher or in a subpatcher filled earlier. Both lists start empty for each patcher, so the
// same name can occur again at another level.
void PatchGenerator::fill(void *patcher, int depth) {
    std::vector<std::string> names;   // scripting names used in this patcher
    std::vector<std::string> targets; // paths an instance here may bind to
    void *print = chance(30) ? orn::patcher_newbox(patcher, "print out") : nullptr;
    for (size_t n = 1 + below(3); n > 0; --n) {
        switch (below(depth < max_depth ? 8 : 6)) {
        case 0:
        case 1:
        case 2:
            add_vexil(patcher, names, targets);
            break;
        case 3: {
            std::string name = fresh_name(names);
            void *box = orn::patcher_newbox(patcher, "number", name.c_str());
            if (!box) break;
            for (const char *attr : {"min", "max"}) {
                orn_atom f;
                atom_setfloat(&f, edge_float());
                if (chance(50)) object_attr_setvalueof(box, gensym(attr), 1, &f);
            }
            orn_atom label;
            atom_setsym(&label, symbol());
            object_attr_setvalueof(box, gensym("label"), 1, &label);
            targets.push_back(name);
            // A number box called gain offers two paths, its own value as "gain" and one of its
            // attributes as "gain@min".
            if (chance(30)) targets.push_back(name + "@min");
            break;
        }
        case 4: {
            std::string name = fresh_name(names);
            void *box = orn::patcher_newbox(patcher, "test.attrs", name.c_str());
            if (!box) break;
            orn_atom level;
            atom_setfloat(&level, edge_float());
            // The attribute is set on the object in the box, while the number box above takes its
            // attributes on the box itself.
            object_attr_setvalueof(jbox_get_object(box), gensym("level"), 1, &level);
            targets.push_back(name + "@level");
            break;
        }
        case 5: {
            // An instance bound by a cord to a number box of its own.
            std::string name = fresh_name(names);
            void *box = orn::patcher_newbox(patcher, ("vexil " + box_word(name)).c_str());
            void *number = orn::patcher_newbox(patcher, "number");
            if (box && number && jbox_get_object(box)) orn::patcher_connect(box, 1, number, 0);
            orn::service_queues();
            break;
        }
        case 6: {
            std::string name = fresh_name(names);
            std::string text = (chance(50) ? "patcher " : "p ") + box_word(name);
            // Half of the holders have no scripting name. The paths built below use the same name
            // in both cases, which then comes from the text of the box.
            void *holder = orn::patcher_newbox(patcher, text.c_str(), chance(50) ? name.c_str() : nullptr);
            if (void *sub = holder ? orn::box_subpatcher(holder) : nullptr) {
                fill(sub, depth + 1);
                // Paths into the subpatcher: its boxes' names behind its name.
                for (void *box = jpatcher_get_firstobject(sub); box; box = jbox_get_nextobject(box)) {
                    // Not an instance with an `initial` value: it restores
                    // that, while one bound to it restores the value.
                    orn_symbol *n = jbox_get_varname(box);
                    bool initial =
                        std::find(with_initial_.begin(), with_initial_.end(), box) != with_initial_.end();
                    // Boxes without a scripting name, such as the print box, cannot be named in a
                    // path and are skipped. A box gain in a subpatcher a gives "a:gain"; boxes
                    // further down are not offered to this patcher.
                    if (n && *n->s_name && !initial) targets.push_back(name + ":" + n->s_name);
                }
            }
            break;
        }
        default: {
            std::string text = "voices " + std::to_string(1 + below(2));
            void *voices = orn::patcher_newbox(patcher, text.c_str(), fresh_name(names).c_str());
            if (voices) fill_voices(voices);
            break;
        }
        }
    }
    // Connected after the loop, when all instances of this patcher exist. Each one is linked or
    // not by its own draw.
    if (print) {
        for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box))
            if (box != print && jbox_get_ornclass(box) == gensym("vexil") && chance(50))
                orn::patcher_connect(box, 0, print, 0);
    }
    if (chance(25)) {
        void *storage = orn::patcher_newbox(patcher, "vexilstorage");
        // The storage box comes after the other boxes of this patcher and the queues run before
        // the message, so slot 1 is stored once they have loaded.
        orn::service_queues();
        orn_atom one;
        atom_setlong(&one, 1);
        if (storage) orn::box_send(storage, gensym("store"), 1, &one);
    }
}

void PatchGenerator::fill_voices(void *voices_box) {
    std::vector<std::string> names;
    for (size_t n = 1 + below(3); n > 0; --n) {
        std::string name = fresh_name(names);
        bool number = chance(30);
        std::string text = number ? "number" : "vexil " + box_word(name);
        // One call makes a box in each voice and returns them all, so the name is drawn once and
        // shared between the voices.
        std::vector<void *> made = orn::voices_newbox(voices_box, text.c_str(), name.c_str());
        orn::service_queues();
        // Each voice's instance keeps a value of its own.
        for (void *box : made) {
            void *x = box ? jbox_get_object(box) : nullptr;
            if (!x || number || chance(20)) continue;
            // Drawn inside the loop so that the voices differ. Objects are allowed because these
            // instances are made without a binding.
            std::vector<orn_atom> v = value(true);
            object_setvalueof(x, long(v.size()), v.data());
        }
    }
}

void *PatchGenerator::build() {
    void *top = orn::patcher_new(chance(50) ? "top" : nullptr);
    fill(top, 0);
    orn::service_queues();
    // The objects are freed only after the whole tree is filled and the queues have run, so work
    // still waiting there can use them. An object that has already gone is skipped.
    for (void *o : objects_)
        if (orn::object_is_live(o)) object_free(o);
    // Both lists hold bare pointers into this tree and are emptied so that another build does not
    // start with them.
    objects_.clear();
    with_initial_.clear();
    orn::service_queues();
    return top;
}

} // namespace vexil_test
