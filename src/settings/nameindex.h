#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tombolix {

// The case rule of INI names: they match ignoring the case of A..Z only.
inline char asciiUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::uint32_t nameHash(std::string_view name) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(asciiUpper(c))) * 1099511628211ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

inline bool sameName(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

// Finds items by name (ignoring the case of A..Z, the first one added
// wins) in O(1): open addressing over the items' numbers, so it holds no
// copy of a name.
class NameIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    template <typename NameOf>
    std::uint32_t find(std::string_view name, const NameOf& nameOf) const;
    template <typename NameOf>
    void addIfNew(std::uint32_t item, std::string_view name, const NameOf& nameOf);
    bool built = false;
    // Lookups made without the index: a few are cheaper as scans.
    std::uint32_t scans = 0;

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t item = kNone;
    };
    void grow();
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

template <typename NameOf>
std::uint32_t NameIndex::find(std::string_view name, const NameOf& nameOf) const
{
    if (slots_.empty())
        return kNone;
    const std::uint32_t hash = nameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.item == kNone)
            return kNone;
        if (slot.hash == hash && sameName(nameOf(slot.item), name))
            return slot.item;
    }
}

template <typename NameOf>
void NameIndex::addIfNew(std::uint32_t item, std::string_view name, const NameOf& nameOf)
{
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    const std::uint32_t hash = nameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.item == kNone) {
            slot = {hash, item};
            ++count_;
            return;
        }
        if (slot.hash == hash && sameName(nameOf(slot.item), name))
            return; // the first one stays
    }
}

} // namespace tombolix
