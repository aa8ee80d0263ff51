// The saved value through a real patch file: saved by the host, restored at
// load in a fresh host, announced with "restore" and output once.
#include "support/core_helpers.h"

namespace vexil_test {
namespace {

class RoundTripTest : public HostTest {
  protected:
    // A vexil foo with print boxes on its left outlet ("out") and dumpout ("dump").
    Probe saved_instance(const std::string &args) {
        Probe p = make_probe(top, "vexil foo" + args);
        void *dump = orn::patcher_newbox(top, "print dump");
        orn::patcher_connect(p.box, 2, dump, 0);
        run_queues();
        return p;
    }
    // Writes a dictionary {a: kept} as x's value, then frees it, as its maker may.
    static void write_dictionary_and_free_it(vexil_object *x) {
        orn_dictionary *d = dictionary_new();
        orn_atom v;
        atom_setsym(&v, gensym("kept"));
        dictionary_appendatoms(d, gensym("a"), 1, &v);
        orn_atom a;
        atom_setobj(&a, d);
        object_setvalueof(x, 1, &a);
        object_free(d);
    }
    // The patch saved, the host started afresh and the patch loaded again.
    void *reload() {
        std::string text = orn::patch_save_text(top);
        orn::runtime_shutdown();
        orn::runtime_init();
        orn::console_set_echo(false);
        EXPECT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
        orn::print_log_clear();
        void *patch = orn::patch_load_text(text);
        EXPECT_NE(patch, nullptr) << text;
        run_queues();
        return patch;
    }
};

TEST_F(RoundTripTest, SavedValuesComeBackOnce) {
    struct Case {
        const char *name;
        const char *value;
        const char *out;
    } cases[] = {
        {"integer", "5", "5"},           {"float", "0.25", "0.25"},
        {"float integral", "2.", "2.0"}, {"message", "bar 1 2", "bar 1 2"},
        {"list", "1 2 3", "1 2 3"},      {"symbol", "baz", "baz"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Probe p = saved_instance("");
        std::vector<orn_atom> a = atoms(k.value);
        object_setvalueof(p.x, long(a.size()), a.data());
        std::vector<orn_atom> before = value_atoms(p.x);

        void *patch = reload();
        ASSERT_NE(patch, nullptr);
        vexil_object *x = vexil_of(orn::box_find(patch, "foo"));
        ASSERT_NE(x, nullptr);
        std::vector<orn_atom> after = value_atoms(x);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].a_type, before[i].a_type) << i;
        EXPECT_EQ(text_of(long(after.size()), after.data()), text_of(long(before.size()), before.data()));
        EXPECT_EQ(printed(), std::vector<std::string>{k.out});
        EXPECT_EQ(printed("dump"), std::vector<std::string>{"restore"});
        top = orn::patcher_new();
    }
}

TEST_F(RoundTripTest, ADictionaryValueComesBackAsTheInstancesOwnCopy) {
    Probe p = saved_instance("");
    write_dictionary_and_free_it(p.x);

    void *patch = reload();
    void *box = orn::box_find(patch, "foo");
    vexil_object *x = vexil_of(box);
    ASSERT_NE(x, nullptr);
    std::vector<orn_atom> value = value_atoms(x);
    ASSERT_EQ(value.size(), 1u);
    ASSERT_TRUE(atomisdictionary(value.data()));
    auto *held = static_cast<orn_dictionary *>(atom_getobj(value.data()));
    long argc = 0;
    orn_atom *argv = nullptr;
    dictionary_copyatoms(held, gensym("a"), &argc, &argv);
    EXPECT_EQ(text_of(argc, argv), "kept");
    sysmem_freeptr(argv);

    // The box's saved data still holds its own dictionary.
    orn_dictionary *data = orn::box_saved_data(box);
    ASSERT_NE(data, nullptr);
    dictionary_copyatoms(data, gensym("restore"), &argc, &argv);
    ASSERT_EQ(argc, 1);
    EXPECT_TRUE(atomisdictionary(argv));
    EXPECT_NE(atom_getobj(argv), held);
    sysmem_freeptr(argv);

    ASSERT_NE(x->shared_data_name, nullptr);
    EXPECT_EQ(printed(), std::vector<std::string>{std::string("dictionary ") + x->shared_data_name->s_name});
    EXPECT_EQ(printed("dump"), std::vector<std::string>{"restore"});
}

// Bound to a number box, the dictionary goes into the box, which keeps its
// own copy: the writer's dictionary can go at once, and the value is saved,
// restored into the box and saved again unchanged.
TEST_F(RoundTripTest, ADictionaryWrittenThroughABindingOutlivesTheWritersObject) {
    orn::patcher_newbox(top, "number", "n");
    Probe p = saved_instance(" @bindto n");
    write_dictionary_and_free_it(p.x);

    std::string first = orn::patch_save_text(top);
    EXPECT_NE(first.find("\"kept\""), std::string::npos) << first;
    void *patch = reload();
    ASSERT_NE(patch, nullptr);
    std::vector<orn_atom> value = value_atoms(jbox_get_object(orn::box_find(patch, "n")));
    ASSERT_EQ(value.size(), 1u);
    ASSERT_TRUE(atomisdictionary(value.data()));
    long argc = 0;
    orn_atom *argv = nullptr;
    dictionary_copyatoms(static_cast<orn_dictionary *>(atom_getobj(value.data())), gensym("a"), &argc, &argv);
    EXPECT_EQ(text_of(argc, argv), "kept");
    sysmem_freeptr(argv);
    EXPECT_EQ(orn::patch_save_text(patch), first);
}

TEST_F(RoundTripTest, AnInitialValueIsRestoredInsteadOfTheValue) {
    Probe p = saved_instance(" @initial 7 8");
    send(p.box, "5");
    ASSERT_EQ(value_text(p.x), "5");
    orn_dictionary *data = dictionary_new();
    void *args[1] = {data};
    object_method_imp(p.x, gensym("appendtodictionary"), 1, args);
    EXPECT_EQ(dictionary_hasentry(data, gensym("restore")), 0);
    object_free(data);

    void *patch = reload();
    vexil_object *x = vexil_of(orn::box_find(patch, "foo"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(attr_text(x, "initial"), "7 8");
    EXPECT_EQ(value_text(x), "7 8");
    EXPECT_EQ(printed(), std::vector<std::string>{"7 8"});
    EXPECT_EQ(printed("dump"), std::vector<std::string>{"restore"});
}

} // namespace
} // namespace vexil_test
