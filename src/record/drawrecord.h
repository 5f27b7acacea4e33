#pragma once

#include "record/drawjob.h"
#include "record/recordtext.h"

#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// The record of a draw: what anyone needs, beside the competitor files and
// the commitment it names, to run it again and compare. UTF-8 text of "key:
// value" lines under a header that explains them, with the winners list as
// printed at the end: the winners, then the backups (request.backups of
// them) that go on with their numbering.
struct DrawRecord : RecordHeading {
    // The commitment the draw was made from, as named, and its fingerprint;
    // both empty for a draw without one.
    std::string commitment;
    std::string commitmentSha256;
    // The other seeds drawn for the same commitment before, as hashed,
    // oldest first: a redraw shows.
    std::vector<std::string> earlierSeeds;
    // The markers, the exclusions, the count and the repetition flag; its
    // files are the names as given.
    DrawRequest request;
    // The seed used, the winners list, the competitors and the files' facts.
    DrawOutcome outcome;
    // The winner lines left out, the winners list's heading line alone kept
    // and a line saying why: the draw history keeps a record so when, with
    // them, it alone would be larger than the history's bound. Such a record
    // cannot be checked.
    bool winnerLinesLeftOut = false;
};

// The record's lines, in order, as written.
void writeDrawRecord(const DrawRecord& record, const LineSink& sink);
std::string writeDrawRecord(const DrawRecord& record);

// A winner line ("k name") as a record writes it: the name escaped as a
// value of its own.
std::string winnerLineText(std::string_view line);

// Reads a record strictly: it must be, line for line, what writeDrawRecord
// writes for the values read, less the forgiven changes (see RecordLines).
// Raises ERecordError naming the first line that is not.
DrawRecord parseDrawRecord(std::string_view text);

// The names a record's winner lines give, its winners and its backups, each
// once, in the order first drawn: those a later draw leaves out so that
// nobody wins twice. Raises ERecordError for a record kept without its
// winner lines.
std::vector<std::string> drawnNames(const DrawRecord& record);

// drawnNames of the draw record at `recordPath`, read strictly. Raises
// EFileFailure naming the path with the reader's message when it cannot be
// read or is not as Tombolix writes it.
std::vector<std::string> readDrawnNames(const std::string& recordPath);

} // namespace tombolix
