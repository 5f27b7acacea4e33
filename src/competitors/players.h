#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// Allocates large blocks on huge pages where the system allows it: a
// million-name index is probed at random, and with small pages nearly every
// probe also misses the address-translation cache.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n) noexcept;
    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

void* allocateHugePages(std::size_t bytes);
void freeHugePages(void* p, std::size_t bytes) noexcept;

template <typename T>
T* HugePageAllocator<T>::allocate(std::size_t n)
{
    return static_cast<T*>(allocateHugePages(n * sizeof(T)));
}

template <typename T>
void HugePageAllocator<T>::deallocate(T* p, std::size_t n) noexcept
{
    freeHugePages(p, n * sizeof(T));
}

// A growable list of byte strings that keeps the order of insertion,
// indexed from 0. Two names are equal when they hold the same bytes.
//
// Lists of a million names are loaded one name at a time, each tested
// against the list first, so the entries live in one byte arena and a hash
// index of entry numbers sits beside it: a test costs one hash, whatever the
// length of the list, and an entry costs no allocation of its own.
class TPlayers {
public:
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    // The view stays valid until the list next changes.
    std::string_view operator[](std::size_t i) const noexcept
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_.data() + begin, ends_[i] - begin);
    }

    // True when an entry holds exactly these bytes.
    bool contains(std::string_view name) const;
    // Appends the name at the end, without any test.
    void append(std::string_view name);
    // Appends the name unless an entry already holds it; true when appended.
    bool appendUnique(std::string_view name);
    void clear();

private:
    // A slot points straight at the name's bytes, so a test touches the
    // slot and the name and nothing else: at a million names each extra
    // memory access is a cache miss. The 32 bits of hash settle most
    // mismatches without comparing bytes, and growing the index never
    // rereads the names.
    struct Slot {
        std::size_t begin = kFree; // where the name starts in bytes_
        std::uint32_t length = 0;
        std::uint32_t hash = 0;
    };
    static constexpr std::size_t kFree = static_cast<std::size_t>(-1);

    // The slot that holds `name`, or the empty slot where it would go.
    std::size_t findSlot(std::string_view name, std::uint32_t hash) const noexcept;
    void appendUnindexed(std::string_view name);
    void growIndex();

    std::string bytes_;             // every entry's bytes, back to back
    std::vector<std::size_t> ends_; // where entry i ends in bytes_
    std::vector<Slot, HugePageAllocator<Slot>> slots_; // open addressing, size a power of two
    std::size_t indexed_ = 0;       // distinct entries held by slots_
};

} // namespace tombolix
