#pragma once

#include "record/seed.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tombolix {

// One draw from competitor files, as "Add competitors" then "Make
// extractions" make it in the window: one register, the exclusions taken
// once, each file cut by the markers, then the drawing without pauses.
struct DrawRequest {
    std::vector<std::string> files; // paths, in loading order
    std::string startMarker;
    std::string endMarker;
    std::vector<std::string> excluded;
    long long winners = 1;
    // Drawn after the winners, from the same sequence (see WinnerDraw): a
    // commitment does not fix them, the seed alone does.
    long long backups = 0;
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

    bool operator==(const FileFacts&) const = default;
};

struct DrawOutcome {
    DrawSeed seed; // the one used
    // The winners list: the heading line, then "k name" per winner, then
    // per backup.
    std::vector<std::string> lines;
    std::size_t competitors = 0;
    // With `withFacts` only: the SHA-256 of the register's names in order,
    // each followed by LF, and each file's size and SHA-256, of the very
    // bytes the names were read from.
    std::string competitorsSha256;
    std::vector<FileFacts> files;
};

class LoadReport;
class TPlayers;

// Loads the request's files into a new register as "Add competitors" does.
// With `facts`, each file's size and SHA-256 are taken from the bytes as
// they are read, every byte of the file included (past a byte 26 too), so
// that a FIFO or a growing file is described as it was loaded. A failure
// on a file raises EFileFailure with the window's message and the file's
// name as given. With `report`, what became of every line is noted there.
TPlayers loadCompetitors(
    const DrawRequest& request, std::vector<FileFacts>* facts = nullptr, LoadReport* report = nullptr);

// Draws from a loaded register as "Make extractions" does, without the
// pauses, then the backups. Raises a Failure with the count message when the
// register cannot give the winners wanted, or the backups wanted once the
// winners are out. Fills `lines`, `seed` and `competitors`.
DrawOutcome drawFrom(const TPlayers& players, const DrawRequest& request, const DrawMoment& moment);

// Both, and with `withFacts` the facts a record keeps.
DrawOutcome runDraw(const DrawRequest& request, const DrawMoment& moment, bool withFacts);

// The SHA-256 of a register's names in order, each followed by LF.
std::string competitorsDigest(const TPlayers& players);

} // namespace tombolix
