#pragma once

// A set of the entries a caller keeps in a sequence of its own, each entry held as its index
// there with its hash: the caller answers whether an entry is the one looked for, so an entry is
// never copied in, and the whole set is one block. For the walks that meet thousands of elements
// and texts in a read, where a node-based set spent more on its nodes than on the look-ups.
// Open addressing with linear probing, at most five slots in eight taken: the 5,000 elements a
// read may meet fit in 64 KiB.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

class HashedIndexSet {
public:
    size_t size() const { return size_; }

    // Makes room for `count` entries in all, so that adding up to that many moves none: a read
    // knows how many elements it may meet, and growing step by step moved every entry each time.
    void reserve(size_t count) {
        size_t slots = slots_.empty() ? 16 : slots_.size();
        while (8 * count > 5 * slots) slots *= 2;
        if (slots > slots_.size()) rehash(slots);
    }

    // The index of the entry with `hash` for which `isEntry(index)` holds, if there is one.
    template <class IsEntry>
    std::optional<size_t> find(size_t hash, IsEntry&& isEntry) const {
        if (slots_.empty()) return std::nullopt;
        const auto tag = static_cast<uint32_t>(hash);
        for (size_t slot = tag & mask(); slots_[slot].index != empty; slot = (slot + 1) & mask()) {
            if (slots_[slot].tag == tag && isEntry(static_cast<size_t>(slots_[slot].index))) return slots_[slot].index;
        }
        return std::nullopt;
    }

    // Adds `index` under `hash` unless an entry for which `isEntry` holds is there already.
    // Answers the index of the entry kept and whether it was added. `index` is below 2^32 - 1.
    template <class IsEntry>
    std::pair<size_t, bool> insert(size_t hash, size_t index, IsEntry&& isEntry) {
        if (8 * (size_ + 1) > 5 * slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
        const auto tag = static_cast<uint32_t>(hash);
        size_t slot = tag & mask();
        for (; slots_[slot].index != empty; slot = (slot + 1) & mask()) {
            if (slots_[slot].tag == tag && isEntry(static_cast<size_t>(slots_[slot].index))) {
                return {slots_[slot].index, false};
            }
        }
        slots_[slot] = Slot{tag, static_cast<uint32_t>(index)};
        ++size_;
        return {index, true};
    }

private:
    static constexpr uint32_t empty = UINT32_MAX;
    struct Slot {
        uint32_t tag = 0;
        uint32_t index = empty;
    };

    size_t mask() const { return slots_.size() - 1; }

    // `count` is a power of two.
    void rehash(size_t count) {
        std::vector<Slot> old(count);
        old.swap(slots_);
        for (const Slot& entry : old) {
            if (entry.index == empty) continue;
            size_t slot = entry.tag & mask();
            while (slots_[slot].index != empty) slot = (slot + 1) & mask();
            slots_[slot] = entry;
        }
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
};

}  // namespace tarvik
