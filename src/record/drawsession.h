#pragma once

#include "record/commitment.h"
#include "record/drawrecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tombolix {

class TPlayers;

// The one place where commitments and draw records are made, for the command
// line and the window alike. In memory a record names its files and its
// commitment by the paths they were read from; only when it is written are
// they named for where it goes (see recordNamesFor), so that a record and the
// files beside it can be copied anywhere together.

// "Tombolix 2.0".
std::string programName();

// Seconds since the epoch: now, or SOURCE_DATE_EPOCH where it is set, so
// that records can be made again byte for byte.
std::int64_t recordSeconds();

// The name a record at `recordPath` gives each of `paths`: its path from the
// record's folder when it lies in that folder or below it (folders resolved,
// the file's own name kept), else its last part. Raises Failure when two
// different files would get one name. `outside`, when given, receives the
// paths named by their last part: they must be put beside the record.
std::vector<std::string> recordNamesFor(
    const std::string& recordPath, const std::vector<std::string>& paths, std::vector<std::string>* outside = nullptr);

// Why a commitment could not be drawn, in words, or empty: a blank seed
// source, a seed count out of range, no competitors, more winners wanted
// than competitors without repetition (the draw's own message).
std::string commitmentProblem(
    const std::string& seedSource, const SeedPin& seed, std::size_t competitors, const DrawRequest& request);

// The commitment of the competitors `players`, loaded from `facts` (named by
// their paths) by `request`. Raises Failure with commitmentProblem's words.
Commitment commitmentOf(const std::string& seedSource, const SeedPin& seed, const DrawRequest& request,
    std::vector<FileFacts> facts, const TPlayers& players);

// The text of `commitment` as written at `path`, its files named for it.
std::string commitmentTextAt(
    const std::string& path, Commitment commitment, std::vector<std::string>* outside = nullptr);

// Why `seed` is not a seed for `commitment`, in words, or empty.
std::string committedSeedProblem(const std::string& seed, const Commitment& commitment);

// The record of a draw from `players` by `request`, whose outcome is
// `outcome`: from `commitment` (read from `commitmentPath`) when there is
// one, its files `files` named by their paths.
struct DrawnFrom {
    const ReadCommitment* commitment = nullptr;
    std::string commitmentPath;
    std::vector<FileFacts> files;
    std::vector<std::string> earlierSeeds;
};
DrawRecord drawRecordOf(const DrawRequest& request, DrawOutcome outcome, const TPlayers& players, DrawnFrom from);

// `record` as written at `path`, its files and commitment named for it, and
// its text. Both raise Failure when two of them would get one name.
DrawRecord drawRecordAt(const std::string& path, DrawRecord record, std::vector<std::string>* outside = nullptr);
std::string drawRecordTextAt(const std::string& path, DrawRecord record, std::vector<std::string>* outside = nullptr);

// What to tell the host of the files in `outside`: a line for each, or
// empty.
std::string outsideNote(const std::string& recordPath, const std::vector<std::string>& outside);

} // namespace tombolix
