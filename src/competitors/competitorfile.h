#pragma once

#include "competitors/extractplayername.h"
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

// Reads a competitor file line by line and calls `onName` with every name
// the markers cut out of a line, in file order. Failures raise EInOutError
// at the point they happen, so names already handed on stay handed on.
// `progress`, when given, runs after every block of the file is read.
template <typename OnName>
void forEachPlayerNameInFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
    OnName&& onName, std::function<void()> progress = {})
{
    forEachLineOfFile(
        path,
        [&](std::string_view line) {
            if (const auto name = ExtractPlayerName(line, startMarker, endMarker))
                onName(*name);
        },
        std::move(progress));
}

// Lines written between two runs of a save's progress hook.
inline constexpr std::size_t kLinesPerProgress = 4096;

// Writes every entry wrapped in the markers, one per CR LF line; an empty
// register gives an empty file. `progress`, when given, runs after every
// kLinesPerProgress lines.
void writePlayersFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
    const TPlayers& players, const std::function<void()>& progress = {});

} // namespace tombolix
