// Message sequences: the input decoded into actions on the fuzz patch.
#include "decoders.h"
#include "fuzz_input.h"
#include "fuzz_patch.h"
#include "host_session.h"

#include <algorithm>

namespace vexil_fuzz {
namespace {

constexpr size_t max_actions = 64;
constexpr long long_message = 256;
constexpr size_t max_boxes = 64;
constexpr size_t max_tops = 4;
constexpr size_t max_saves = 1;
constexpr size_t max_patcher_frees = 1;
constexpr long save_atoms_max = 512;
// The fuzz patch with every piece saves in about 4.5 KB; opening a text
// costs about its length again (a 20 KB text, mostly long symbols, takes
// five times what a 4 KB one does), so what is opened beside the patch is
// that and a few kilobytes of values.
constexpr size_t open_text_max = 8192;

// The lists a run keeps of the patch as it is now, kept by the process from
// input to input with their room (each input starts them empty).
struct Survey {
    std::vector<BoxAt> boxes;
    std::vector<void *> patchers, patchers_noted, vexils;
    void clear() {
        boxes.clear();
        patchers.clear();
        patchers_noted.clear();
        vexils.clear();
    }
};

struct MessageRun {
    MessageRun(const uint8_t *data, size_t size, HostSession &s, Survey &lists)
        : in(data, size), session(s), boxes_now(lists.boxes), patchers_now(lists.patchers),
          patchers_noted(lists.patchers_noted), vexils_now(lists.vexils) {
        lists.clear();
    }

    FuzzInput in;
    HostSession &session;
    AtomObjects objects;
    std::vector<void *> tops;
    size_t saves = 0;
    size_t patcher_frees = 0;
    long atoms_used = 0;
    bool long_sent = false;
    // The boxes and patchers as the last action left them. Every action
    // picks what it works on before it changes anything, so one walk after
    // each action serves all its picks.
    std::vector<BoxAt> &boxes_now;
    std::vector<void *> &patchers_now, &patchers_noted;
    std::vector<void *> &vexils_now;
    // While the host's count of changes to patchers' boxes and of patchers
    // made and freed is that of the last walk, the walk would find the same.
    uint64_t changes_walked = 0;
    bool walked = false;

    void survey() {
        uint64_t changes = orn::patcher_tree_changes();
        if (walked && changes == changes_walked) return;
        walked = true;
        changes_walked = changes;
        walk_trees(tops, boxes_now, patchers_now);
        if (patchers_now == patchers_noted) return;
        session.note_patchers(patchers_now);
        patchers_noted = patchers_now;
    }
    const std::vector<BoxAt> &boxes() const { return boxes_now; }

    // A box of the patchers, or none when there is none left.
    void *pick_box() {
        const std::vector<BoxAt> &b = boxes();
        return b.empty() ? nullptr : b[in.below(b.size())].box;
    }
    // A box holding a vexil, when there is one; any box otherwise.
    void *pick_vexil_box() {
        const std::vector<BoxAt> &b = boxes();
        vexils_now.clear();
        for (const BoxAt &at : b)
            if (holds_vexil(at.box)) vexils_now.push_back(at.box);
        if (!vexils_now.empty()) return vexils_now[in.below(vexils_now.size())];
        return b.empty() ? nullptr : b[in.below(b.size())].box;
    }
    void *pick_patcher() {
        return patchers_now.empty() ? nullptr : patchers_now[in.below(patchers_now.size())];
    }
    // What messages and attribute calls reach: the box's object, or the box.
    void *target_of(void *box) {
        void *object = jbox_get_object(box);
        return object && (in.byte() % 8 != 0) ? object : box;
    }
    // One long message per input at most: a long value makes every later
    // action that copies or prints it slow.
    std::vector<orn_atom> atoms() {
        long count = fuzz_count(in);
        if (count > long_message && long_sent) count %= 9;
        long_sent = long_sent || count > long_message;
        atoms_used += count;
        return fuzz_atoms(in, objects, count);
    }

