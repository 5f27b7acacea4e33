#pragma once

#include <cstdint>
#include <string_view>

namespace tombolix {

// The program's one non-cryptographic hash: 64-bit FNV-1a. `hash` carries
// the value on, so that pieces hash as their concatenation would.
inline constexpr std::uint64_t kFnv1aStart = 14695981039346656037ull;

constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnv1aStart) noexcept
{
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// The same hash of the bytes as `fold` maps each of them (a case rule, say),
// without a folded copy.
template <typename Fold>
constexpr std::uint64_t fnv1a64Folded(
    std::string_view bytes, const Fold& fold, std::uint64_t hash = kFnv1aStart) noexcept
{
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
    return hash;
}

} // namespace tombolix
