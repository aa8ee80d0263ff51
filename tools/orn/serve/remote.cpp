#include "remote.hpp"

#include "atom_text.hpp"
#include "patch_index.hpp"
#include "views.hpp"

#include <lo/lo.h>
#include <nlohmann/json.hpp>
#include <orn/runtime.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace orn::serve {

using nlohmann::json;

struct Remote::Entry {
    std::string address;
    void *box = nullptr;
    void *object = nullptr;
    void *patcher = nullptr; // the patcher holding the box
    bool storage = false;
    bool gone = false; // the object went away
    void *watcher = nullptr;
    std::vector<orn_atom> last; // the value last seen
};

namespace {

// The object attached to each served object: its notifications reach the
// entry (a value changed, a name changed, the object goes away).
struct Watcher {
    orn_object ob;
    Remote *remote;
    Remote::Entry *entry;
};

void *watcher_notify(Watcher *w, orn_symbol *, orn_symbol *msg, void *, void *) {
    if (w->remote && w->entry) w->remote->notice(w->entry, msg);
    return nullptr;
}

orn_class *watcher_class() {
    orn_common_symbols *cs = common_symbols_gettable();
    if (orn_class *c = class_getifloaded(cs->s_nobox, gensym("orn.serve.watcher"))) return c;
    orn_class *c =
        class_new("orn.serve.watcher", nullptr, nullptr, long(sizeof(Watcher)), nullptr, ORN_ARG_END);
    class_addmethod(c, orn_method_cast(watcher_notify), "notify", ORN_ARG_CODE, ORN_ARG_END);
    class_register(cs->s_nobox, c);
    return c;
}

std::string sym_text(orn_symbol *s) { return s && s->s_name ? s->s_name : ""; }

// A part of an address: not empty, and none of the characters that OSC
// gives a meaning in addresses, nor a blank or a control character.
bool address_part(const std::string &p) {
    if (p.empty()) return false;
    for (unsigned char c : p)
        if (c <= ' ' || c == 0x7f || std::strchr("#*,/?[]{}", c)) return false;
    return true;
}

bool same_atoms(const std::vector<orn_atom> &a, long argc, const orn_atom *argv) {
    if (a.size() != static_cast<size_t>(argc)) return false;
    for (long k = 0; k < argc; ++k) {
        if (a[k].a_type != argv[k].a_type) return false;
        switch (argv[k].a_type) {
        case ORN_ATOM_LONG:
            if (a[k].a_w.w_long != argv[k].a_w.w_long) return false;
            break;
        case ORN_ATOM_FLOAT:
            if (std::memcmp(&a[k].a_w.w_float, &argv[k].a_w.w_float, sizeof(double)) != 0) return false;
            break;
        case ORN_ATOM_SYM:
            if (a[k].a_w.w_sym != argv[k].a_w.w_sym) return false;
            break;
        default:
            if (a[k].a_w.w_obj != argv[k].a_w.w_obj) return false;
        }
    }
    return true;
}

// The value an object gives now; false when it gives none.
bool value_now(void *object, long *argc, orn_atom **argv) {
    *argc = 0;
    *argv = nullptr;
    if (object_getvalueof(object, argc, argv) != ORN_ERR_NONE) {
        sysmem_freeptr(*argv);
        *argc = 0;
        *argv = nullptr;
        return false;
    }
    return true;
}

json atom_json(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return a.a_w.w_long;
    case ORN_ATOM_FLOAT:
        return std::isfinite(a.a_w.w_float) ? json(a.a_w.w_float) : json(nullptr);
    case ORN_ATOM_SYM:
        return sym_text(a.a_w.w_sym);
    default:
        return nullptr;
    }
}

char type_tag(const orn_atom &a) {
    switch (a.a_type) {
    case ORN_ATOM_LONG:
        return 'i';
    case ORN_ATOM_FLOAT:
        return 'f';
    case ORN_ATOM_SYM:
        return 's';
    default:
        return 'N';
    }
}

