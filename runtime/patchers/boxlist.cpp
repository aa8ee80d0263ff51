// A patcher's list of boxes and its index of their scripting names.
#include "patchers/patchers.hpp"

#ifdef ORN_CHECK_CACHES
#include <cstdio>
#include <cstdlib>
#endif

namespace orn::rt {
namespace {

bool named(orn_symbol *name) { return name && name != common_symbols_gettable()->s_empty; }

} // namespace

void BoxList::append(Box *b) {
    BoxLink &l = b->d->link;
    l.prev_ = last_;
    l.next_ = nullptr;
    l.listed_ = true;
    (last_ ? last_->d->link.next_ : first_) = b;
    last_ = b;
    ++count_;
    index_add(b);
}

void BoxList::remove(Box *b) {
    BoxLink &l = b->d->link;
    if (l.listed_) {
        index_remove(b);
        (l.prev_ ? l.prev_->d->link.next_ : first_) = l.next_;
        (l.next_ ? l.next_->d->link.prev_ : last_) = l.prev_;
        l.prev_ = l.next_ = nullptr;
        l.listed_ = false;
        --count_;
    }
    b->d->patcher = nullptr;
}

Box *BoxList::find(orn_symbol *name) const {
    if (!named(name)) return nullptr;
    auto it = by_name_.find(name);
    Box *found = it == by_name_.end() ? nullptr : it->second.first;
#ifdef ORN_CHECK_CACHES
    if (Box *walked = walk_find(name, nullptr); walked != found) {
        std::fprintf(stderr, "stale index of box names: \"%s\" gives %p, the boxes %p\n", name->s_name,
                     static_cast<void *>(found), static_cast<void *>(walked));
        std::abort();
    }
#endif
    return found;
}

void BoxList::unname(Box *b) { b->varname.s_ = common_symbols_gettable()->s_empty; }

void BoxList::rename(Box *b, orn_symbol *name) {
    BoxList *list =
        b->d && b->d->link.listed_ && b->d->patcher && b->d->patcher->d ? &b->d->patcher->d->boxes : nullptr;
    if (list) list->index_remove(b);
    b->varname.s_ = name;
    if (list) list->index_add(b);
}

void BoxList::index_add(Box *b) {
    orn_symbol *name = b->varname;
    if (!named(name)) return;
    Named &n = by_name_[name];
    // b is listed already: with another of its name, the list says which is first.
    n.first = n.count == 0 ? b : walk_find(name, nullptr);
    ++n.count;
}

void BoxList::index_remove(Box *b) {
    orn_symbol *name = b->varname;
    if (!named(name)) return;
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return;
    Named &n = it->second;
    if (--n.count == 0)
        by_name_.erase(it);
    else if (n.first == b)
        n.first = walk_find(name, b);
}

Box *BoxList::walk_find(orn_symbol *name, const Box *skip) const {
    for (Box *b = first_; b; b = b->d->link.next_)
        if (b != skip && b->varname.s_ == name) return b;
    return nullptr;
}

} // namespace orn::rt
