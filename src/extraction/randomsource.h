#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace tombolix {

// Maps a 32-bit random output onto 0 .. n-1 as floor(u * n / 2^32): the upper
// half of the product, so every output is used and none is thrown away.
// Splitting n keeps the product exact for registers of any size.
constexpr std::size_t scaleToRange(std::uint32_t u, std::size_t n) noexcept
{
    const std::uint64_t wide = n;
    return static_cast<std::size_t>(u * (wide >> 32) + ((u * (wide & 0xFFFFFFFFu)) >> 32));
}

// The drawing's random source: MT19937 with its classic 32-bit seeding, so
// the winners of an extraction follow from its seed alone.
class TRandomSource {
public:
    explicit TRandomSource(std::uint32_t seed)
        : engine_(seed)
    {
    }

    // MT19937 seeded from a key of 32-bit words by the generator's published
    // init_by_array routine of 2002: the seeding Python's random.seed uses
    // for an integer, whose 32-bit words (least significant first) are the
    // key.
    static TRandomSource fromKey(std::span<const std::uint32_t> key);

    void seed(std::uint32_t seed) { engine_.seed(seed); }

    // The next 32-bit output.
    std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }

    // The next index in 0 .. n-1 (n at least 1); takes one output.
    std::size_t drawIndex(std::size_t n) { return scaleToRange(next(), n); }

private:
    std::mt19937 engine_;
};

} // namespace tombolix
