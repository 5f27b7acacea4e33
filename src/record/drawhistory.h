#pragma once

#include "record/drawrecord.h"

#include <cstddef>
#include <string>

namespace tombolix {

class TPlayers;

// The draw history: the record of every draw made in the window, the last
// `kDrawHistoryLength`, in $XDG_STATE_HOME/tombolix/draws (else
// ~/.local/state/tombolix/draws), as NNNN-<time>.txt. A draw without a
// commitment names a competitors list kept beside its record,
// competitors-<SHA-256 of the names>.txt, shared by the draws from the same
// competitors; a list no record names any more goes with the last of them.
constexpr std::size_t kDrawHistoryLength = 1000;

// The folder; empty when the user has no home folder.
std::string drawHistoryFolder();

struct KeptDraw {
    std::string recordPath;
    std::string listPath; // empty for a draw from a commitment
    DrawRecord record; // as written, its files named beside it
};

// Writes the record of a draw into `folder` (made when missing). A draw
// without a commitment draws from `players`, which are written as the list
// the record names; a draw from a commitment names the committed files
// already. Then removes the oldest records past `length`. Raises a Failure
// when a file cannot be written.
KeptDraw keepDrawInHistory(
    const std::string& folder, DrawRecord record, const TPlayers& players, std::size_t length = kDrawHistoryLength);

// Writes `players`, one name a line with no markers, to `path`, and gives
// the facts of the file as written, named `name`.
FileFacts writeCompetitorsList(const std::string& path, const std::string& name, const TPlayers& players);

// Writes `bytes` to `path`, the old file kept until the new one is whole.
void writeWholeFile(const std::string& path, std::string_view bytes);

} // namespace tombolix
