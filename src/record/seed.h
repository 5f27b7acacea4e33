#pragma once

#include "extraction/randomsource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// Where a draw's seed came from, and so how it becomes the generator's state.
enum class SeedRule {
    // Decimal digits for 0 .. 4294967295: MT19937's classic 32-bit seeding,
    // the window's own with its tick count.
    Number,
    // Text: the SHA-256 of the hashed text (see DrawSeed::hashed) as eight
    // 32-bit little-endian words, zero words at the top end dropped (one
    // stays), seeding MT19937 by init_by_array.
    Text,
    // No seed given: the millisecond tick count, as the window takes it,
    // seeded as a number.
    TickCount,
};

// How a commitment says its seed is to be read.
enum class SeedForm {
    // The seed's numbers (runs of decimal digits, each with at most one
    // decimal point inside), written as RFC 3797 writes values, sorted by
    // value, each followed by "." and the list ended by "/": "3.17.22./".
    Numbers,
    // The seed as given: only in records of commitments made before seeds
    // were pinned; a new commitment never has it.
    Text,
    // One run of hexadecimal digits (a beacon's output, a block hash),
    // hashed in lower case.
    Hex,
};

// What a commitment fixes of its seed's spelling: the form, and for Numbers
// how many numbers, for Hex how many digits (1 to kMaxSeedPin).
struct SeedPin {
    SeedForm form = SeedForm::Numbers;
    std::size_t count = 0;

    bool operator==(const SeedPin&) const = default;
};
inline constexpr std::size_t kMaxSeedPin = 1000;

struct DrawSeed {
    std::string text; // as given; for a tick count, its decimal digits
    SeedRule rule = SeedRule::Number;
    // Set for a draw made from a commitment: the commitment's form.
    std::optional<SeedForm> form;

    // The text that is hashed, for the Text rule: the canonical numbers of
    // the form Numbers, else the seed itself.
    std::string hashed() const;
};

// A seed that is not as a seed must be, in words: "the seed holds U+00A0 at
// position 24; a seed is printable ASCII words separated by single spaces".
// Empty when it is fine. A seed is printable ASCII (0x21 to 0x7E) words
// separated by single spaces, with no blank at either end.
std::string seedProblem(std::string_view text);

// The numbers of the form Numbers, each in its canonical spelling ("07.50"
// gives "7.5"), in the order met.
std::vector<std::string> seedNumbers(std::string_view text);
// The canonical text of the form Numbers; empty when the seed holds no digit.
std::string canonicalNumbers(std::string_view text);

// Why `text` does not give the seed a commitment pins, in words ("the seed
// gives 7 numbers, and the commitment fixes 6"); empty when it does.
std::string seedPinProblem(std::string_view text, const SeedPin& pin);
// The count a seed gives under `form`: numbers for Numbers, characters for
// Hex (all of them; seedPinProblem checks that they are digits).
std::size_t seedPinCount(std::string_view text, SeedForm form);

// A seed given without a commitment: decimal digits up to 4294967295 are a
// Number, anything else Text hashed as given. Call seedProblem first.
DrawSeed givenSeed(std::string text);
// A seed given for a commitment of `form`: always Text. Call seedProblem
// and seedPinProblem first.
DrawSeed committedSeed(std::string text, SeedForm form);
DrawSeed tickCountSeed(std::uint32_t tick);

std::string_view seedRuleName(SeedRule rule);
std::string_view seedFormName(SeedForm form);
std::optional<SeedForm> seedFormNamed(std::string_view name);

// The number a seed of the Number rule stands for, if it is one: decimal
// digits only, at most 4294967295.
bool seedNumber(std::string_view text, std::uint32_t& number);

// The init_by_array key of a hashed text.
std::vector<std::uint32_t> textSeedKey(std::string_view text);

// The generator in the state the seed gives it.
TRandomSource randomSourceFor(const DrawSeed& seed);

} // namespace tombolix
