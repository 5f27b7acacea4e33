#include "competitors/players.h"

#include <functional>

namespace tombolix {

namespace {

constexpr std::size_t kFirstIndexSize = 16;

} // namespace

std::size_t TPlayers::hashOf(std::string_view name) noexcept
{
    return std::hash<std::string_view> {}(name);
}

std::size_t TPlayers::findSlot(std::string_view name, std::size_t hash) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == kNoEntry)
            return i;
        if (slot.hash == hash && (*this)[slot.entry] == name)
            return i;
    }
}

bool TPlayers::contains(std::string_view name) const
{
    if (indexed_ == 0)
        return false;
    return slots_[findSlot(name, hashOf(name))].entry != kNoEntry;
}

void TPlayers::appendUnindexed(std::string_view name)
{
    // `name` may view this list's own bytes; append copies them before it
    // lets the old storage go.
    bytes_.append(name.data(), name.size());
    ends_.push_back(bytes_.size());
}

void TPlayers::index(std::size_t slot, std::size_t hash, std::size_t entry)
{
    slots_[slot] = Slot {hash, entry};
    ++indexed_;
}

void TPlayers::growIndex()
{
    // Kept at most three quarters full so that probe runs stay short.
    if ((indexed_ + 1) * 4 <= slots_.size() * 3)
        return;
    std::vector<Slot> old(slots_.empty() ? kFirstIndexSize : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == kNoEntry)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].entry != kNoEntry)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void TPlayers::append(std::string_view name)
{
    // A repeated name stays findable through its first entry.
    if (!appendUnique(name))
        appendUnindexed(name);
}

bool TPlayers::appendUnique(std::string_view name)
{
    growIndex();
    const std::size_t hash = hashOf(name);
    const std::size_t slot = findSlot(name, hash);
    if (slots_[slot].entry != kNoEntry)
        return false;
    const std::size_t entry = size();
    appendUnindexed(name);
    index(slot, hash, entry);
    return true;
}

void TPlayers::clear()
{
    // A cleared list of a million names gives its memory back.
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
    std::vector<Slot>().swap(slots_);
    indexed_ = 0;
}

} // namespace tombolix
