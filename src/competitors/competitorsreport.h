#pragma once

#include "competitors/loadreport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

class TPlayers;

// What the host reads of the loads of a register, the same on the command
// line and in the window. Names, lines and file names are shown by the
// display rule (escapedText), so that none can pose as another line.

// The report, one line each: first "lines", "no name", "repeats",
// "excluded", "competitors", "empty names" and "look-alike groups" as
// "key: value" (over all files), then each file's counts, the groups of
// look-alike names with the characters in which they differ, the empty
// name's line, and the lines kept that gave no name or were excluded.
std::vector<std::string> competitorsReport(const LoadReport& report, const TPlayers& players);

// Whether a name is excluded for the load that read file i.
using ExcludedAt = std::function<bool(std::size_t file, std::string_view name)>;

// The answer for one name: the first line begins "competitor K" or "not a
// competitor"; then every line of the files that gave that name (competitor
// K, a repeat, or excluded), every line that holds its text but gave no
// name or another name (with the reason), and the competitors that look
// like it. The files are read again, each with the markers it was loaded
// with and as far as it was loaded; a file that reads otherwise now is
// said to have changed.
std::vector<std::string> findCompetitor(
    std::string_view name, const LoadReport& report, const TPlayers& players, const ExcludedAt& excluded);

// Its two parts, for a window that reads the files on a worker while the
// register may change: the first line and the lines of the files, from
// the competitor's number (TPlayers::kNotFound for none) and the files as
// loaded; then the lines of the competitors that look like the name.
std::vector<std::string> findInFiles(
    std::string_view name, std::size_t competitor, const std::vector<LoadedFile>& files, const ExcludedAt& excluded);
std::vector<std::string> lookAlikeLines(
    std::string_view name, const std::vector<std::size_t>& alike, const TPlayers& players);

// The competitors that look like a name, found without working out every
// skeleton again: a key per competitor, made once (on a worker, say).
class LookAlikeIndex {
public:
    LookAlikeIndex() = default;
    explicit LookAlikeIndex(const TPlayers& players);
    // The competitors of `players` (the register the index was made from)
    // that look like `name`, itself left out.
    std::vector<std::size_t> alikeOf(std::string_view name, const TPlayers& players) const;

private:
    static std::uint64_t keyOf(std::string_view name);
    std::vector<std::uint64_t> keys_;
};

// The most lines of the files either of them lists; the rest are counted.
inline constexpr std::size_t kLinesListed = 1000;

} // namespace tombolix
