#pragma once

#include "record/commitment.h"
#include "record/drawrecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tombolix {

class TPlayers;

// The draw history: the record of every draw made in the window, the last
// `kDrawHistoryLength` within `kDrawHistoryBytes`, in
// $XDG_STATE_HOME/tombolix/draws (else ~/.local/state/tombolix/draws), a
// folder of the user's own, as NNNN-<time>-<unique>.txt, each checkable where
// it is. A draw without a commitment names a competitors list kept beside
// its record, competitors-<SHA-256 of the names>.txt, shared by the draws
// from the same competitors; a draw from a commitment names copies of the
// commitment and of its files, commitment-<fingerprint>.txt and
// file-<SHA-256>.txt. A copy no record names any more goes with the last of
// them. A record that alone would be over `kDrawHistoryBytes` is kept
// without its winner lines, saying so; it cannot be checked.
constexpr std::size_t kDrawHistoryLength = 1000;
constexpr std::uint64_t kDrawHistoryBytes = std::uint64_t{1} << 30;

// The folder; empty when the user has no home folder.
std::string drawHistoryFolder();

struct KeptDraw {
    std::string recordPath;
    std::string listPath; // empty for a draw from a commitment
};

// Writes the record of a draw into `folder` (made when missing); the record
// names its files and its commitment by their paths (see drawsession.h). A
// draw without a commitment draws from `players`, which are written as the
// list the record names (a list already there is used only when it holds
// them); for a draw from a commitment, `commitment` is the one drawn for,
// and it and its files are copied in. The record is created under a name
// nobody else's can take, without its winner lines when with them its text
// alone is over `bytes` (DrawRecord::winnerLinesLeftOut). Then removes the
// oldest records past `length` and, all but the newest, past `bytes`, and the
// copies no record left names.
// Raises a Failure when a file cannot be written, when the folder belongs to
// another user or others could replace it, or when a committed file no longer
// holds the committed bytes.
KeptDraw keepDrawInHistory(const std::string& folder, DrawRecord record, const TPlayers& players,
    const Commitment* commitment = nullptr, std::size_t length = kDrawHistoryLength,
    std::uint64_t bytes = kDrawHistoryBytes);

// The seeds, as hashed, of the draws kept in `folder` for the commitment of
// fingerprint `fingerprint`, oldest first, each once.
std::vector<std::string> seedsDrawnFor(const std::string& folder, const std::string& fingerprint);

// A kept draw as the history lists it: its record's file, one line that
// sums it up by the display rule (number, time, winners wanted, commitment
// or seed rule, the first winners), and why it cannot be read, if it cannot.
struct HistoryDraw {
    std::string path;
    std::string summary;
    std::string problem;
};
// The draws kept in `folder`, newest first, each read only as far as its
// first winners.
std::vector<HistoryDraw> listDrawHistory(const std::string& folder);
// The record of a kept draw, read strictly, its files and commitment named by
// their paths (as drawsession.h names them in memory).
DrawRecord readKeptDraw(const std::string& recordPath);

// Writes `players`, one name a line with no markers, to `path`, and gives
// the facts of the file as written, named `name`.
FileFacts writeCompetitorsList(const std::string& path, const std::string& name, const TPlayers& players);

// Writes `bytes` to `path`, the old file kept until the new one is whole.
void writeWholeFile(const std::string& path, std::string_view bytes);

} // namespace tombolix