// The type tags of an instance: its `type` when that is a kind of number or
// a symbol (one tag for each atom of the value, at least one), else the
// tags of the value it holds now.
std::string type_tags(void *object, long argc, const orn_atom *argv) {
    orn_common_symbols *cs = common_symbols_gettable();
    orn_symbol *type = object_attr_getsym(object, gensym("type"));
    char fixed = 0;
    if (type == cs->s_long || type == cs->s_int32 || type == cs->s_int64) fixed = 'i';
    if (type == cs->s_float32 || type == cs->s_float64) fixed = 'f';
    if (type == cs->s_symbol) fixed = 's';
    if (fixed) return std::string(static_cast<size_t>(std::max(argc, 1L)), fixed);
    std::string tags;
    for (long k = 0; k < argc; ++k)
        tags += type_tag(argv[k]);
    return tags;
}

// The clip of the attribute an instance is bound to, when it has one.
bool bound_clip(void *object, void *patcher, orn::AttrClip *clip) {
    orn_symbol *bindto = object_attr_getsym(object, gensym("bindto"));
    if (!bindto || !bindto->s_name[0] || !patcher) return false;
    orn_symbol *attr = nullptr;
    void *box = jpatcher_resolvebox(patcher, bindto, &attr);
    void *target = box ? jbox_get_object(box) : nullptr;
    if (!target || !attr) return false;
    return orn::attr_clip(object_attr_get(target, attr), clip);
}

std::string frame(const char *command, json data) {
    return json{{"COMMAND", command}, {"DATA", std::move(data)}}.dump(-1, ' ', false,
                                                                      json::error_handler_t::replace);
}

std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The messages a storage object takes over OSC, with their arguments: those
// that store, recall and edit its presets and name its clients. Its `write`
// and `read`, which name a file, and its attributes are not among them:
// nothing a packet holds reaches a file path.
constexpr struct {
    const char *selector, *arguments;
} kStorageMessages[] = {
    {"store", " N"},       {"recall", " N [M F]"}, {"presets", ""},  {"delete", " N"},   {"copy", " N M"},
    {"name", " N [NAME]"}, {"clear", ""},          {"diff", " N M"}, {"clientlist", ""}, {"refresh", ""},
};

// What OSCQuery's DESCRIPTION says of a storage object: the messages it takes.
std::string storage_description() {
    std::string d = "vexilstorage:";
    for (const auto &m : kStorageMessages)
        d += std::string(&m == kStorageMessages ? " " : ", ") + m.selector + m.arguments;
    return d;
}

// The attributes of a node that a query may ask for alone.
constexpr const char *kAttributes[] = {"FULL_PATH", "CONTENTS",      "TYPE",     "VALUE",    "ACCESS",
                                       "RANGE",     "DESCRIPTION",   "TAGS",     "CLIPMODE", "UNIT",
                                       "CRITICAL",  "EXTENDED_TYPE", "OVERLOADS"};

} // namespace

Remote::Remote(void *top) : top_(top) {
    for (const auto &m : kStorageMessages)
        storage_selectors_.push_back(gensym(m.selector));
}

Remote::~Remote() {
    for (auto &e : entries_)
        if (e->watcher) object_free(e->watcher);
}

void Remote::forget() {
    entries_.clear();
    pending_.clear();
}

void Remote::notice(Entry *e, orn_symbol *msg) {
    orn_common_symbols *cs = common_symbols_gettable();
    if (msg == cs->s_free) {
        e->gone = true;
        stale_ = true;
        return;
    }
    // A name or a binding that changed may move addresses: built again.
    if (msg == cs->s_attr_modified) stale_ = true;
    // Read at once, so that two changes in one turn of the loop both go out.
    check(*e, &pending_);
}

