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

#include "core/ptrmap.hpp"

#include <algorithm>
#include <cstdint>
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
class AttachmentList {
  public:
    using const_iterator = std::vector<orn_object *>::const_iterator;
    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    size_t size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    orn_object *front() const { return v_.front(); }
    orn_object *const *data() const { return v_.data(); }
    bool contains(const void *x) const { return std::find(v_.begin(), v_.end(), x) != v_.end(); }

  private:
    friend bool attach(ObjectState &, orn_object *, ObjectState &, orn_object *);
    friend bool detach(ObjectState &, orn_object *, ObjectState &, orn_object *);
    // Searched from the end: a freed object detaches from its own lists
    // last entry first.
    bool remove(const void *x) {
        auto it = std::find(v_.rbegin(), v_.rend(), x);
        if (it == v_.rend()) return false;
        v_.erase(std::next(it).base());
        return true;
    }
    std::vector<orn_object *> v_;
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
    std::vector<orn_object *>::const_iterator begin() const { return order_.begin(); }
    std::vector<orn_object *>::const_iterator end() const { return order_.end(); }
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
        std::vector<orn_object *> all;
        all.swap(order_);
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
    std::vector<orn_object *> order_;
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
class DynAttrIndex : private AttrIndex<SmallPtrMap<orn_object *, 4>> {
    using Base = AttrIndex<SmallPtrMap<orn_object *, 4>>;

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
