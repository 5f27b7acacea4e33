#pragma once

#include "runtime/hashindex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tombolix {

// Memory taken straight from the system's pages. Growing it never copies
// what it holds: the pages stay where they are, and at worst the kernel
// moves them to a larger address range. Fresh memory reads as zero bytes,
// and pages that were never written take no memory at all. Blocks of 2 MiB
// and more sit on huge pages where the system allows it, so that filling
// them costs few page faults and random probes few translation misses.
class PageBlock {
public:
    PageBlock() = default;
    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept;
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    char* data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return capacity_; }
    // Makes room for at least `bytes`, at least doubling the capacity;
    // contents are kept, the new part reads as zeros. May move data().
    // Throws std::bad_alloc when the system refuses.
    void grow(std::size_t bytes);
    // Gives every page back.
    void release() noexcept;

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// A growable array of trivially copyable items in a PageBlock, for which
// all-zero bytes are a valid (empty) value.
template <typename T>
class PageArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PageArray() = default;
    PageArray(PageArray&& other) noexcept
        : block_(std::move(other.block_))
        , size_(std::exchange(other.size_, 0))
    {
    }
    PageArray& operator=(PageArray&& other) noexcept
    {
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    T* data() const noexcept { return reinterpret_cast<T*>(block_.data()); }
    T& operator[](std::size_t i) const noexcept { return data()[i]; }
    void push_back(const T& item)
    {
        if ((size_ + 1) * sizeof(T) > block_.capacity())
            block_.grow((size_ + 1) * sizeof(T));
        data()[size_++] = item;
    }
    // Grows to `count` items; the new ones are all-zero.
    void growTo(std::size_t count)
    {
        if (count * sizeof(T) > block_.capacity())
            block_.grow(count * sizeof(T));
        size_ = count;
    }
    void release() noexcept
    {
        block_.release();
        size_ = 0;
    }

private:
    PageBlock block_;
    std::size_t size_ = 0;
};

// A growable list of byte strings that keeps the order of insertion,
// indexed from 0. Two names are equal when they hold the same bytes.
//
// Lists of a million names are loaded one name at a time, each tested
// against the list first, so the entries live in one byte arena and a hash
// index of entry numbers sits beside it: a test costs one hash, whatever the
// length of the list, and an entry costs no allocation of its own. The arena
// grows without copying, so a list of long names costs no more per byte
// than one of short names.
class TPlayers {
public:
    TPlayers() = default;
    TPlayers(TPlayers&& other) noexcept;
    TPlayers& operator=(TPlayers&& other) noexcept;

    std::size_t size() const noexcept { return ends_.size(); }
    // True when `name` is the last name added: a cheap first test before a
    // lookup, as one competitor often posts many times in a row.
    bool endsWith(std::string_view name) const noexcept { return !empty() && (*this)[size() - 1] == name; }
    bool empty() const noexcept { return ends_.size() == 0; }
    // The view stays valid until the list next changes.
    std::string_view operator[](std::size_t i) const noexcept
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_.data() + begin, ends_[i] - begin);
    }

    // A name with its hash worked out once, for a name that is tested
    // against more than one list: a long name costs one pass, not one per
    // list.
    struct Key {
        explicit Key(std::string_view bytes);
        std::string_view name;
        std::uint32_t hash;
    };

    // True when an entry holds exactly these bytes.
    bool contains(std::string_view name) const { return contains(Key(name)); }
    bool contains(const Key& key) const;
    // The first entry that holds exactly these bytes, or kNotFound.
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    std::size_t indexOf(std::string_view name) const;
    // Appends the name at the end, without any test.
    void append(std::string_view name);
    // Appends the name unless an entry already holds it; true when appended.
    bool appendUnique(std::string_view name) { return appendUnique(Key(name)); }
    bool appendUnique(const Key& key);
    void clear();

private:
    void appendUnindexed(std::string_view name);

    PageBlock bytes_; // every entry's bytes, back to back
    std::size_t used_ = 0; // bytes of the arena in use
    PageArray<std::size_t> ends_; // where entry i ends in the arena
    HashIndex index_; // the first entry of each name
};

} // namespace tombolix