void Remote::build(std::vector<std::unique_ptr<Entry>> *out) {
    cli::PatchIndex ix(top_);
    orn_symbol *vexil = gensym("vexil"), *storage = gensym("vexilstorage"), *name = gensym("name");
    // The address of each patcher, parents first: "" for the top.
    std::vector<std::string> prefix(ix.patchers.size());
    std::vector<bool> usable(ix.patchers.size(), true);
    for (size_t p = 1; p < ix.patchers.size(); ++p) {
        int holder = ix.patchers[p].holder;
        int parent = holder >= 0 ? ix.boxes[holder].patcher : 0;
        std::string n = cli::namespace_name(ix, static_cast<int>(p));
        usable[p] = usable[parent] && address_part(n);
        prefix[p] = prefix[parent] + "/" + n;
    }
    for (const cli::BoxEntry &b : ix.boxes) {
        if (!b.object || !usable[b.patcher]) continue;
        auto e = std::make_unique<Entry>();
        if (object_classname_compare(b.object, vexil)) {
            std::string n = sym_text(object_attr_getsym(b.object, name));
            if (!address_part(n)) continue;
            e->address = prefix[b.patcher] + "/" + n;
        } else if (object_classname_compare(b.object, storage)) {
            if (b.path.empty()) continue;
            std::string a;
            size_t from = 0;
            bool ok = true;
            while (from <= b.path.size()) {
                size_t colon = std::min(b.path.find(':', from), b.path.size());
                std::string part = b.path.substr(from, colon - from);
                ok = ok && address_part(part);
                a += "/" + part;
                from = colon + 1;
            }
            if (!ok) continue;
            e->address = a;
            e->storage = true;
        } else {
            continue;
        }
        e->box = b.box;
        e->object = b.object;
        e->patcher = ix.patchers[b.patcher].patcher;
        out->push_back(std::move(e));
    }
    std::stable_sort(out->begin(), out->end(),
                     [](const auto &a, const auto &b) { return a->address < b->address; });
}

void Remote::refresh(std::vector<std::string> *frames) {
    std::vector<std::unique_ptr<Entry>> fresh;
    build(&fresh);
    // What each live object was served under, and the value last seen of it.
    std::map<void *, Entry *> before;
    for (auto &e : entries_)
        if (!e->gone) before.emplace(e->object, e.get());
    std::map<void *, bool> kept;
    for (auto &e : fresh) {
        auto it = before.find(e->object);
        if (it == before.end()) {
            if (frames) frames->push_back(frame("PATH_ADDED", e->address));
            continue;
        }
        kept[e->object] = true;
        e->last = std::move(it->second->last);
        if (it->second->address != e->address && frames)
            frames->push_back(frame("PATH_RENAMED", json{{"OLD", it->second->address}, {"NEW", e->address}}));
    }
    for (auto &e : entries_)
        if (e->gone || !kept.count(e->object))
            if (frames) frames->push_back(frame("PATH_REMOVED", e->address));
    for (auto &e : entries_)
        if (e->watcher) object_free(e->watcher);
    entries_ = std::move(fresh);
    orn_class *c = watcher_class();
    for (auto &e : entries_) {
        auto *w = static_cast<Watcher *>(object_alloc(c));
        if (!w) continue;
        w->remote = this;
        w->entry = e.get();
        e->watcher = w;
        object_attach_byptr(w, e->object);
    }
    stale_ = false;
    check_all_ = true;
}

std::vector<std::string> Remote::addresses() const {
    std::vector<std::string> out;
    for (const auto &e : entries_)
        out.push_back(e->address);
    return out;
}

std::vector<Remote::Entry *> Remote::matching(const std::string &address) {
    std::vector<Entry *> out;
    auto less = [](const std::unique_ptr<Entry> &e, const std::string &a) { return e->address < a; };
    auto it = std::lower_bound(entries_.begin(), entries_.end(), address, less);
    for (; it != entries_.end() && (*it)->address == address; ++it)
        out.push_back(it->get());
    if (!out.empty() || address.find_first_of("*?[{") == std::string::npos) return out;
    for (auto &e : entries_)
        if (lo_pattern_match(e->address.c_str(), address.c_str())) out.push_back(e.get());
    return out;
}

