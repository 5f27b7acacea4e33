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

// Finds the first of a list of items by name (ignoring the case of A..Z).
// The first few lookups scan the items in order; after that the index is
// built and lookups take O(1): open addressing over the items' numbers, so
// it holds no copy of a name. `nameOf(i)` gives the name of item i, empty
// for an item that no lookup may find.
class NameIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The first of items 0..count-1 named `name` (not empty), or kNone.
    template <typename NameOf>
    std::uint32_t find(std::string_view name, std::size_t count, const NameOf& nameOf);
    // Item `item` was appended to the list.
    template <typename NameOf>
    void added(std::uint32_t item, const NameOf& nameOf);

private:
    // Lookups before an index pays for itself.
    static constexpr std::uint32_t kScansBeforeIndex = 16;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t item = kNone;
    };
    template <typename NameOf>
    void addIfNew(std::uint32_t item, std::string_view name, const NameOf& nameOf);
    void grow();
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    bool built_ = false;
    std::uint32_t scans_ = 0;
};

template <typename NameOf>
std::uint32_t NameIndex::find(std::string_view name, std::size_t count, const NameOf& nameOf)
{
    if (!built_ && scans_ < kScansBeforeIndex) {
        ++scans_;
        for (std::size_t i = 0; i < count; ++i)
            if (sameName(nameOf(static_cast<std::uint32_t>(i)), name))
                return static_cast<std::uint32_t>(i);
        return kNone;
    }
    if (!built_) {
        built_ = true;
        for (std::size_t i = 0; i < count; ++i)
            added(static_cast<std::uint32_t>(i), nameOf);
    }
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
void NameIndex::added(std::uint32_t item, const NameOf& nameOf)
{
    // Before the index is built, its build takes every item anyway.
    if (!built_)
        return;
    if (const std::string_view name = nameOf(item); !name.empty())
        addIfNew(item, name, nameOf);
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
