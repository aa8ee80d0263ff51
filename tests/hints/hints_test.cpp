// The storage hints `default_interp`, `default_priority` and `default_active`,
// and the `initial` value.
#include "support/core_helpers.h"

namespace vexil_test {
namespace {

// Writes the hint attributes and the initial value on one object and reads them back, through the
// attribute's text, through the object's fields, or into an array the test supplies. That last
// path goes through read_into, which calls the getter directly to show that it fills the caller's
// memory and stops at the given room. Within a test the writes build on each other, so their order
// matters.
class HintsTest : public OneVexilTest {
  protected:
    // The attribute read through its getter into a caller's array of `room` atoms.
    std::string read_into(const char *attr, long room) {
        void *a = object_attr_get(x, gensym(attr));
        // The extra atom keeps the buffer from being empty, so its address is not null even for a
        // room of 0.
        std::vector<orn_atom> buffer(size_t(room) + 1);
        orn_atom *argv = buffer.data();
        // The count works both ways: it goes in as the room available and comes back as the number
        // of atoms written, which is why its address is passed.
        long argc = room;
        void *args[3] = {x, &argc, &argv};
        object_method_imp(a, cs->s_get, 3, args);
        EXPECT_EQ(argv, buffer.data()) << attr; // the caller's array is reused
        EXPECT_LE(argc, room) << attr;
        return text_of(argc, argv);
    }
};

TEST_F(HintsTest, DefaultInterpHoldsATypeAndAnOptionalSecondAtom) {
    struct Case {
        const char *written; // "<none>": written with no atoms
        const char *read;
        const char *error; // expected console line, "" for none
    } cases[] = {
        {"pow 2.5", "pow 2.5", ""},
        {"exp 1 2", "exp 1", ""},
        {"linear", "linear", ""},
        {"thresh foo", "thresh foo", ""},
        {"foo", "thresh foo", "foo is not a valid interpolation-type symbol"},
        {"3", "thresh foo", ""},
        {"<none>", "thresh foo", ""},
        {"off", "off", ""},
        {"ithresh", "ithresh", ""},
        {"table 4", "table 4", ""},
    };
    EXPECT_EQ(attr_text(x, "default_interp"), "linear"); // at creation
    // The rows share one object and depend on their order: "foo", "3" and the write without atoms
    // are all refused, so each still reads the "thresh foo" set before them. Only the unknown
    // symbol is reported on the console.
    for (const Case &k : cases) {
        orn::console_clear();
        if (std::string(k.written) == "<none>")
            object_attr_setvalueof(x, gensym("default_interp"), 0, nullptr);
        else
            set_attr(x, "default_interp", k.written);
        EXPECT_EQ(attr_text(x, "default_interp"), k.read) << k.written;
        if (*k.error)
            EXPECT_EQ(console_texts(), std::vector<std::string>{k.error}) << k.written;
        else
            EXPECT_TRUE(console_texts().empty()) << k.written;
    }
}

TEST_F(HintsTest, DefaultInterpIntoTheCallersArray) {
    set_attr(x, "default_interp", "pow 2.5");
    // With room for one atom the second is dropped, so "pow 2.5" reads as "pow".
    EXPECT_EQ(read_into("default_interp", 1), "pow");
    EXPECT_EQ(read_into("default_interp", 3), "pow 2.5");
}

TEST_F(HintsTest, PriorityAndActiveAreKeptAsWritten) {
    EXPECT_EQ(attr_text(x, "default_priority"), "0");
    EXPECT_EQ(attr_text(x, "default_active"), "1");
    set_attr(x, "default_priority", "-5");
    EXPECT_EQ(attr_text(x, "default_active"), "1");
    set_attr(x, "default_active", "0");
    EXPECT_EQ(attr_text(x, "default_priority"), "-5");
    EXPECT_EQ(attr_text(x, "default_active"), "0");
}

TEST_F(HintsTest, InitialHoldsAnyList) {
    struct Case {
        const char *written, *read;
    } cases[] = {{"1 2 3", "1 2 3"}, {"foo 0.5", "foo 0.5"}, {"", ""}, {"7", "7"}};
    for (const Case &k : cases) {
        set_attr(x, "initial", k.written);
        EXPECT_EQ(attr_text(x, "initial"), k.read) << k.written;
        EXPECT_EQ(x->initial_count, long(atoms(k.read).size())) << k.written;
        // The pointer must be null exactly when the count is 0, as after the empty write in the
        // third row.
        EXPECT_EQ(x->initial_atoms == nullptr, x->initial_count == 0) << k.written;
    }
}

TEST_F(HintsTest, InitialIntoTheCallersArray) {
    set_attr(x, "initial", "1 2 3");
    EXPECT_EQ(read_into("initial", 2), "1 2");
    EXPECT_EQ(read_into("initial", 5), "1 2 3");
}

TEST_F(HintsTest, InitialIsCopiedNotKept) {
    std::vector<orn_atom> a = atoms("4 5");
    object_attr_setvalueof(x, gensym("initial"), long(a.size()), a.data());
    // Changing the caller's array after the write shows whether the object kept a pointer to it,
    // in which case the text would read "99 5".
    atom_setlong(&a[0], 99);
    EXPECT_EQ(attr_text(x, "initial"), "4 5");
}

} // namespace
} // namespace vexil_test
