// Finding boxes by path: the host's own path syntax (jpatcher_resolvebox) and
// the command-line host's colon paths (box_find).
//
// Host paths: scripting names separated by "/", each but the last naming a
// box whose object holds subpatchers (the path goes on in the first one),
// optionally followed by "@attr" naming an attribute of the box found
// ("fx/gain@min"). A path containing a colon is not a host path.
#include "patchers/patchers.hpp"

#include <cstring>
#include <string>

namespace orn::rt {
namespace {

// Splits text at sep into components; false when a component is empty.
bool split_path(const std::string &text, char sep, std::vector<std::string> *out) {
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (part.empty()) return false;
        out->push_back(part);
        if (at == std::string::npos) return true;
        start = at + 1;
    }
}

Box *walk(Patcher *p, const std::vector<std::string> &names) {
    for (size_t i = 0; p && i < names.size(); ++i) {
        Box *b = find_named_box(p, gensym(names[i].c_str()));
        if (!b || i + 1 == names.size()) return b;
        auto subs = box_subpatchers(b);
        p = subs.empty() ? nullptr : subs.front();
    }
    return nullptr;
}

} // namespace
} // namespace orn::rt

using namespace orn::rt;

extern "C" void *jpatcher_resolvebox(void *patcher, orn_symbol *path, orn_symbol **attr) {
    Patcher *p = as_patcher(patcher);
    if (!p || !path) return nullptr;
    // A plain name, the common case: the box of that name, with no text copied.
    if (path->s_name[0] && !std::strpbrk(path->s_name, ":/@")) return find_named_box(p, path);
    std::string text = path->s_name;
    if (text.empty() || text.find(':') != std::string::npos) return nullptr;
    std::string attr_name;
    size_t last_slash = text.rfind('/');
    size_t at = text.find('@', last_slash == std::string::npos ? 0 : last_slash + 1);
    if (at != std::string::npos) {
        attr_name = text.substr(at + 1);
        text.erase(at);
        if (attr_name.empty()) return nullptr;
    }
    std::vector<std::string> names;
    if (!split_path(text, '/', &names)) return nullptr;
    Box *b = walk(p, names);
    if (b && attr && !attr_name.empty()) *attr = gensym(attr_name.c_str());
    return b;
}

namespace orn {

void *box_find(void *patcher, const std::string &path) {
    rt::Patcher *p = rt::as_patcher(patcher);
    std::vector<std::string> names;
    if (!p || path.empty() || !rt::split_path(path, ':', &names)) return nullptr;
    return rt::walk(p, names);
}

} // namespace orn
