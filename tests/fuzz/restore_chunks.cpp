// Restore chunks: "prestore" sequences (and other messages) that reach
// instances before their `load`, by hand or in a patch opened from a file
// while parameters wait to be initialized; then the load, more chunks, the
// output, a save when asked and the free.
#include "decoders.h"
#include "fuzz_input.h"
#include "fuzz_patch.h"
#include "host_session.h"

namespace vexil_fuzz {
namespace {

constexpr size_t max_steps = 200;
// The most atoms a chunk's total may give a value here. The instance takes
// totals up to 1,048,576 atoms (it reads the total as the host's long), but
// `load` copies, the output prints and a save writes every atom of the
// total: a total of tens of thousands of atoms costs a hundred times the
// rest of the input and reaches no code that a few thousand do not. Larger
// totals it would take are folded below this one; totals past its limit
// stay as they are (the limit's own edges are cases of the fault tests, a
// value of 100,000 atoms handed over in chunks one of the lifecycle tests).
constexpr orn_long max_total = 4096;
constexpr orn_long total_limit = orn_long(1) << 20;

void fold_total(orn_atom *total) {
    if (atom_gettype(total) != ORN_ATOM_LONG) return;
    orn_long read = atom_getlong(total);
    if (read > max_total && read <= total_limit) atom_setlong(total, read % (max_total + 1));
}

// A saved patch whose instances wait for `load`: their saved values in
// "restore", in parameter mode when asked, so that loading them waits until
// the parameters are initialized.
std::string saved_patch(FuzzInput &in) {
    static const char *const values[] = {
        "[5]",
        "[0.25, \"x\"]",
        "[\"foo\", 1, 2]",
        "[{\"dictionary\": {\"k\": [1, 2]}}]",
        "[{\"array\": [1, \"a b\"]}, 3]",
        "[{\"string\": \"text\"}]",
        "[null]",
        "[{\"float\": \"nan\"}, {\"float\": \"-inf\"}]",
    };
    std::string boxes;
    size_t count = 1 + in.below(3);
    for (size_t i = 0; i < count; ++i) {
        std::string args = in.byte() & 1 ? " @parameter_enable 1" : "";
        if (in.byte() % 4 == 0) args += " @autorestore 0";
        if (in.byte() % 4 == 0) args += " @initial 4 5";
        boxes += "{\"id\": " + std::to_string(i + 1) + ", \"text\": \"vexil p" + std::to_string(i) + args +
                 "\", \"data\": {\"restore\": " + in.pick(values) + "}}, ";
    }
    boxes += "{\"id\": 9, \"text\": \"number\", \"varname\": \"n\"}";
    return "{\"format\": \"orn-patch\", \"version\": 1, \"patcher\": {\"boxes\": [" + boxes + "]}}";
}

struct RestoreRun {
    RestoreRun(const uint8_t *data, size_t size) : in(data, size) {}

    FuzzInput in;
    AtomObjects objects;
    void *top = nullptr;
    // Walked again before every step (a step may free a box); the vectors
    // keep their room from walk to walk.
    std::vector<void *> tops, patchers;
    std::vector<BoxAt> boxes;
    std::vector<void *> vexils;

    const std::vector<void *> &vexil_boxes() {
        tops.assign(1, top);
        walk_trees(tops, boxes, patchers);
        vexils.clear();
        for (const BoxAt &at : boxes)
            if (holds_vexil(at.box)) vexils.push_back(at.box);
        return vexils;
    }

    void chunk(void *box) {
        // total, index, atoms: mostly consistent, sometimes anything.
        long count = in.byte() % 6 == 0 ? fuzz_count(in) : long(in.below(6));
        std::vector<orn_atom> args(2);
        uint8_t shape = in.byte() % 4;
        orn_long total = shape == 0 ? orn_long(in.u64()) : orn_long(in.below(16));
        orn_long index = shape == 1 ? orn_long(int32_t(in.u32())) : orn_long(in.below(16));
        atom_setlong(&args[0], total);
        atom_setlong(&args[1], index);
        if (in.byte() % 8 == 0) args[in.below(2)] = fuzz_atom(in, objects);
        fold_total(&args[0]);
        std::vector<orn_atom> atoms = fuzz_atoms(in, objects, count);
        args.insert(args.end(), atoms.begin(), atoms.end());
        if (in.byte() % 8 == 0) args.resize(in.below(args.size() + 1));
        orn::box_send(box, gensym("prestore"), long(args.size()), args.data());
    }

    void step(const std::vector<void *> &boxes) {
        if (boxes.empty()) return;
        void *box = boxes[in.below(boxes.size())];
        switch (in.byte() % 10) {
        case 0: {
            static const char *const selectors[] = {"bang",        "int",     "float", "list",
                                                    "init",        "assign",  "foo",   "type",
                                                    "autorestore", "initial", "thru"};
            std::vector<orn_atom> a = fuzz_atoms(in, objects, long(in.below(4)));
            orn::box_send(box, gensym(in.pick(selectors)), long(a.size()), a.data());
            break;
        }
        case 1: {
            std::vector<orn_atom> a = fuzz_atoms(in, objects, long(in.below(4)));
            if (void *x = jbox_get_object(box)) object_setvalueof(x, long(a.size()), a.data());
            break;
        }
        case 2: {
            orn_dictionary *d = dictionary_new();
            void *args[1] = {d};
            if (void *x = jbox_get_object(box)) object_method_imp(x, gensym("appendtodictionary"), 1, args);
            object_free(d);
            break;
        }
        case 3:
            if (in.byte() % 4 == 0) orn::box_free(box);
            break;
        default:
            chunk(box);
            break;
        }
    }

    void steps() {
        size_t n = in.below(max_steps);
        for (size_t i = 0; i < n && !in.done(); ++i)
            step(vexil_boxes());
    }
};

} // namespace

std::string run_restore_chunks(const uint8_t *data, size_t size) {
    HostSession session;
    {
        RestoreRun run(data, size);
        uint8_t how = run.in.byte();
        bool from_file = how & 1;
        // One input in four saves the patch at the end: the steps call the
        // instances' "appendtodictionary" themselves, and the writer costs
        // more than all the rest of an input.
        bool save = (how & 6) == 6;
        if (from_file) {
            orn::parameters_set_initialize_at_once(false);
            run.top = orn::patch_load_text(saved_patch(run.in), "restore.json");
            if (!run.top) session.fail("the generated patch did not load");
        }
        if (!run.top) {
            run.top = orn::patcher_new("top");
            orn::patcher_newbox(run.top, "number", "n");
            orn::patcher_newbox(run.top, "vexilstorage");
            for (size_t i = 1 + run.in.below(3); i > 0; --i) {
                std::string text = fuzz_box_text(run.in);
                if (text.rfind("vexil", 0) != 0) text = "vexil";
                void *box = orn::patcher_newbox(run.top, text.c_str());
                void *print = orn::patcher_newbox(run.top, "print out");
                if (box) orn::patcher_connect(box, 0, print, 0);
            }
        }
        run.steps(); // before `load`
        orn::parameters_initialize();
        run_queues();
        run.steps(); // after it: chunks that no `load` uses
        for (void *box : run.vexil_boxes())
            orn::box_send(box, gensym("bang"), 0, nullptr);
        if (save) orn::patch_save_text(run.top);
        session.note_patchers({run.top});
        orn::patcher_free(run.top);
        for (void *object : run.objects.made)
            session.own(object);
    }
    return session.finish();
}

} // namespace vexil_fuzz
