// The cache epoch, and the types that hold what the host's caches of recent
// answers depend on.
//
// The attribute look-ups (object_attr_get), the notification plans, the
// notification routine last found, the routes and the value methods a class
// keeps keep an answer with the cache epoch of
// when it was found; the answer holds while the epoch is unchanged. So every
// change that could alter such an answer moves the epoch on: an object freed
// (untrack), an attachment made or removed, an attribute added to or removed
// from an object or a class, an attribute given another getter, an object
// given to or taken from a box or an owner, a method added, a reader of one
// integer registered for a getter. The data those answers are worked out from
// lies behind the types below, whose changes move the epoch themselves:
// changing it any other way does not compile.
//
// The check build (ORN_CHECK_CACHES, the CMake option VEXIL_CHECK_CACHES)
// works out every answer a cache gives again from scratch and ends the
// process with what differed.
#pragma once

#include <host/host.h>

#include "atoms/records.hpp"
#include "core/ptrmap.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace orn::rt {

struct ObjectState;

// ---- the epoch ----------------------------------------------------------

// Starts above 0, so that no empty cache entry matches.
extern uint64_t g_cache_epoch;
inline uint64_t cache_epoch() { return g_cache_epoch; }
// Called by the types below, by untrack and by the registration of a reader
// of one integer; nothing else changes what cached answers depend on.
inline void note_cache_change() { ++g_cache_epoch; }

// ---- the check build -------------------------------------------------------

