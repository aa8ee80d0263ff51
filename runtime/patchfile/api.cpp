// Loading and saving patch files from the host's control interface.
#include "patchfile/patchfile.hpp"

#include <orn/runtime.h>

#include <fstream>
#include <sstream>

namespace orn::rt {
namespace {

// One console error naming the file and the place: "file:line:column: what"
// for text that is not JSON, "file: /json/pointer: what" otherwise.
void report(const std::string &name, const PatchError &e) {
    const std::string &place = e.place;
    bool line_col = !place.empty() && place[0] != '/' && place.find(':') != std::string::npos;
    if (line_col)
        error("%s:%s: %s", name.c_str(), place.c_str(), e.what());
    else if (place.empty())
        error("%s: %s", name.c_str(), e.what());
    else
        error("%s: %s: %s", name.c_str(), place.c_str(), e.what());
}

} // namespace
} // namespace orn::rt

namespace orn {

void *patch_load_text(const std::string &text, const std::string &name) {
    try {
        rt::PatcherPlan plan = rt::read_patch(text);
        return rt::build_patch(plan);
    } catch (const rt::PatchError &e) {
        rt::report(name, e);
    } catch (const std::exception &e) {
        error("%s: %s", name.c_str(), e.what());
    }
    return nullptr;
}

void *patch_load_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error("%s: cannot open the file", path.c_str());
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error("%s: cannot read the file", path.c_str());
        return nullptr;
    }
    return patch_load_text(text.str(), path);
}

std::string patch_save_text(void *patcher) {
    rt::Patcher *p = rt::as_patcher(patcher);
    if (!rt::api_check(p != nullptr, "patch_save_text", "not a patcher")) return {};
    try {
        return rt::write_patch(p);
    } catch (const rt::PatchError &e) {
        rt::report(p->d->name ? p->d->name->s_name : "patcher", e);
    }
    return {};
}

} // namespace orn