    orn_symbol *selector() {
        static const char *const selectors[] = {
            "bang",
            "int",
            "float",
            "list",
            "dictionary",
            "init",
            "assign",
            "prestore",
            "set",
            "bindto",
            "thru",
            "type",
            "initial",
            "default_interp",
            "name",
            "invisible",
            "dirty",
            "autorestore",
            "default_priority",
            "default_active",
            "size",
            "parameter_enable",
            "varname",
            "store",
            "recall",
            "clientlist",
            "refresh",
            "min",
            "max",
            "label",
            "level",
            "foo",
            "restore",
        };
        static const Symbols symbols(selectors);
        if (in.byte() % 6 == 0) return interesting_symbol(in);
        return symbols.pick(in);
    }
    orn_symbol *attribute_name(void *target) {
        static const char *const attrs[] = {
            "bindto",
            "dirty",
            "autorestore",
            "thru",
            "type",
            "invisible",
            "default_priority",
            "default_active",
            "default_interp",
            "initial",
            "size",
            "name",
            "parameter_enable",
            "varname",
            "min",
            "max",
            "label",
            "level",
            "count",
            "tag",
        };
        static const Symbols symbols(attrs);
        if (in.byte() % 5 == 0) {
            // The self-value attribute of an instance bears its name.
            static orn_symbol *const vexil = gensym("vexil");
            static orn_symbol *const getn = gensym("getn");
            if (object_classname_compare(target, vexil)) {
                auto *name = static_cast<orn_symbol *>(object_method_imp(target, getn, 0, nullptr));
                if (name) return name;
            }
            return interesting_symbol(in);
        }
        return symbols.pick(in);
    }

    void send_message() {
        void *box = in.byte() & 1 ? pick_vexil_box() : pick_box();
        if (!box) return;
        orn_symbol *s = selector();
        std::vector<orn_atom> a = atoms();
        if (tracing())
            trace_detail(std::string(s->s_name) + " " + atoms_text(a) + " to " +
                         jbox_get_ornclass(box)->s_name);
        orn::box_send(box, s, long(a.size()), a.data());
    }

    void write_attribute() {
        void *box = pick_vexil_box();
        if (!box) return;
        void *target = target_of(box);
        orn_symbol *attr = attribute_name(target);
        std::vector<orn_atom> a = atoms();
        if (tracing())
            trace_detail(std::string(attr->s_name) + " " + atoms_text(a) + " to " +
                         object_classname(target)->s_name);
        object_attr_setvalueof(target, attr, long(a.size()), a.data());
    }

    void read_attribute() {
        void *box = pick_box();
        if (!box) return;
        void *target = target_of(box);
        long argc = 0;
        orn_atom *argv = nullptr;
        object_attr_getvalueof(target, attribute_name(target), &argc, &argv);
        sysmem_freeptr(argv);
    }

    void value_call() {
        void *box = pick_vexil_box();
        if (!box) return;
        void *target = target_of(box);
        if (in.byte() & 1) {
            std::vector<orn_atom> a = atoms();
            object_setvalueof(target, long(a.size()), a.data());
        } else {
            long argc = 0;
            orn_atom *argv = nullptr;
            object_getvalueof(target, &argc, &argv);
            sysmem_freeptr(argv);
        }
    }

    void bindto() {
        static orn_symbol *const bindto = gensym("bindto");
        void *box = pick_vexil_box();
        if (!box) return;
        orn_atom path;
        atom_setsym(&path, interesting_symbol(in));
        uint8_t how = in.byte() % 3;
        if (how == 0)
            orn::box_send(box, bindto, 1, &path);
        else if (how == 1)
            orn::box_send(box, bindto, 0, nullptr);
        else
            object_attr_setvalueof(jbox_get_object(box) ? jbox_get_object(box) : box, bindto, 1, &path);
    }

    void cord() {
        void *patcher = pick_patcher();
        if (!patcher) return;
        std::vector<orn::Cord> cords = orn::patcher_cords(patcher);
        if (!cords.empty() && in.byte() % 3 == 0) {
            const orn::Cord &c = cords[in.below(cords.size())];
            orn::patcher_disconnect(c.src_box, c.outlet, c.dst_box, c.inlet);
            return;
        }
        std::vector<void *> here;
        for (void *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box))
            here.push_back(box);
        if (here.empty()) return;
        void *src = here[in.below(here.size())];
        void *dst = here[in.below(here.size())];
        long outlet = long(in.below(4));
        long inlet = long(in.below(3));
        orn::patcher_connect(src, outlet, dst, inlet);
    }

