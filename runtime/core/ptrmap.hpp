// A map keyed by address (an object, a symbol), for the look-ups that nearly
// every host call makes: is this a live object and where is its state, which
// method or attribute has this name. Open addressing with linear probing in a
// power-of-two table: a look-up costs a multiply, a shift and a probe or two
// in one cache line, where a node-based hash map pays a division and a
// pointer chase. Erasing shifts the following entries back, so the table
// never holds tombstones. An entry or value pointer stays valid until the
// next insertion or erasure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orn::rt {

template <typename V> class PtrMap {
  public:
    struct Entry {
        const void *first = nullptr; // the key; none marks a free slot
        V second{};
    };
    using iterator = Entry *;

    // The entry of key, or end(), as a standard map gives it.
    iterator find(const void *key) {
        if (count_ == 0 || !key) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            Entry &e = slots_[i];
            if (e.first == key) return &e;
            if (!e.first) return nullptr;
        }
    }
    const Entry *find(const void *key) const { return const_cast<PtrMap *>(this)->find(key); }
    iterator end() const { return nullptr; }

    // The value stored under key, or none.
    V *get(const void *key) {
        iterator e = find(key);
        return e ? &e->second : nullptr;
    }
    const V *get(const void *key) const { return const_cast<PtrMap *>(this)->get(key); }
    bool contains(const void *key) const { return get(key) != nullptr; }

    // Stores value under key (not null), in place of an earlier value.
    void assign(const void *key, V value) {
        if (V *v = get(key)) {
            *v = std::move(value);
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(key, std::move(value));
        ++count_;
    }

    // Removes key; false when it was not there.
    bool erase(const void *key) {
        if (count_ == 0 || !key) return false;
        size_t i = home(key);
        while (slots_[i].first != key) {
            if (!slots_[i].first) return false;
            i = (i + 1) & mask_;
        }
        // Shift back every following entry whose home does not lie between the hole and it.
        for (size_t j = (i + 1) & mask_; slots_[j].first; j = (j + 1) & mask_) {
            size_t h = home(slots_[j].first);
            bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays) continue;
            slots_[i] = std::move(slots_[j]);
            i = j;
        }
        slots_[i] = Entry{};
        --count_;
        return true;
    }

    // Removes every entry whose value satisfies pred.
    template <typename P> void erase_if(P pred) {
        std::vector<const void *> keys;
        for_each([&](const void *k, const V &v) {
            if (pred(v)) keys.push_back(k);
        });
        for (const void *k : keys)
            erase(k);
    }

    void clear() {
        slots_.clear();
        count_ = 0;
        mask_ = 0;
        shift_ = 64;
    }

    size_t size() const { return count_; }

    // Calls f(key, value) for every entry, in no particular order.
    template <typename F> void for_each(F f) const {
        for (const Entry &e : slots_)
            if (e.first) f(e.first, e.second);
    }

  private:
    static constexpr size_t kFirstCapacity = 8;

    size_t home(const void *key) const {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }

    void place(const void *key, V &&value) {
        size_t i = home(key);
        while (slots_[i].first)
            i = (i + 1) & mask_;
        slots_[i].first = key;
        slots_[i].second = std::move(value);
    }

    void grow() {
        std::vector<Entry> old;
        old.swap(slots_);
        size_t capacity = old.empty() ? kFirstCapacity : old.size() * 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
        shift_ = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --shift_;
        for (Entry &e : old)
            if (e.first) place(e.first, std::move(e.second));
    }

    std::vector<Entry> slots_;
    size_t count_ = 0;
    size_t mask_ = 0;
    unsigned shift_ = 64;
};

// The same for maps that nearly always hold a few entries (an object's own
// attributes by name): up to N entries lie in the map itself, in the order
// they were stored, and are found by a scan that touches no other memory;
// past N every entry moves to a PtrMap. A value pointer stays valid until the
// next insertion or erasure.
template <typename V, size_t N> class SmallPtrMap {
  public:
    V *get(const void *key) {
        if (more_) return more_->get(key);
        if (!key) return nullptr;
        // Unused slots hold no key, so the scan needs no count.
        for (size_t i = 0; i < N; ++i)
            if (keys_[i] == key) return &values_[i];
        return nullptr;
    }
    const V *get(const void *key) const { return const_cast<SmallPtrMap *>(this)->get(key); }
    bool contains(const void *key) const { return get(key) != nullptr; }

    // Stores value under key (not null), in place of an earlier value.
    void assign(const void *key, V value) {
        if (V *v = get(key)) {
            *v = std::move(value);
            return;
        }
        if (!more_ && n_ < N) {
            keys_[n_] = key;
            values_[n_++] = std::move(value);
            return;
        }
        if (!more_) {
            more_ = std::make_unique<PtrMap<V>>();
            for (size_t i = 0; i < n_; ++i)
                more_->assign(keys_[i], std::move(values_[i]));
            clear_inline();
        }
        more_->assign(key, std::move(value));
    }

    // Removes key; false when it was not there.
    bool erase(const void *key) {
        if (more_) return more_->erase(key);
        for (size_t i = 0; i < n_; ++i) {
            if (keys_[i] != key || !key) continue;
            for (size_t j = i + 1; j < n_; ++j) {
                keys_[j - 1] = keys_[j];
                values_[j - 1] = std::move(values_[j]);
            }
            --n_;
            keys_[n_] = nullptr;
            values_[n_] = V{};
            return true;
        }
        return false;
    }

    // Removes every entry whose value satisfies pred.
    template <typename P> void erase_if(P pred) {
        if (more_) {
            more_->erase_if(pred);
            return;
        }
        size_t kept = 0;
        for (size_t i = 0; i < n_; ++i) {
            if (pred(values_[i])) continue;
            keys_[kept] = keys_[i];
            values_[kept++] = std::move(values_[i]);
        }
        for (size_t i = kept; i < n_; ++i) {
            keys_[i] = nullptr;
            values_[i] = V{};
        }
        n_ = kept;
    }

    void clear() {
        more_.reset();
        clear_inline();
    }

    size_t size() const { return more_ ? more_->size() : n_; }

    // Calls f(key, value) for every entry, in no particular order.
    template <typename F> void for_each(F f) const {
        if (more_) {
            more_->for_each(f);
            return;
        }
        for (size_t i = 0; i < n_; ++i)
            f(keys_[i], values_[i]);
    }

  private:
    void clear_inline() {
        for (size_t i = 0; i < n_; ++i) {
            keys_[i] = nullptr;
            values_[i] = V{};
        }
        n_ = 0;
    }

    const void *keys_[N] = {};
    V values_[N] = {};
    size_t n_ = 0;
    std::unique_ptr<PtrMap<V>> more_;
};

} // namespace orn::rt
