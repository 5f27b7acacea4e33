#pragma once

#include "record/drawjob.h"
#include "runtime/ioerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// The record of a draw: what anyone needs, beside the competitor files, to
// run it again and compare. It is UTF-8 text of "key: value" lines under a
// header that explains them, with the winners list as printed at the end.
struct DrawRecord {
    std::string program; // "Tombolix 2.0"
    DrawSeed seed;
    std::string startMarker;
    std::string endMarker;
    bool allowDuplicates = false;
    long long winners = 1;
    std::vector<FileFacts> files;
    std::vector<std::string> excluded;
    std::size_t competitors = 0;
    std::string competitorsSha256;
    std::vector<std::string> lines; // the heading line, then "k name" per winner
};

// A record that cannot be read; the message says where and why.
class ERecordError : public Failure {
public:
    using Failure::Failure;
};

// A value as the record writes it: text stays text; a backslash becomes
// "\\", and "\xHH" stands for each byte of a control character, a line
// break, invalid UTF-8, a character that reorders or hides text, and a
// blank at the start or end.
std::string escapeRecordValue(std::string_view bytes);
// The bytes back; raises ERecordError for a broken escape.
std::string unescapeRecordValue(std::string_view text);

std::string writeDrawRecord(const DrawRecord& record);
DrawRecord parseDrawRecord(std::string_view text);

// The record of a draw just made from `request`, with the facts of
// runDraw(..., true).
DrawRecord recordOfDraw(const std::string& program, const DrawRequest& request, const DrawOutcome& outcome);

// Runs the recorded draw again from the files, found as named and, for a
// name that is not absolute, first in `recordFolder`. Returns the first
// difference in words, or an empty string when everything matches (the
// heading's time stamp is not compared). Files that cannot be read raise
// their I/O error, prefixed by the file's name.
std::string verifyDrawRecord(const DrawRecord& record, const std::string& recordFolder);

} // namespace tombolix
