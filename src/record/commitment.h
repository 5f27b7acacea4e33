#pragma once

#include "record/drawjob.h"
#include "record/recordtext.h"

#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// A commitment: the competitors and options of a draw, fixed and published
// before its seed can be known, with where the seed will come from.
struct Commitment : RecordHeading {
    std::string seedSource; // in the host's words
    // The seed's form and its count of numbers or of digits.
    SeedPin seed;
    // The markers, exclusions, count and repetition flag; its files are the
    // names as given, and it has no seed.
    DrawRequest request;
    std::vector<FileFacts> files;
    std::size_t competitors = 0;
    std::string competitorsSha256;
};

void writeCommitment(const Commitment& commitment, const LineSink& sink);
std::string writeCommitment(const Commitment& commitment);

// A commitment read strictly, as parseDrawRecord reads a draw record, with
// its fingerprint: the SHA-256 of its lines as written, each followed by LF.
struct ReadCommitment {
    Commitment commitment;
    std::string fingerprint;
};
ReadCommitment parseCommitment(std::string_view text);

// The commitment of the competitors `request` loads, with `facts` from
// loadCompetitors (sizes, digests) and the register's count and digest.
Commitment commitmentOf(const std::string& program, const std::string& time, const std::string& seedSource,
    SeedPin seed, const DrawRequest& request, std::vector<FileFacts> facts, std::size_t competitors,
    std::string competitorsSha256);

// The first fact in which a draw record differs from a commitment, in
// words; empty when none does. Compared: the seed's form and its count of
// numbers or digits, the markers, the repetition flag, the count, the
// excluded names, the competitors' count and digest.
struct DrawRecord;
std::string commitmentDifference(const Commitment& commitment, const DrawRecord& record);

// Where a file a record names is: its name relative to the record's folder,
// `recordFolder` (folderOf the record's path), whatever the current folder.
std::string findBesideRecord(const std::string& name, const std::string& recordFolder);

} // namespace tombolix
