// A patcher's list of boxes and its index of their scripting names.
#include "patchers/patchers.hpp"

#include <algorithm>

#ifdef ORN_CHECK_CACHES
#include <cstdio>
#include <cstdlib>
#endif

namespace orn::rt {
namespace {

// Keeps a patcher's boxes in order, in slots that may have holes, beside an index from scripting
// name to the first box of that name. A box stores its own slot position, so removal and stepping
// to the next box need no search. Appending, removing and renaming keep the index in step with the
// slots, and removal also repairs the global walk cache. A null or empty name counts as unnamed
// and is not indexed.
bool named(orn_symbol *name) { return name && name != common_symbols_gettable()->s_empty; }

// The list a listed box is in, or none.
BoxList *list_of(const Box *b) {
    BoxList *list = b->d && b->d->patcher && b->d->patcher->d ? &b->d->patcher->d->boxes : nullptr;
    return list && list->holds(b) ? list : nullptr;
}

} // namespace

// Raised here when a box is appended, removed or given another object; a rename leaves it alone.
uint64_t g_tree_changes = 0;

BoxList::~BoxList() {
    if (g_box_walk.list == this) g_box_walk = {};
}

void BoxList::append(Box *b) {
    ++g_tree_changes;
    slots_.push_back({b, class_of(b)});
    // Positions count from one, so that zero can mean "not listed".
    b->place.at_plus_one_ = slots_.size();
    ++count_;
    // The box must be in its slot first, as index_add may search the slots for it.
    index_add(b);
}

void BoxList::remove(Box *b) {
    ++g_tree_changes;
    if (holds(b)) {
        // Runs while b still has its name and slot; the search for the name's next holder skips b
        // explicitly.
        index_remove(b);
        slots_[b->place.at_plus_one_ - 1].box = nullptr;
        b->place.at_plus_one_ = 0;
        --count_;
        // A walk standing on b ends there, as b has no next box now.
        if (g_box_walk.box == b) g_box_walk = {};
        // Holes at the end are dropped and head_ moves past those at the front, so only holes
        // between boxes remain counted.
        while (!slots_.empty() && !slots_.back().box)
            slots_.pop_back();
        if (slots_.empty()) head_ = 0;
        while (head_ < slots_.size() && !slots_[head_].box)
            ++head_;
        // Compacts once holes outnumber boxes. With A to E listed, removing B and C leaves 2 holes
        // to 3 boxes and nothing moves; removing D makes it 3 to 2, and A and E move to positions
        // 1 and 2.
        if (slots_.size() - count_ > count_) close_holes();
    }
    b->d->patcher = nullptr;
}

void BoxList::close_holes() {
    slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [](const Slot &s) { return !s.box; }),
                 slots_.end());
    head_ = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].box->place.at_plus_one_ = i + 1;
    // remove has already ended a walk standing on the removed box, so the walk's box is still
    // listed and its new position is valid.
    if (g_box_walk.list == this)
        g_box_walk.at = static_cast<const Box *>(g_box_walk.box)->place.at_plus_one_ - 1;
}

orn_symbol *BoxList::class_of(const Box *b) {
    return b->d->object ? object_classname(b->d->object) : b->d->classname;
}

void BoxList::follow(Box *b) {
    ++g_tree_changes;
    if (BoxList *list = list_of(b)) list->slots_[b->place.at_plus_one_ - 1].ornclass = class_of(b);
}

// ---- the walk -------------------------------------------------------------------

void BoxList::check_walk(void *x) {
    const auto *list = static_cast<const BoxList *>(g_box_walk.list);
    if (as_box(x) != x || list_of(static_cast<Box *>(x)) != list || list->slots_[g_box_walk.at].box != x)
        cache_check_failed("box walk", "%p is marked as a live box at %zu of its list, but is not", x,
                           g_box_walk.at);
    orn_symbol *kept = list->slots_[g_box_walk.at].ornclass, *now = class_of(static_cast<Box *>(x));
    if (kept != now)
        cache_check_failed("box class", "%p is listed with class %s where its object gives %s", x,
                           kept ? kept->s_name : "none", now ? now->s_name : "none");
}

Box *BoxList::walk_next_looked_up(void *x) {
    Box *b = as_box(x);
    BoxList *list = b ? list_of(b) : nullptr;
    // The one-based position of b is also the zero-based index of the slot after it: a box in slot
    // 2 has position 3, and the search starts at slot 3.
    return list ? list->walk_from(b->place.at_plus_one_) : nullptr;
}

orn_symbol *BoxList::class_looked_up(void *x) {
    Box *b = as_box(x);
    return b && b->d ? class_of(b) : nullptr;
}

// ---- names -----------------------------------------------------------------------

Box *BoxList::find(orn_symbol *name) const {
    if (!named(name)) return nullptr;
    const Named *n = by_name_.get(name);
    Box *found = n ? n->first : nullptr;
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
    BoxList *list = list_of(b);
    // The index entry is found by the box's current name, so it is taken out before the name
    // changes and put in again afterwards.
    if (list) list->index_remove(b);
    b->varname.s_ = name;
    if (list) list->index_add(b);
}

void BoxList::index_add(Box *b) {
    orn_symbol *name = b->varname;
    if (!named(name)) return;
    Named *n = by_name_.get(name);
    if (!n) {
        by_name_.assign(name, Named{b, 1});
        return;
    }
    // b is listed already: with another of its name, the list says which is first.
    n->first = walk_find(name, nullptr);
    ++n->count;
}

void BoxList::index_remove(Box *b) {
    orn_symbol *name = b->varname;
    if (!named(name)) return;
    Named *n = by_name_.get(name);
    if (!n) return;
    // With A and B both named "x", removing A lowers count to 1 and makes B first; removing B then
    // erases the entry. Removing a box that is not first changes only the count.
    if (--n->count == 0)
        by_name_.erase(name);
    else if (n->first == b)
        n->first = walk_find(name, b);
}

// Searches the slots in list order, passing over holes and skip, so the earliest listed holder of
// a shared name wins.
Box *BoxList::walk_find(orn_symbol *name, const Box *skip) const {
    for (const Slot &s : slots_)
        if (s.box && s.box != skip && s.box->varname.s_ == name) return s.box;
    return nullptr;
}

} // namespace orn::rt
