#pragma once

#include "runtime/ioerror.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// What the draw record and the commitment share: "key: value" lines, values
// in the display rule's escaped form, and the strict reading that takes a
// record only as the program writes it, less what forums and copies do to
// text.

// A record that cannot be taken; the message says where and why.
class ERecordError : public Failure {
public:
    explicit ERecordError(const std::string& message, std::size_t line = 0)
        : Failure(message)
        , line_(line)
    {
    }
    // The number of the line refused, in the text as given; 0 when the
    // refusal is about no one line.
    std::size_t line() const noexcept { return line_; }

private:
    std::size_t line_;
};

// Receives a record's lines as written, one at a time, without line ends.
using LineSink = std::function<void(std::string_view)>;

// A record's lines after the forgiven changes are undone: line ends (CR LF,
// LF or CR), blanks and tabs at line ends, empty lines before the title and
// after the last line, and a common prefix of blanks, tabs and ">" that the
// title line sets. Views into the text read, which must outlive them.
struct RecordLines {
    std::vector<std::string_view> lines;
    std::size_t firstNumber = 1; // lines[0]'s number in the text as given
    std::string_view what; // "draw record", "commitment": for messages

    std::size_t numberOf(std::size_t index) const { return firstNumber + index; }
    // The index of the first line after the title and the comment lines
    // ("# ...") of the header.
    std::size_t afterHeader() const;
    // "line N of the draw record is not as Tombolix writes it".
    ERecordError notAsWritten(std::size_t index) const;
};

// A refusal of a whole record, not of the line being read: it passes
// through readKeyLines as it is.
class ERecordRefused : public ERecordError {
public:
    using ERecordError::ERecordError;
};

// The lines of `text`, whose title (first line) must be `title`. Raises
// ERecordError when the title is not there or a line lacks the prefix.
RecordLines forgivenLines(std::string_view text, std::string_view title, std::string_view what);

// Runs `parse` over `text`. When it refuses a line that holds characters a
// copy through a web page or an editor puts for what the writer wrote (a
// no-break space or a tab for a space, curly quotes for straight ones), and
// the same text with them put back in that line is not refused there, the
// refusal names the first of them, its line and column, and says to take
// the record file itself.
void parseWithCopyHint(std::string_view text, const std::function<void(std::string_view)>& parse);

// Compares the lines a writer gives with the lines read, in order; the
// first that differs raises notAsWritten. finish() raises when lines read
// are left over or the writer wrote more.
class LineCheck {
public:
    explicit LineCheck(const RecordLines& read)
        : read_(read)
    {
    }
    void operator()(std::string_view written);
    void finish() const;

private:
    const RecordLines& read_;
    std::size_t next_ = 0;
};

// The SHA-256 of the lines, each followed by LF: a commitment's fingerprint.
std::string fingerprintOf(const RecordLines& read);

// A value in the record's escaped form, and back (ERecordError for a
// broken escape).
std::string escapeRecordValue(std::string_view bytes);
std::string unescapeRecordValue(std::string_view text);

// A value in its escaped form between double quotes, as messages quote it.
std::string quotedValue(std::string_view bytes);

// "key: value", or "key:" for an empty value, to `sink`.
void writeKeyLine(const LineSink& sink, std::string_view key, std::string_view value);

// One "key: value" line read: the key, the value as written.
struct KeyLine {
    std::string_view key;
    std::string_view raw;
};
bool splitKeyLine(std::string_view line, KeyLine& out);

// Reads the "key: value" lines after the header, to `onKey` with each line's
// index, up to the line `stop` when it is not empty; gives the index after
// the last line read (after `stop`). A line that is no "key: value", that
// `onKey` returns false for or raises ERecordError on (an ERecordRefused
// aside, which passes) is refused as not as written.
using KeyLineReader = std::function<bool(const KeyLine&, std::size_t index)>;
std::size_t readKeyLines(const RecordLines& read, std::string_view stop, const KeyLineReader& onKey);

// A kind of record: its title, the fixed header of comment lines that
// explains it, and what messages call it.
struct RecordKind {
    std::string_view title;
    std::span<const std::string_view> header;
    std::string_view what; // "draw record", "commitment"
};

// The opening both records share: the title and the header of their kind,
// then who wrote the record and when.
struct RecordHeading {
    std::string program; // "Tombolix 2.0"
    std::string time; // UTC, YYYY-MM-DDTHH:MM:SSZ
};
void writeRecordHeading(const LineSink& sink, const RecordKind& kind, const RecordHeading& heading);

struct DrawRequest;
struct FileFacts;

// The list as both records give it, in order: the markers, the repetition
// flag, the count (and a draw record's backups, when there are any), each
// file's name, size and SHA-256, the excluded names, the competitors' count
// and SHA-256. The backups are read by the draw record's own reader.
struct ListFacts {
    DrawRequest& request;
    std::vector<FileFacts>& files;
    std::size_t& competitors;
    std::string& competitorsSha256;
};
void writeListLines(const LineSink& sink, const DrawRequest& request, const std::vector<FileFacts>& files,
    std::size_t competitors, const std::string& competitorsSha256);

// A record of `kind` read strictly as far as its "key: value" lines go: its
// lines forgiven (forgivenLines), then its key lines read as readKeyLines
// reads them, up to `stop`, the keys both records have into `heading` and
// `list`, every other to `onKey`, which returns false for a key its record
// does not have. `next` is the index after the last line read.
struct RecordKeys {
    RecordLines read;
    std::size_t next = 0;
};
RecordKeys readRecordKeys(std::string_view text, const RecordKind& kind, std::string_view stop, RecordHeading& heading,
    const ListFacts& list, const KeyLineReader& onKey);

// Decimal digits without a sign, at most 18: the count in `value`.
bool readCount(std::string_view text, unsigned long long& value);
// 64 lower-case hexadecimal digits.
bool isDigest(std::string_view text);
// YYYY-MM-DDTHH:MM:SSZ.
bool isRecordTime(std::string_view text);
// A record time that is a real UTC time: a day of its month (leap years
// counted), hours below 24, minutes and seconds below 60.
bool isValidUtcTime(std::string_view text);

// A file's name as a record may hold it: not empty, not absolute, and
// without a ".." step, so that it names a file in the record's folder or
// below it.
bool isRecordName(std::string_view name);
std::string recordTimeOf(std::int64_t secondsSinceEpoch);

// The whole of the record or commitment at `path`, read as any file is (a
// FIFO too). A failure raises EFileFailure naming `path`.
std::string readRecordFile(const std::string& path);

// The text of a whole record from its writer.
std::string linesText(const std::function<void(const LineSink&)>& write);

} // namespace tombolix
