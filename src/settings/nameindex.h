#pragma once

#include <algorithm>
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
// built and lookups take O(1): open addressing over the items' numbers, four
// bytes a slot, so it holds no copy of a name. `nameOf(i)` gives the name of
// item i, empty for an item that no lookup may find.
class NameIndex {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The first of items 0..count-1 named `name` (not empty), or kNone.
    template <typename NameOf>
    std::uint32_t find(std::string_view name, std::size_t count, const NameOf& nameOf);
    // Item `item` was appended to the list.
    template <typename NameOf>
    void added(std::uint32_t item, const NameOf& nameOf);

    // The bytes the index holds.
    std::size_t memoryUse() const noexcept { return slots_.capacity() * sizeof(std::uint32_t); }

private:
    // Lookups before an index pays for itself.
    static constexpr std::uint32_t kScansBeforeIndex = 16;
    template <typename NameOf>
    void addIfNew(std::uint32_t item, std::string_view name, const NameOf& nameOf);
    // Room for `names` names, at most half full.
    template <typename NameOf>
    void resize(std::size_t names, const NameOf& nameOf);
    std::vector<std::uint32_t> slots_;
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
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = nameHash(name) & mask;; at = (at + 1) & mask) {
        const std::uint32_t item = slots_[at];
        if (item == kNone)
            return kNone;
        if (sameName(nameOf(item), name))
            return item;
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
void NameIndex::resize(std::size_t names, const NameOf& nameOf)
{
    std::size_t size = 16;
    while (size < names * 2)
        size *= 2;
    std::vector<std::uint32_t> old(size, kNone);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t item : old) {
        if (item == kNone)
            continue;
        std::size_t at = nameHash(nameOf(item)) & mask;
        while (slots_[at] != kNone)
            at = (at + 1) & mask;
        slots_[at] = item;
    }
}

template <typename NameOf>
void NameIndex::addIfNew(std::uint32_t item, std::string_view name, const NameOf& nameOf)
{
    if ((count_ + 1) * 2 > slots_.size())
        resize(std::max<std::size_t>(count_ + 1, slots_.size()), nameOf);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = nameHash(name) & mask;; at = (at + 1) & mask) {
        std::uint32_t& slot = slots_[at];
        if (slot == kNone) {
            slot = item;
            ++count_;
            return;
        }
        if (sameName(nameOf(slot), name))
            return; // the first one stays
    }
}

} // namespace tombolix
