#pragma once

#include "competitors/extractplayername.h"
#include "competitors/players.h"
#include "runtime/textfile.h"

#include <string>
#include <string_view>

namespace tombolix {

// Offers a name to the register: it is appended unless it equals an
// exclusion or an entry already there. True when appended.
bool acceptPlayer(TPlayers& players, const TPlayers& excluded, std::string_view name);

// Reads a competitor file line by line and calls `onName` with every name
// the markers cut out of a line, in file order. Failures raise EInOutError
// at the point they happen, so names already handed on stay handed on.
template <typename OnName>
void forEachPlayerNameInFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
                             OnName&& onName)
{
    forEachLineOfFile(path, [&](std::string_view line) {
        if (const auto name = ExtractPlayerName(line, startMarker, endMarker))
            onName(*name);
    });
}

// Writes every entry wrapped in the markers, one per CR LF line; an empty
// register gives an empty file.
void writePlayersFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
                      const TPlayers& players);

// The longest name the shown list holds whole. Laying out one wrapped line
// of a megabyte takes the memo minutes, so a longer name (a binary file read
// with empty markers, say) is shown cut at a character boundary and followed
// by an ellipsis; the register itself keeps every byte.
inline constexpr std::size_t kLongestShownName = 10000;

// The part of `name` that is shown: all of it up to kLongestShownName bytes,
// else the bytes before the cut.
std::string_view shownPart(std::string_view name);

// Line i of the shown list: "i+1 name".
std::string numberedPlayerLine(const TPlayers& players, std::size_t i);
// The same line, appended to `text`.
void appendNumberedPlayerLine(std::string& text, const TPlayers& players, std::size_t i);

// "1 name", "2 name", ... for the first `count` entries, joined by LF,
// without a line break at the end.
std::string numberedPlayerList(const TPlayers& players, std::size_t count);
inline std::string numberedPlayerList(const TPlayers& players)
{
    return numberedPlayerList(players, players.size());
}

} // namespace tombolix