    void rename() {
        void *box = pick_box();
        if (!box) return;
        orn_symbol *name = interesting_symbol(in);
        if (tracing()) trace_detail(std::string("to ") + name->s_name);
        if (in.byte() & 1)
            orn::box_rename(box, name);
        else
            jbox_set_varname(box, name);
    }

    void free_box() {
        void *box = pick_box();
        if (box) orn::box_free(box);
    }

    void new_box() {
        if (boxes().size() >= max_boxes) return;
        void *patcher = pick_patcher();
        if (!patcher) return;
        std::string text = fuzz_box_text(in);
        orn_symbol *varname = in.byte() & 1 ? interesting_symbol(in) : nullptr;
        if (tracing())
            trace_detail(text + (varname ? std::string(" named ") + varname->s_name : std::string()));
        void *box = orn::patcher_newbox(patcher, text.c_str(), varname ? varname->s_name : nullptr);
        if (box && in.byte() & 1) {
            // Often wired to a print box, so that its output is seen.
            static orn_symbol *const print = gensym("print");
            for (void *other = jpatcher_get_firstobject(patcher); other; other = jbox_get_nextobject(other)) {
                if (jbox_get_ornclass(other) == print) {
                    orn::patcher_connect(box, 0, other, 0);
                    break;
                }
            }
        }
    }

    void storage() {
        static orn_symbol *const vexilstorage = gensym("vexilstorage");
        std::vector<void *> stores;
        for (const BoxAt &at : boxes())
            if (jbox_get_ornclass(at.box) == vexilstorage) stores.push_back(at.box);
        if (stores.empty()) return;
        void *box = stores[in.below(stores.size())];
        static const char *const words[] = {"store", "recall", "recall", "clientlist", "refresh"};
        static const Symbols symbols(words);
        orn_symbol *s = symbols.pick(in);
        std::vector<orn_atom> a(size_t(in.below(4)));
        for (orn_atom &x : a) {
            if (in.byte() % 4 == 0)
                x = fuzz_atom(in, objects);
            else if (&x == &a.back() && a.size() == 3)
                atom_setfloat(&x, double(in.byte()) / 255.0);
            else
                atom_setlong(&x, long(in.byte() % 4));
        }
        orn::box_send(box, s, long(a.size()), a.data());
    }

    // The calls other objects make to an instance from code.
    void code_call() {
        void *box = pick_vexil_box();
        if (!box || !holds_vexil(box)) return;
        void *x = jbox_get_object(box);
        switch (in.byte() % 8) {
        case 0: {
            orn_dictionary *d = dictionary_new();
            void *args[1] = {d};
            object_method_imp(x, gensym("appendtodictionary"), 1, args);
            object_free(d);
            break;
        }
        case 1: {
            void *args[1] = {in.byte() & 1 ? gensym("vexil_new") : nullptr};
            object_method_imp(x, gensym("bubble_now"), 1, args);
            break;
        }
        case 2:
            object_method_imp(x, gensym("dblclick"), 0, nullptr);
            break;
        case 3:
            object_method_imp(x, gensym("vexilpullvalue"), 0, nullptr);
            break;
        case 4: {
            char text[512] = {};
            void *args[4] = {box, reinterpret_cast<void *>(intptr_t(in.below(3))),
                             reinterpret_cast<void *>(intptr_t(in.below(4))), text};
            object_method_imp(x, gensym("assist"), 4, args);
            break;
        }
        case 5:
            object_method_imp(x, gensym("load"), 0, nullptr);
            break;
        case 6:
            object_method_imp(x, gensym("isvexil"), 0, nullptr);
            break;
        default:
            object_method_imp(x, gensym("getb"), 0, nullptr);
            break;
        }
    }

    // Saving a patcher, and opening what was saved beside it. Once per input,
    // one draw in 64, and only with short values: the file work costs more
    // than all the rest of an input, and one draw in eight gave a quarter of
    // the target's time to it (code calls ask single instances for their
    // saved data for far less; saving and opening are the patch-file
    // target's own work, and long values are saved and opened by the
    // round-trip and lifecycle tests).
    void save_and_open() {
        if (tops.empty() || saves >= max_saves || atoms_used > save_atoms_max || in.byte() % 64 != 0) return;
        ++saves;
        void *top = tops[in.below(tops.size())];
        std::string text = orn::patch_save_text(top);
        if (tracing()) trace_detail("saved " + std::to_string(text.size()) + " bytes");
        if (text.empty() || tops.size() >= max_tops || in.byte() % 8 != 0 || text.size() > open_text_max)
            return;
        if (void *opened = orn::patch_load_text(text, "fuzz.json")) tops.push_back(opened);
        if (tracing()) trace_detail("opened");
    }

