// Patch files: the input is a file for the loader. A file that loads is
// saved, opened again and saved again: the two saves must be the same bytes.
//
// Two kinds of file are let off with a second round, their saves must agree
// from the second round on. One with cords that carry values (all but those
// from an instance's middle outlet, which binds): what an instance restores
// and outputs while the patch opens may then reach and change other values
// (through a number cabled to a bound target, or the "restore" sent out of
// the dumpout), in an order that the saved values change. And one whose
// scripting names contradict its instances' names, so that an instance
// could not name its box while it opened (the name is free once the file is
// saved).
#include "decoders.h"
#include "fuzz_patch.h"
#include "host_session.h"

#include <cctype>

namespace vexil_fuzz {
namespace {

struct Opened {
    bool loaded = false;
    bool settles = false; // the patch may change once more when it opens again
    std::string saved;    // "" when the patch could not be saved
};

// Loads text, lets the load's queued work run, saves and frees the patch.
Opened open_and_save(HostSession &session, const std::string &text) {
    Opened o;
    orn::console_clear();
    void *top = orn::patch_load_text(text, "fuzz.json");
    o.loaded = top != nullptr;
    if (!top) return o;
    run_queues();
    o.saved = orn::patch_save_text(top);
    std::vector<void *> patchers = all_patchers({top});
    for (void *p : patchers)
        for (const orn::Cord &c : orn::patcher_cords(p))
            if (c.outlet != 1 || !holds_vexil(c.src_box)) o.settles = true;
    for (const orn::ConsoleLine &line : orn::console_lines())
        if (line.text.rfind("could not change name", 0) == 0) o.settles = true;
    session.check_console();
    session.note_patchers(patchers);
    orn::patcher_free(top);
    run_queues();
    return o;
}

// The text with every generated name ("u" and nine digits, the names under
// which instances publish object values) replaced by one placeholder: a
// value that carried such a name along a cord names an object of the
// session it was saved in, and the next session publishes under a new name.
std::string without_generated_names(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t digits = 0;
        if (text[i] == 'u' && (i == 0 || text[i - 1] == '"'))
            while (digits < 10 && i + 1 + digits < text.size() &&
                   std::isdigit(static_cast<unsigned char>(text[i + 1 + digits])))
                ++digits;
        if (digits == 9 && i + 10 < text.size() && text[i + 10] == '"') {
            out += "u#########";
            i += 9;
        } else {
            out += text[i];
        }
    }
    return out;
}

void compare(HostSession &session, const std::string &before, const Opened &after, bool any_generated_name) {
    if (!after.loaded) {
        session.fail("a saved patch did not load again:\n" + before);
        return;
    }
    bool same = any_generated_name ? without_generated_names(after.saved) == without_generated_names(before)
                                   : after.saved == before;
    if (!same) session.fail("saving after reopening changed the text:\n" + before + "\n---\n" + after.saved);
}

} // namespace

std::string run_patch_files(const uint8_t *data, size_t size) {
    HostSession session;
    Opened first = open_and_save(session, std::string(reinterpret_cast<const char *>(data), size));
    if (first.loaded && first.saved.empty()) session.fail("a patch that loaded could not be saved");
    if (first.loaded && !first.saved.empty()) {
        Opened second = open_and_save(session, first.saved);
        if (second.saved != first.saved && second.loaded && first.settles) {
            Opened third = open_and_save(session, second.saved);
            compare(session, second.saved, third, true);
        } else {
            compare(session, first.saved, second, false);
        }
    }
    return session.finish();
}

} // namespace vexil_fuzz
