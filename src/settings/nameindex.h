#pragma once

#include "runtime/hashindex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tombolix {

// The case rule of INI names: they match ignoring the case of A..Z only.
inline char asciiUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::uint32_t nameHash(std::string_view name) noexcept
{
    return HashIndex::shortHash(fnv1a64Folded(name, asciiUpper));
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
// The first few lookups scan the items in order; after that a HashIndex of
// the items' numbers is built and lookups take O(1). `nameOf(i)` gives the
// name of item i, empty for an item that no lookup may find.
class NameIndex {
public:
    static constexpr std::uint32_t kNone = HashIndex::kNone;

    // The first of items 0..count-1 named `name` (not empty), or kNone.
    template <typename NameOf>
    std::uint32_t find(std::string_view name, std::size_t count, const NameOf& nameOf)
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
        return index_.find(nameHash(name), [&](std::uint32_t item) { return sameName(nameOf(item), name); });
    }

    // Item `item` was appended to the list.
    template <typename NameOf>
    void added(std::uint32_t item, const NameOf& nameOf)
    {
        // Before the index is built, its build takes every item anyway.
        if (!built_)
            return;
        // The first of a name stays.
        if (const std::string_view name = nameOf(item); !name.empty())
            index_.insert(item, nameHash(name), [&](std::uint32_t other) { return sameName(nameOf(other), name); });
    }

    // The bytes the index holds.
    std::size_t memoryUse() const noexcept { return index_.memoryUse(); }

private:
    // Lookups before an index pays for itself.
    static constexpr std::uint32_t kScansBeforeIndex = 16;
    HashIndex index_;
    bool built_ = false;
    std::uint32_t scans_ = 0;
};

} // namespace tombolix