void Remote::count(Decoded d) {
    switch (d) {
    case Decoded::Message:
        break;
    case Decoded::Malformed:
        ++counters_.malformed;
        break;
    case Decoded::TooLong:
        ++counters_.too_long;
        break;
    case Decoded::Unsupported:
        ++counters_.unsupported;
        break;
    }
}

void Remote::receive(Decoded d, const std::vector<OscMessage> &messages) {
    if (d != Decoded::Message) count(d);
    for (const OscMessage &m : messages)
        apply(m);
}

void Remote::apply(const OscMessage &m) {
    std::vector<Entry *> targets = matching(m.address);
    if (targets.empty()) {
        ++counters_.unknown;
        return;
    }
    // Nor does what the message causes reach a file: an instance passing it
    // on down a cord to a storage object's `write`, at once or from the
    // queue (work set meanwhile keeps the refusal).
    bool files = orn::message_files_allowed();
    orn::message_files_set_allowed(false);
    for (Entry *e : targets)
        apply_to(*e, m);
    orn::message_files_set_allowed(files);
}

void Remote::apply_to(Entry &e, const OscMessage &m) {
    // An object that went away since the last refresh is no longer there.
    if (e.gone || !orn::object_is_live(e.box)) {
        ++counters_.unknown;
        stale_ = true;
        return;
    }
    scratch_.clear();
    for (const OscArg &a : m.args) {
        orn_atom atom{};
        switch (a.kind) {
        case OscArg::Kind::Int:
            atom_setlong(&atom, a.i);
            break;
        case OscArg::Kind::Float:
            atom_setfloat(&atom, a.f);
            break;
        case OscArg::Kind::Symbol:
            atom_setsym(&atom, gensym(a.s.c_str()));
            break;
        }
        scratch_.push_back(atom);
    }
    orn_symbol *selector = cli::message_selector(&scratch_);
    if (e.storage && std::find(storage_selectors_.begin(), storage_selectors_.end(), selector) ==
                         storage_selectors_.end()) {
        ++counters_.refused;
        return;
    }
    orn_err err = orn::box_send(e.box, selector, static_cast<long>(scratch_.size()), scratch_.data());
    err == ORN_ERR_NONE ? ++counters_.applied : ++counters_.refused;
    // A storage object's recall writes many instances at once.
    if (e.storage) check_all_ = true;
}

void Remote::check(Entry &e, std::vector<OscMessage> *out) {
    if (e.gone || e.storage) return;
    long argc;
    orn_atom *argv;
    if (!value_now(e.object, &argc, &argv)) return;
    if (!same_atoms(e.last, argc, argv)) {
        e.last.assign(argv, argv + argc);
        OscMessage m;
        m.address = e.address;
        for (long k = 0; k < argc; ++k) {
            OscArg a;
            switch (argv[k].a_type) {
            case ORN_ATOM_LONG:
                a.i = argv[k].a_w.w_long;
                break;
            case ORN_ATOM_FLOAT:
                a.kind = OscArg::Kind::Float;
                a.f = argv[k].a_w.w_float;
                break;
            case ORN_ATOM_SYM:
                a.kind = OscArg::Kind::Symbol;
                a.s = sym_text(argv[k].a_w.w_sym);
                break;
            default:
                continue; // an object has no OSC form
            }
            m.args.push_back(std::move(a));
        }
        out->push_back(std::move(m));
    }
    sysmem_freeptr(argv);
}

void Remote::collect_changes(std::vector<OscMessage> *out) {
    for (OscMessage &m : pending_)
        out->push_back(std::move(m));
    pending_.clear();
    // Changes that no notification told of (a recall, a rebuilt namespace).
    if (check_all_) {
        check_all_ = false;
        for (auto &e : entries_)
            check(*e, out);
    }
}

