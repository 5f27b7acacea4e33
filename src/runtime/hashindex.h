#pragma once

#include "runtime/hashing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tombolix {

// The program's one hash table: open addressing over the numbers of items
// that live elsewhere (a list of names, an arena of bytes), so that it holds
// no copy of them. A slot keeps an item's number and 32 bits of its hash: a
// probe settles most mismatches without touching the item, and growing the
// table never reads the items again. It is kept at most three quarters full,
// so probe runs stay short.
class HashIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The 32 bits of a 64-bit hash that the table keeps.
    static constexpr std::uint32_t shortHash(std::uint64_t hash) noexcept
    {
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }

    std::size_t size() const noexcept { return count_; }
    // The bytes the table holds.
    std::size_t memoryUse() const noexcept { return slots_.capacity() * sizeof(Slot); }

    // The item of this hash for which `same(item)` holds, or kNone.
    template <typename Same>
    std::uint32_t find(std::uint32_t hash, const Same& same) const
    {
        if (slots_.empty())
            return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.item == kNone)
                return kNone;
            if (slot.hash == hash && same(slot.item))
                return slot.item;
        }
    }

    // Adds `item` (not kNone) unless an item for which `same` holds is
    // there already; gives the item that stays there.
    template <typename Same>
    std::uint32_t insert(std::uint32_t item, std::uint32_t hash, const Same& same)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3)
            grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.item == kNone) {
                slot = Slot{item, hash};
                ++count_;
                return item;
            }
            if (slot.hash == hash && same(slot.item))
                return slot.item;
        }
    }

    // Empties the table and gives its memory back.
    void clear() noexcept
    {
        std::vector<Slot>().swap(slots_);
        count_ = 0;
    }

private:
    struct Slot {
        std::uint32_t item = kNone;
        std::uint32_t hash = 0;
    };

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.item == kNone)
                continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].item != kNone)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_; // a power of two of them
    std::size_t count_ = 0;
};

} // namespace tombolix
