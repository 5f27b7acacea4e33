#include "extraction/randomsource.h"

#include <array>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace tombolix {

TRandomSource TRandomSource::fromKey(std::span<const std::uint32_t> key)
{
    // init_by_array as published with MT19937 in 2002 (mt19937ar.c). The
    // standard engine has no seeding of this kind, but its text form is its
    // state: the 624 words after a seeding, the next output twisted from
    // them. That is what init_by_array leaves, so the state goes in that way.
    constexpr std::size_t n = 624;
    std::array<std::uint32_t, n> mt{};
    mt[0] = 19650218u;
    for (std::size_t i = 1; i < n; ++i)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);

    const std::size_t length = key.empty() ? 1 : key.size();
    std::size_t i = 1;
    std::size_t j = 0;
    for (std::size_t k = n > length ? n : length; k > 0; --k) {
        const std::uint32_t word = key.empty() ? 0u : key[j];
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + word + static_cast<std::uint32_t>(j);
        if (++i >= n) {
            mt[0] = mt[n - 1];
            i = 1;
        }
        if (++j >= length)
            j = 0;
    }
    for (std::size_t k = n - 1; k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
        if (++i >= n) {
            mt[0] = mt[n - 1];
            i = 1;
        }
    }
    mt[0] = 0x80000000u; // the most significant bit is 1: the state is never all zero

    std::stringstream state;
    state.imbue(std::locale::classic());
    for (const std::uint32_t word : mt)
        state << word << ' ';
    // The position in the state, which libstdc++ keeps in its text form too:
    // at the end, so the first output twists the whole state first.
    state << n;
    TRandomSource source(0);
    state >> source.engine_;
    if (!state)
        throw std::logic_error("the generator did not take its state");
    return source;
}

} // namespace tombolix