    // Once per input, one draw in 16: freeing a whole patcher and building
    // another costs as much as a score of other actions.
    void free_patcher() {
        if (tops.empty() || patcher_frees >= max_patcher_frees || in.byte() % 16 != 0) return;
        ++patcher_frees;
        if (tracing()) trace_detail("freed a patcher");
        size_t i = in.below(tops.size());
        orn::patcher_free(tops[i]);
        tops.erase(tops.begin() + long(i));
        if (tops.empty() || in.byte() & 1) tops.push_back(build_fuzz_patch(in.byte()));
    }

    void parameters() {
        switch (in.byte() % 5) {
        case 0:
            orn::parameters_set_initialize_at_once(in.byte() & 1);
            break;
        case 1:
            orn::parameters_initialize();
            break;
        case 2:
            if (void *p = pick_patcher())
                if (void *hub = orn::parameters_install_hub(p)) session.own(hub);
            break;
        case 3:
            orn::parameters_set_in_Dovu(in.byte() & 1);
            break;
        default:
            orn::parameters_set_in_orntilde(in.byte() & 1);
            break;
        }
    }

    void voices() {
        static orn_symbol *const voices = gensym("voices");
        for (const BoxAt &at : boxes()) {
            if (jbox_get_ornclass(at.box) != voices) continue;
            std::string text = fuzz_box_text(in);
            orn::voices_newbox(at.box, text.c_str(), in.byte() & 1 ? "v" : nullptr);
            return;
        }
    }

    void withhold_box() {
        void *box = pick_vexil_box();
        if (box && jbox_get_object(box)) orn::obex_withhold_box(jbox_get_object(box), long(in.below(4)));
    }

    void step() {
        static const struct {
            const char *name;
            void (MessageRun::*run)();
        } actions[] = {
            {"message", &MessageRun::send_message},
            {"message", &MessageRun::send_message},
            {"message", &MessageRun::send_message},
            {"attribute write", &MessageRun::write_attribute},
            {"attribute write", &MessageRun::write_attribute},
            {"attribute read", &MessageRun::read_attribute},
            {"value call", &MessageRun::value_call},
            {"bindto", &MessageRun::bindto},
            {"bindto", &MessageRun::bindto},
            {"cord", &MessageRun::cord},
            {"rename", &MessageRun::rename},
            {"free box", &MessageRun::free_box},
            {"new box", &MessageRun::new_box},
            {"storage", &MessageRun::storage},
            {"code call", &MessageRun::code_call},
            {"save and open", &MessageRun::save_and_open},
            {"free patcher", &MessageRun::free_patcher},
            {"parameters", &MessageRun::parameters},
            {"voices", &MessageRun::voices},
            {"withhold box", &MessageRun::withhold_box},
            {"queues", &MessageRun::queues},
        };
        const auto &action = in.pick(actions);
        (this->*action.run)();
        trace(action.name);
    }

    void queues() { run_queues(); }
};

} // namespace

std::string run_messages(const uint8_t *data, size_t size) {
    HostSession session;
    {
        static Survey lists;
        MessageRun run(data, size, session, lists);
        run.tops.push_back(build_fuzz_patch(run.in.byte()));
        run_queues();
        run.survey();
        for (size_t n = 0; n < max_actions && !run.in.done(); ++n) {
            run.step();
            if (run.tops.empty()) run.tops.push_back(build_fuzz_patch(run.in.byte()));
            run.survey();
            // The lines an action printed are checked and let go at once: a
            // long value printed at every store would keep them by the
            // gigabyte until the end of the input.
            session.check_console();
            orn::print_log_clear();
        }
        run_queues();
        for (void *top : run.tops)
            orn::patcher_free(top);
        for (void *object : run.objects.made)
            session.own(object);
    }
    return session.finish();
}

} // namespace vexil_fuzz