#ifdef ORN_CHECK_CACHES
inline constexpr bool kCheckCaches = true;
#else
inline constexpr bool kCheckCaches = false;
#endif
// A cache answered other than the data it stands for: prints
// "cache check: <cache>: <what differed>" on the standard error and aborts.
[[noreturn]] ORN_API void cache_check_failed(const char *cache, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// ---- the types -------------------------------------------------------------

// A value that cached answers depend on (the box holding an object, an
// attribute's getter): read as the value itself; set() moves the epoch when
// the value changes.
template <typename T> class Watched {
  public:
    operator T() const { return v_; }
    T get() const { return v_; }
    void set(T v) {
        if (v == v_) return;
        v_ = v;
        note_cache_change();
    }

  private:
    T v_{};
};

inline bool attach(ObjectState &client_state, orn_object *client, ObjectState &server_state,
                   orn_object *server);
inline bool detach(ObjectState &client_state, orn_object *client, ObjectState &server_state,
                   orn_object *server);

// One way of an object's attachments (its clients, or the servers it is a
// client of), in attachment order and without duplicates; never names a
// freed object. Read like a vector; changed only by attach and detach
// (core/internal.hpp), which change both ways at once and move the epoch.
//
// A short list is a plain array, searched from the end (a freed object
// detaches from its own lists last entry first). A list that grows past
// kIndexFrom entries (a patcher's clients, a storage object's servers in a
// patch of thousands) also keeps where each entry lies, so that finding and
// removing one costs the same however long the list is: a removed entry
// leaves a hole that reading skips, and the holes are closed up, keeping the
// order, once they outnumber the entries. Only the index knows the holes, so
// a list without one has none.
class AttachmentList {
  public:
    // Reads the entries in order, over the holes.
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = orn_object *;
        using difference_type = std::ptrdiff_t;
        using pointer = orn_object *const *;
        using reference = orn_object *const &;
        const_iterator() = default;
        const_iterator(pointer at, pointer end, bool holes) : at_(at), end_(end), holes_(holes) { skip(); }
        reference operator*() const { return *at_; }
        const_iterator &operator++() {
            ++at_;
            skip();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator &o) const { return at_ == o.at_; }

      private:
        void skip() {
            if (holes_)
                while (at_ != end_ && !*at_)
                    ++at_;
        }
        pointer at_ = nullptr, end_ = nullptr;
        bool holes_ = false;
    };

    AttachmentList() = default;
    AttachmentList(const AttachmentList &) = delete;
    AttachmentList &operator=(const AttachmentList &) = delete;
    ~AttachmentList() { delete index_; }

    const_iterator begin() const {
        return {v_.data() + (index_ ? index_->head : 0), v_.data() + v_.size(), index_ != nullptr};
    }
    const_iterator end() const { return {v_.data() + v_.size(), v_.data() + v_.size(), false}; }
    size_t size() const { return index_ ? index_->live : v_.size(); }
    // A list that lost its last entry holds no hole either.
    bool empty() const { return v_.empty(); }
    // The first and the last entry.
    orn_object *front() const { return v_[index_ ? index_->head : 0]; }
    orn_object *back() const { return v_.back(); }
    // Where the entries lie, for reading ahead (holes may come first).
    orn_object *const *data() const { return v_.data(); }
    bool contains(const void *x) const {
        if (!index_) return std::find(v_.begin(), v_.end(), x) != v_.end();
        const size_t *at = index_->at.get(x);
        if constexpr (kCheckCaches) verify(x, at);
        return at != nullptr;
    }

  private:
    friend bool attach(ObjectState &, orn_object *, ObjectState &, orn_object *);
    friend bool detach(ObjectState &, orn_object *, ObjectState &, orn_object *);

    static constexpr size_t kIndexFrom = 32;
    struct Index {
        PtrMap<size_t> at; // each entry's place in v_
        size_t head = 0;   // the holes before the first entry
        size_t live = 0;   // the entries; v_.size() - live are holes
        // The check build's count of look-ups and changes, and when the next
        // full check is due.
        uint64_t checks = 0, next_check = 0;
    };

    // Room for a few at the first, not grown one by one: most objects have
    // up to four attachments each way.
    void add(orn_object *x) {
        if (v_.capacity() == 0) v_.reserve(4);
        v_.push_back(x);
        if (index_) {
            index_->at.assign(x, v_.size() - 1);
            ++index_->live;
        } else if (v_.size() > kIndexFrom) {
            index_ = new Index;
            for (size_t i = 0; i < v_.size(); ++i)
                index_->at.assign(v_[i], i);
            index_->live = v_.size();
        }
        if constexpr (kCheckCaches) verify_all();
    }

    bool remove(const void *x) {
        if (!index_) {
            auto it = std::find(v_.rbegin(), v_.rend(), x);
            if (it == v_.rend()) return false;
            v_.erase(std::next(it).base());
            return true;
        }
        const size_t *found = index_->at.get(x);
        if constexpr (kCheckCaches) verify(x, found);
        if (!found) return false;
        size_t at = *found;
        index_->at.erase(x);
        v_[at] = nullptr;
        --index_->live;
        while (!v_.empty() && !v_.back())
            v_.pop_back();
        if (v_.empty()) {
            delete index_;
            index_ = nullptr;
            return true;
        }
        while (!v_[index_->head])
            ++index_->head;
        if (v_.size() - index_->live > index_->live) close_holes();
        if constexpr (kCheckCaches) verify_all();
        return true;
    }

    // Moves the entries together, in order; a list that has become short
    // drops its index.
    void close_holes() {
        v_.erase(std::remove(v_.begin(), v_.end(), nullptr), v_.end());
        if (v_.size() <= kIndexFrom / 2) {
            delete index_;
            index_ = nullptr;
            return;
        }
        index_->head = 0;
        for (size_t i = 0; i < v_.size(); ++i)
            index_->at.assign(v_[i], i);
    }

    // The check build: the index's answer for x against the array. A place
    // the index gives is checked at once; an absence, and the whole index,
    // at every change while the list is short and once in n / 16 changes of
    // a list of n entries past that, so that the check build of a patch of
    // thousands stays linear (a stale index is still caught, a little later).
    void verify(const void *x, const size_t *at) const {
        if (at) {
            if (*at >= v_.size() || v_[*at] != x)
                cache_check_failed("attachment index", "%p: the index gives a place the list does not", x);
        } else if (check_due() && std::find(v_.begin(), v_.end(), x) != v_.end()) {
            cache_check_failed("attachment index", "%p is in the list but not in its index", x);
        }
    }
    void verify_all() const {
        if (!index_ || !check_due()) return;
        size_t live = 0;
        for (size_t i = 0; i < v_.size(); ++i) {
            if (!v_[i]) continue;
            ++live;
            const size_t *at = index_->at.get(v_[i]);
            if (!at || *at != i || i < index_->head)
                cache_check_failed("attachment index", "entry %zu of the list is not where the index has it",
                                   i);
        }
        if (live != index_->live || index_->at.size() != live || (!v_.empty() && !v_.back()))
            cache_check_failed("attachment index", "%zu entries in the list, %zu counted", live,
                               index_->live);
    }
    bool check_due() const {
        if (++index_->checks < index_->next_check) return false;
        index_->next_check = index_->checks + (v_.size() <= 256 ? 1 : v_.size() / 16);
        return true;
    }

    RecordVector<orn_object *> v_;
    Index *index_ = nullptr;
};

