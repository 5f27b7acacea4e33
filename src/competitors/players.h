#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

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
    // Eight bytes a slot keep a million-name index small enough to stay
    // quick: the entry number plus one (0 for a free slot) and 32 bits of the
    // name's hash, which settle most mismatches without comparing bytes.
    struct Slot {
        std::uint32_t entryPlusOne = 0;
        std::uint32_t hash = 0;
    };

    // The slot that holds `name`, or the empty slot where it would go.
    std::size_t findSlot(std::string_view name, std::uint32_t hash) const noexcept;
    void appendUnindexed(std::string_view name);
    void growIndex();

    std::string bytes_;             // every entry's bytes, back to back
    std::vector<std::size_t> ends_; // where entry i ends in bytes_
    std::vector<Slot> slots_;       // open addressing, size a power of two
    std::size_t indexed_ = 0;       // distinct entries held by slots_
};

} // namespace tombolix
