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

} // namespace orn::rt
