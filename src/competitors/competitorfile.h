#pragma once

#include "competitors/extractplayername.h"
#include "competitors/loadreport.h"
#include "competitors/players.h"
#include "runtime/textfile.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tombolix {

// Offers a name to the register: it is appended unless it equals an
// exclusion or an entry already there. True when appended.
bool acceptPlayer(TPlayers& players, const TPlayers& excluded, std::string_view name);

// The same for names read apart from the register, while it is only read:
// a name goes to `added` unless it equals an exclusion, an entry of
// `players` or one already in `added`. addAllPlayers() then puts them in.
bool acceptPlayer(TPlayers& added, const TPlayers& players, const TPlayers& excluded, std::string_view name);

// Appends the names of `added` (as acceptPlayer above left them) to
// `players`, in their order.
void addAllPlayers(TPlayers& players, TPlayers&& added);

// Loads one competitor file into `into` as "Add competitors" does, on top
// of `loaded` when given (as the second acceptPlayer does), and notes the
// file and each line's fate in `report`. With `onBytes`, every byte of the
// file is handed to it as read, past a byte 26 too (see
// TextFileReader::onEachBytes). Failures raise EInOutError at the point
// they happen, so names already read stay read.
void loadCompetitorFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
    TPlayers& into, const TPlayers* loaded, const TPlayers& excluded, LoadReport& report,
    std::function<void(std::string_view)> onBytes = {});

// Reads a competitor file line by line and calls `onName` with every name
// the markers cut out of a line, in file order. Failures raise EInOutError
// at the point they happen, so names already handed on stay handed on.
template <typename OnName>
void forEachPlayerNameInFile(
    const std::string& path, std::string_view startMarker, std::string_view endMarker, OnName&& onName)
{
    forEachLineOfFile(path, [&](std::string_view line) {
        if (const auto name = ExtractPlayerName(line, startMarker, endMarker))
            onName(*name);
    });
}

// Writes every entry wrapped in the markers, one per CR LF line; an empty
// register gives an empty file.
void writePlayersFile(
    const std::string& path, std::string_view startMarker, std::string_view endMarker, const TPlayers& players);

} // namespace tombolix
