#pragma once

#include "competitors/players.h"

#include <cstddef>
#include <string>
#include <string_view>

// How names are shown on screen: the numbered lines of the competitor list
// and the cut of a name too long to lay out, which the winners list shares.
namespace tombolix {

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
