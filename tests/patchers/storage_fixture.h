// The fixture of the storage class's tests: a storage object at the top of
// a fresh host, with helpers to make clients, send it messages and read
// their values and its console lines.
#pragma once

#include "support/core_helpers.h"

#include <string>
#include <vector>

namespace vexil_test {

class StorageTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        storage = orn::patcher_newbox(top, "vexilstorage", "storage");
        ASSERT_NE(jbox_get_object(storage), nullptr);
    }

    // A box made by hand in patcher, with its load run.
    static void *make(void *patcher, const std::string &text, const char *varname = nullptr) {
        void *b = orn::patcher_newbox(patcher, text.c_str(), varname);
        run_queues();
        return b;
    }
    // A box by scripting names joined by ":"; "poly.1" names voice 1 of the box poly.
    void *find(const std::string &path) const {
        void *patcher = top;
        size_t start = 0;
        for (;;) {
            size_t colon = path.find(':', start);
            std::string part =
                path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (colon == std::string::npos)
                return jpatcher_resolvebox(patcher, gensym(part.c_str()), nullptr);
            long voice = 0;
            size_t dot = part.rfind('.');
            if (dot != std::string::npos) {
                voice = std::stol(part.substr(dot + 1));
                part.resize(dot);
            }
            void *box = jpatcher_resolvebox(patcher, gensym(part.c_str()), nullptr);
            long index = 0;
            for (long k = 0; box && k <= voice; ++k)
                patcher = object_subpatcher(jbox_get_object(box), &index, nullptr);
            if (!box || !patcher) return nullptr;
            start = colon + 1;
        }
    }
    // A message to the storage object ("store 1", "recall 1 2 0.5").
    void msg(const std::string &m) {
        send(storage, m);
        run_queues();
    }
    void set_value(const std::string &path, const std::string &value) {
        std::vector<orn_atom> a = atoms(value);
        object_setvalueof(jbox_get_object(find(path)), long(a.size()), a.data());
        run_queues();
    }
    // The labels of the print boxes of the clients a message wrote into, in order.
    std::string written_order(const std::string &m) {
        orn::print_log_clear();
        msg(m);
        std::string order;
        for (const auto &l : orn::print_log())
            order += (order.empty() ? "" : " ") + l.label;
        return order;
    }
    std::string value_of(const std::string &path) const { return value_text(jbox_get_object(find(path))); }
    // The console lines the storage object posted.
    std::vector<std::string> posted() const {
        std::vector<std::string> out;
        for (const auto &l : orn::console_lines())
            if (l.kind == orn::ConsoleKind::Post && l.object == jbox_get_object(storage))
                out.push_back(l.text);
        return out;
    }
    // The console's lines of one kind.
    static std::vector<std::string> lines_of(orn::ConsoleKind kind) {
        std::vector<std::string> out;
        for (const auto &l : orn::console_lines())
            if (l.kind == kind) out.push_back(l.text);
        return out;
    }
    std::vector<std::string> errors() const { return lines_of(orn::ConsoleKind::Error); }
    // Saves the patch, starts a fresh host and opens the saved text.
    std::string reopen() {
        std::string text = orn::patch_save_text(top);
        orn::runtime_shutdown();
        orn::runtime_init();
        orn::console_set_echo(false);
        EXPECT_TRUE(orn::load_module(VEXIL_MODULE_PATH));
        top = orn::patch_load_text(text, "presets.json");
        EXPECT_NE(top, nullptr);
        run_queues();
        storage = top ? find("storage") : nullptr;
        orn::console_clear();
        return text;
    }

    // Clients at three levels: a (top), fx:gain (a subpatcher) and poly:level (two voices).
    void make_clients() {
        make(top, "vexil a");
        make(orn::box_subpatcher(make(top, "patcher fx", "fx")), "vexil gain");
        orn::voices_newbox(make(top, "voices 2", "poly"), "vexil level");
        run_queues();
    }

    // A client's value in two presets.
    struct Pair {
        const char *path; // the box whose value is set and read
        const char *first, *second;
    };
    // Sets every first value and stores preset a, then every second value and stores preset b.
    void store_pairs(const std::vector<Pair> &pairs, int a, int b) {
        for (const Pair &p : pairs)
            set_value(p.path, p.first);
        msg("store " + std::to_string(a));
        for (const Pair &p : pairs)
            set_value(p.path, p.second);
        msg("store " + std::to_string(b));
    }
    // Recalls preset n and checks that every client holds its first (or second) value.
    void expect_recalled(const std::vector<Pair> &pairs, int n, bool first) {
        msg("recall " + std::to_string(n));
        for (const Pair &p : pairs)
            EXPECT_EQ(value_of(p.path), first ? p.first : p.second) << p.path << ", preset " << n;
    }

    void *storage = nullptr;
};

} // namespace vexil_test