// The attributes of a class (and, as DynAttrIndex below, an object's dynamic
// ones), by name and in the order they were added. Read freely; put() and the
// removals are the only changes, and they move the epoch. Map is the index by
// name: a PtrMap<orn_object *> or a SmallPtrMap<orn_object *, N>.
template <typename Map> class AttrIndex {
  public:
    // The attribute of that name, or none.
    orn_object *get(const void *name) const {
        orn_object *const *found = index_.get(name);
        return found ? *found : nullptr;
    }
    bool contains(const void *name) const { return index_.contains(name); }
    // In the order they were added.
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    orn_object *operator[](size_t i) const { return order_[i]; }
    RecordVector<orn_object *>::const_iterator begin() const { return order_.begin(); }
    RecordVector<orn_object *>::const_iterator end() const { return order_.end(); }
    // f(name, attribute) for each, in no particular order, reading only the index.
    template <typename F> void for_each(F f) const { index_.for_each(f); }

    // Stores attr under name: in the place of the attribute that had the
    // name (returned; the caller frees it), else after the others.
    orn_object *put(const void *name, orn_object *attr) {
        orn_object *old = nullptr;
        if (orn_object **found = index_.get(name)) {
            old = *found;
            *found = attr;
            std::replace(order_.begin(), order_.end(), old, attr);
        } else {
            if (order_.empty()) order_.reserve(4); // room for a few at the first, not by growing
            order_.push_back(attr);
            index_.assign(name, attr);
        }
        note_cache_change();
        return old;
    }
    // Removes the attribute of that name and returns it (none: there was none).
    orn_object *remove(const void *name) {
        orn_object *attr = get(name);
        if (attr) remove_if([attr](const orn_object *a) { return a == attr; });
        return attr;
    }
    // Removes attr wherever it is; false when it is not there.
    bool remove_attr(const orn_object *attr) {
        return remove_if([attr](const orn_object *a) { return a == attr; });
    }
    // Removes every attribute and returns them, in order.
    std::vector<orn_object *> remove_all() {
        std::vector<orn_object *> all(order_.begin(), order_.end());
        RecordVector<orn_object *>().swap(order_);
        if (all.empty()) return all;
        index_.clear();
        note_cache_change();
        return all;
    }

  private:
    template <typename P> bool remove_if(P pred) {
        auto kept = std::remove_if(order_.begin(), order_.end(), pred);
        if (kept == order_.end()) return false;
        order_.erase(kept, order_.end());
        index_.erase_if(pred);
        note_cache_change();
        return true;
    }
    Map index_;
    RecordVector<orn_object *> order_;
};

// ---- dynamic attributes and their owners -----------------------------------

class DynAttrIndex;
class AttrOwner;
inline void own_attr(ObjectState &owner_state, orn_object *owner, ObjectState &attr_state, orn_object *attr,
                     const void *name);
inline orn_object *disown_attr(ObjectState &owner_state, const void *name);
inline void leave_owner(ObjectState &attr_state, orn_object *attr);
inline std::vector<orn_object *> disown_all(ObjectState &owner_state);

// An object's dynamic attributes: read as an AttrIndex; changed only by the
// ownership changes (core/internal.hpp), which set each attribute's owner
// with it.
class DynAttrIndex : private AttrIndex<SmallPtrMap<orn_object *, 3>> {
    using Base = AttrIndex<SmallPtrMap<orn_object *, 3>>;

  public:
    using Base::begin;
    using Base::contains;
    using Base::empty;
    using Base::end;
    using Base::for_each;
    using Base::get;
    using Base::operator[];
    using Base::size;

  private:
    friend void own_attr(ObjectState &, orn_object *, ObjectState &, orn_object *, const void *);
    friend orn_object *disown_attr(ObjectState &, const void *);
    friend void leave_owner(ObjectState &, orn_object *);
    friend std::vector<orn_object *> disown_all(ObjectState &);
};

// The object a dynamic attribute was added to, or none: read as the object;
// set only by the ownership changes, together with the owner's index.
class AttrOwner {
  public:
    operator orn_object *() const { return v_; }
    orn_object *get() const { return v_; }

  private:
    friend void own_attr(ObjectState &, orn_object *, ObjectState &, orn_object *, const void *);
    friend orn_object *disown_attr(ObjectState &, const void *);
    friend void leave_owner(ObjectState &, orn_object *);
    friend std::vector<orn_object *> disown_all(ObjectState &);
    orn_object *v_ = nullptr;
};

} // namespace orn::rt
