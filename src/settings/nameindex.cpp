/*
 * Moves the filled slots into a table twice as large, by linear probing.
 */
#include "settings/nameindex.h"

#include <algorithm>

namespace tombolix {

void NameIndex::grow()
{
    std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    // Masking needs a power of two size: 16 at first, then doubled.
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

} // namespace tombolix
