#pragma once

#include "extraction/randomsource.h"

#include <cstdint>
#include <functional>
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
    // Any other text: the SHA-256 of its bytes as eight 32-bit little-endian
    // words, zero words at the top end dropped (one stays), seeding MT19937
    // by init_by_array.
    Text,
    // No seed given: the millisecond tick count, as the window takes it,
    // seeded as a number.
    TickCount,
};

struct DrawSeed {
    std::string text; // as given; for a tick count, its decimal digits
    SeedRule rule = SeedRule::Number;
};

// The rule a given seed falls under.
DrawSeed givenSeed(std::string text);
DrawSeed tickCountSeed(std::uint32_t tick);

// The number a seed of the Number rule stands for, if it is one: decimal
// digits only, at most 4294967295.
bool seedNumber(std::string_view text, std::uint32_t& number);

// The init_by_array key of a text seed.
std::vector<std::uint32_t> textSeedKey(std::string_view text);

// The generator in the state the seed gives it.
TRandomSource randomSourceFor(const DrawSeed& seed);

// One draw from competitor files, as "Add competitors" then "Make
// extractions" make it in the window: one register, the exclusions taken
// once, each file cut by the markers, then the drawing without pauses.
struct DrawRequest {
    std::vector<std::string> files; // paths, in loading order
    std::string startMarker;
    std::string endMarker;
    std::vector<std::string> excluded;
    long long winners = 1;
    bool allowDuplicates = false;
    // None: the tick count at the moment of the drawing, as the window.
    std::optional<DrawSeed> seed;
};

// What the drawing takes from the system when it starts, after the loading:
// the winners list's heading line, then the tick count when no seed was
// given.
struct DrawMoment {
    std::function<std::string()> heading;
    std::function<std::uint32_t()> tickCount;
};

// A competitor file as the draw read it.
struct FileFacts {
    std::string name; // as given
    std::uint64_t size = 0;
    std::string sha256; // lower-case hexadecimal
};

struct DrawOutcome {
    DrawSeed seed; // the one used
    // The winners list: the heading line, then "k name" per winner.
    std::vector<std::string> lines;
    std::size_t competitors = 0;
    // With `withFacts` only: the SHA-256 of the register's names in order,
    // each followed by LF, and each file's size and SHA-256.
    std::string competitorsSha256;
    std::vector<FileFacts> files;
};

class TPlayers;

// Loads the request's files into a new register as "Add competitors" does.
// Failures raise the window's I/O errors.
TPlayers loadCompetitors(const DrawRequest& request);

// Draws from a loaded register as "Make extractions" does, without the
// pauses. Raises a Failure with the count message when the register cannot
// give the winners wanted. Fills `lines`, `seed` and `competitors`.
DrawOutcome drawFrom(const TPlayers& players, const DrawRequest& request, const DrawMoment& moment);

// Both, and with `withFacts` the facts a record keeps.
DrawOutcome runDraw(const DrawRequest& request, const DrawMoment& moment, bool withFacts);

// The SHA-256 of a register's names in order, each followed by LF.
std::string competitorsDigest(const TPlayers& players);

} // namespace tombolix
