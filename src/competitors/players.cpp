#include "competitors/players.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <limits>
#include <stdexcept>

namespace tombolix {

namespace {

constexpr std::size_t kFirstIndexSize = 16;

// The index keeps 32 bits of each hash and places slots by those alone, so
// that growing it never has to read the names again.
std::uint32_t shortHash(std::string_view name)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view> {}(name));
}

constexpr std::size_t kHugePage = std::size_t {2} << 20;

} // namespace

void* allocateHugePages(std::size_t bytes)
{
    if (bytes < kHugePage) {
        if (void* p = std::malloc(bytes ? bytes : 1))
            return p;
        throw std::bad_alloc();
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr)
        throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE); // only advice: fine if refused
    return p;
}

void freeHugePages(void* p, std::size_t) noexcept
{
    std::free(p);
}

std::size_t TPlayers::findSlot(std::string_view name, std::uint32_t hash) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.begin == kFree)
            return i;
        if (slot.hash == hash && slot.length == name.size()
            && std::string_view(bytes_.data() + slot.begin, slot.length) == name)
            return i;
    }
}

bool TPlayers::contains(std::string_view name) const
{
    if (indexed_ == 0)
        return false;
    return slots_[findSlot(name, shortHash(name))].begin != kFree;
}

void TPlayers::appendUnindexed(std::string_view name)
{
    // `name` may view this list's own bytes; append copies them before it
    // lets the old storage go.
    bytes_.append(name.data(), name.size());
    ends_.push_back(bytes_.size());
}

void TPlayers::growIndex()
{
    // Kept at most three quarters full so that probe runs stay short.
    if ((indexed_ + 1) * 4 <= slots_.size() * 3)
        return;
    std::vector<Slot, HugePageAllocator<Slot>> old(slots_.empty() ? kFirstIndexSize : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.begin == kFree)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].begin != kFree)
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
    const std::uint32_t hash = shortHash(name);
    const std::size_t slot = findSlot(name, hash);
    if (slots_[slot].begin != kFree)
        return false;
    if (name.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Competitor name too long");
    // `name` may view this list's own bytes: copy it first, then point the
    // slot at the copy.
    appendUnindexed(name);
    const std::size_t begin = bytes_.size() - name.size();
    slots_[slot] = Slot {begin, static_cast<std::uint32_t>(name.size()), hash};
    ++indexed_;
    return true;
}

void TPlayers::clear()
{
    // A cleared list of a million names gives its memory back.
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(ends_);
    std::vector<Slot, HugePageAllocator<Slot>>().swap(slots_);
    indexed_ = 0;
}

} // namespace tombolix
