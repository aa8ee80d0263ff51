// Patch files: the input is a file for the loader. A file that loads is
// saved, opened again and saved again: the two saves must be the same bytes.
#include "decoders.h"
#include "fuzz_patch.h"
#include "host_session.h"

namespace vexil_fuzz {
namespace {

// Loads text, lets the load's queued work run and saves. "" when the text does
// not load; the flag tells whether it loaded.
std::string load_and_save(HostSession &session, const std::string &text, bool *loaded) {
    void *top = orn::patch_load_text(text, "fuzz.json");
    *loaded = top != nullptr;
    if (!top) return "";
    run_queues();
    std::string saved = orn::patch_save_text(top);
    session.note_patchers(all_patchers({top}));
    orn::patcher_free(top);
    run_queues();
    return saved;
}

} // namespace

std::string run_patch_files(const uint8_t *data, size_t size) {
    HostSession session;
    std::string text(reinterpret_cast<const char *>(data), size);
    bool loaded = false;
    std::string first = load_and_save(session, text, &loaded);
    if (loaded) {
        if (first.empty()) {
            session.fail("a patch that loaded could not be saved");
        } else {
            std::string second = load_and_save(session, first, &loaded);
            if (!loaded) session.fail("a saved patch did not load again:\n" + first);
            else if (second != first) session.fail("saving after reopening changed the text:\n" + first + "\n---\n" + second);
        }
    }
    return session.finish();
}

} // namespace vexil_fuzz