Remote::Reply Remote::answer(std::string_view path_in, std::string_view query) {
    if (path_in.empty()) path_in = "/";
    if (path_in[0] != '/') return {400, ""};
    while (path_in.size() > 1 && path_in.back() == '/')
        path_in.remove_suffix(1);
    std::string path(path_in);

    if (query == "HOST_INFO") {
        json ext = {{"ACCESS", true},       {"VALUE", true},         {"RANGE", true},
                    {"DESCRIPTION", true},  {"TAGS", false},         {"CLIPMODE", true},
                    {"UNIT", false},        {"CRITICAL", false},     {"EXTENDED_TYPE", false},
                    {"LISTEN", true},       {"PATH_CHANGED", false}, {"PATH_ADDED", true},
                    {"PATH_REMOVED", true}, {"PATH_RENAMED", true},  {"HTML", false}};
        json j = {{"NAME", info_.name},
                  {"OSC_PORT", info_.osc_port},
                  {"OSC_TRANSPORT", "UDP"},
                  {"OSC_IP", info_.osc_ip},
                  {"EXTENSIONS", ext}};
        return {200, dump(j)};
    }
    bool whole = query.empty();
    if (!whole && std::find_if(std::begin(kAttributes), std::end(kAttributes),
                               [&](const char *a) { return query == a; }) == std::end(kAttributes))
        return {400, ""};

    // The tree of the addresses at and below path.
    std::string below = path == "/" ? "/" : path + "/";
    json node = {{"FULL_PATH", path}};
    bool found = path == "/";
    for (auto &e : entries_) {
        bool here = e->address == path;
        if (!here && e->address.compare(0, below.size(), below) != 0) continue;
        found = true;
        json *n = &node;
        std::string at = path == "/" ? "" : path;
        size_t from = here ? e->address.size() : below.size();
        while (from < e->address.size()) {
            size_t slash = std::min(e->address.find('/', from), e->address.size());
            std::string part = e->address.substr(from, slash - from);
            at += "/" + part;
            json &child = (*n)["CONTENTS"][part];
            if (!child.contains("FULL_PATH")) child["FULL_PATH"] = at;
            n = &child;
            from = slash + 1;
        }
        if (e->gone || !orn::object_is_live(e->object)) continue;
        if (e->storage) {
            (*n)["ACCESS"] = 2;
            (*n)["DESCRIPTION"] = storage_description();
            continue;
        }
        long argc;
        orn_atom *argv;
        bool has_value = value_now(e->object, &argc, &argv);
        json value = json::array();
        for (long k = 0; k < argc; ++k)
            value.push_back(atom_json(argv[k]));
        std::string tags = type_tags(e->object, argc, argv);
        (*n)["TYPE"] = tags;
        if (has_value) (*n)["VALUE"] = value;
        orn::AttrClip clip;
        if (bound_clip(e->object, e->patcher, &clip)) {
            json bounds = json::object();
            if (clip.usemin) bounds["MIN"] = clip.min;
            if (clip.usemax) bounds["MAX"] = clip.max;
            (*n)["RANGE"] = json::array();
            for (size_t k = 0; k < std::max<size_t>(tags.size(), 1); ++k)
                (*n)["RANGE"].push_back(bounds);
            (*n)["CLIPMODE"] = clip.usemin && clip.usemax ? "both" : clip.usemin ? "low" : "high";
        }
        (*n)["ACCESS"] = 3;
        (*n)["DESCRIPTION"] = orn::box_text(e->box);
        sysmem_freeptr(argv);
    }
    if (!found) return {404, ""};
    if (whole) return {200, dump(node)};
    auto it = node.find(std::string(query));
    if (it == node.end()) return {204, ""};
    return {200, dump(json{{std::string(query), *it}})};
}

} // namespace orn::serve
