/*
 * Turns a record's text into checked fields and fields back into lines. Reading goes through
 * forgivenLines, which undoes the tolerated changes and keeps the line numbering, then
 * readKeyLines, which splits each line and hands it to a callback; readRecordKeys chains the two
 * and takes the shared keys itself. Writers send lines to a LineSink, so one writer can build text
 * through linesText or be compared line by line through LineCheck. What is read stays as views
 * into the caller's text until a field copies it, so that text must outlive the RecordLines.
 */
#include "record/recordtext.h"

#include "record/drawjob.h"
#include "record/sha256.h"
#include "runtime/fileio.h"
#include "runtime/showntext.h"

#include <cerrno>
#include <charconv>
#include <ctime>

namespace tombolix {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmedEnd(std::string_view line)
{
    // The emptiness test comes first because back() on an empty view is undefined; a line of
    // blanks alone ends up empty.
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

} // namespace

ERecordError RecordLines::notAsWritten(std::size_t index) const
{
    return ERecordError(
        "line " + std::to_string(numberOf(index)) + " of the " + std::string(what) + " is not as Tombolix writes it",
        numberOf(index));
}

std::size_t RecordLines::afterHeader() const
{
    // lines[0] is the title, so the search starts after it. An empty line ends the header just as
    // a key line does.
    std::size_t i = 1;
    while (i < lines.size() && !lines[i].empty() && lines[i].front() == '#')
        ++i;
    return i;
}

RecordLines forgivenLines(std::string_view text, std::string_view title, std::string_view what)
{
    RecordLines read;
    // Kept as a view for later messages, so the caller's `what` must live as long as the result.
    read.what = what;
    // A byte-order mark that an editor put before the title.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Split at CR LF, LF or CR; blanks at the ends dropped.
    std::vector<std::string_view>& lines = read.lines;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string_view line = trimmedEnd(text.substr(at, end - at));
        ++number;
        if (lines.empty() && line.empty())
            read.firstNumber = number + 1;
        else
            lines.push_back(line);
        // Steps over the LF of a CR LF pair; otherwise each such line end would add an empty line
        // and throw the numbering off.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        // For a last line without a line end this gives size + 1, which also ends the loop.
        at = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    const std::string what_(what);
    if (lines.empty())
        throw ERecordError("this is no " + what_ + ": it is empty");
    // The title sets the prefix that every line carries.
    const std::string_view first = lines.front();
    std::size_t prefixLength = 0;
    // For a title quoted as "> Title" the prefix is "> ", and the rest must equal the title
    // exactly.
    while (prefixLength < first.size() && (isBlank(first[prefixLength]) || first[prefixLength] == '>'))
        ++prefixLength;
    if (first.substr(prefixLength) != title)
        throw ERecordError("this is no " + what_ + ": its first line is not \"" + std::string(title) + "\"");
    const std::string_view prefix = first.substr(0, prefixLength);
    // Line ends were trimmed above, so an empty line under the prefix "> " now reads ">" and no
    // longer starts with the whole prefix. It is compared with the prefix trimmed the same way.
    const std::string_view emptyLine = trimmedEnd(prefix);
    // Starts at 0 so that the title loses its prefix too. `prefix` views the text itself, not
    // lines[0], so it stays valid when that entry changes.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view& line = lines[i];
        if (line.substr(0, prefix.size()) == prefix)
            line.remove_prefix(prefix.size());
        else if (line == emptyLine)
            line = {};
        else
            throw read.notAsWritten(i);
    }
    return read;
}

void LineCheck::operator()(std::string_view written)
{
    // The size test guards the access and also refuses a writer that gives more lines than were
    // read. `next_` moves only after a match, so it never passes lines.size().
    if (next_ >= read_.lines.size() || read_.lines[next_] != written)
        throw read_.notAsWritten(next_);
    ++next_;
}

void LineCheck::finish() const
{
    // A difference here means lines were left over; the first of them is the one named.
    if (next_ != read_.lines.size())
        throw read_.notAsWritten(next_);
}

// Hashes the lines after forgivenLines has worked on them, so a copy with CR LF ends or a quoting
// prefix gives the same digest as the plain text.
std::string fingerprintOf(const RecordLines& read)
{
    Sha256 sha;
    for (const std::string_view line : read.lines) {
        sha.add(line);
        // The LF keeps line borders in the digest: "ab", "c" and "a", "bc" hash differently. The
        // last line gets one too, as in linesText.
        sha.add("\n");
    }
    return hexDigest(sha.finish());
}

std::string escapeRecordValue(std::string_view bytes)
{
    return escapedText(bytes);
}

std::string unescapeRecordValue(std::string_view text)
{
    std::string out;
    // This error carries no line number; inside readKeyLines it is replaced by one that names the
    // line.
    if (!unescapeText(text, out))
        throw ERecordError("a backslash that is neither \\\\ nor \\xHH");
    return out;
}

std::string quotedValue(std::string_view bytes)
{
    return "\"" + escapeRecordValue(bytes) + "\"";
}

void writeKeyLine(const LineSink& sink, std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 2);
    line += key;
    line += ':';
    // An empty value gets no space after the colon, because forgivenLines trims line ends and
    // "key: " could never match what was read.
    if (!value.empty()) {
        line += ' ';
        line += value;
    }
    sink(line);
}

bool splitKeyLine(std::string_view line, KeyLine& out)
{
    // The first colon splits the line, so a value may hold colons itself, as a time does. A line
    // that starts with a colon has no key and is refused.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    out.key = line.substr(0, colon);
    out.raw = line.substr(colon + 1);
    // Takes off one space only: "key:  x" gives the value " x", with the second space as part of
    // it.
    if (!out.raw.empty() && out.raw.front() == ' ')
        out.raw.remove_prefix(1);
    return true;
}

std::size_t readKeyLines(const RecordLines& read, std::string_view stop, const KeyLineReader& onKey)
{
    std::size_t i = read.afterHeader();
    for (; i < read.lines.size(); ++i) {
        // Compared before the line is split, so `stop` need not have the form of a key line. If it
        // is never met, nothing is raised and the result is lines.size().
        if (!stop.empty() && read.lines[i] == stop)
            return i + 1;
        KeyLine field;
        bool ok = splitKeyLine(read.lines[i], field);
        try {
            // `onKey` is not called for a line that did not split, so it can rely on a key that is
            // not empty.
            ok = ok && onKey(field, i);
        } catch (const ERecordRefused&) {
            // ERecordRefused derives from ERecordError, so its handler has to stand first, or the
            // next one would swallow it.
            throw;
        } catch (const ERecordError&) {
            // The inner message is dropped; the caller sees the numbered refusal raised below.
            ok = false;
        }
        if (!ok)
            throw read.notAsWritten(i);
    }
    return i;
}

void writeRecordHeading(const LineSink& sink, const RecordKind& kind, const RecordHeading& heading)
{
    sink(kind.title);
    // Each header line has to start with '#', since afterHeader skips only such lines and the
    // first other one is read as a key line.
    for (const std::string_view line : kind.header)
        sink(line);
    writeKeyLine(sink, "program", escapeRecordValue(heading.program));
    writeKeyLine(sink, "time", escapeRecordValue(heading.time));
}

void writeListLines(const LineSink& sink, const DrawRequest& request, const std::vector<FileFacts>& files,
    std::size_t competitors, const std::string& competitorsSha256)
{
    writeKeyLine(sink, "parse-from", escapeRecordValue(request.startMarker));
    writeKeyLine(sink, "parse-to", escapeRecordValue(request.endMarker));
    writeKeyLine(sink, "allow-duplicates", request.allowDuplicates ? "yes" : "no");
    writeKeyLine(sink, "winners-wanted", std::to_string(request.winners));
    // Only a draw record has backups, and only when some were drawn.
    if (request.backups > 0)
        writeKeyLine(sink, "backups", std::to_string(request.backups));
    // The name goes first because readListLine opens a new entry at "file" and gives the size and
    // digest that follow to the latest entry.
    for (const FileFacts& file : files) {
        writeKeyLine(sink, "file", escapeRecordValue(file.name));
        writeKeyLine(sink, "file-size", std::to_string(file.size));
        writeKeyLine(sink, "file-sha256", escapeRecordValue(file.sha256));
    }
    for (const std::string& name : request.excluded)
        writeKeyLine(sink, "excluded", escapeRecordValue(name));
    writeKeyLine(sink, "competitors", std::to_string(competitors));
    writeKeyLine(sink, "competitors-sha256", escapeRecordValue(competitorsSha256));
}

namespace {

// Takes a "program" or "time" line into `heading`: false when its key is
// neither; raises ERecordError for a value that is not one.
bool readHeadingLine(const KeyLine& line, RecordHeading& heading)
{
    if (line.key == "program")
        heading.program = unescapeRecordValue(line.raw);
    else if (line.key == "time") {
        // Checks the shape only, so month 13 passes here; isValidUtcTime is the test against the
        // calendar.
        if (!isRecordTime(line.raw))
            throw ERecordError("a time not as written");
        heading.time = line.raw;
    } else
        return false;
    return true;
}

// Takes one line of the list into `facts`: false when its key is none of
// theirs; raises ERecordError for a value that is not one.
bool readListLine(const KeyLine& line, const ListFacts& facts)
{
    // `facts` is const, but its members are references, so the assignments below change the
    // caller's objects. A refusal midway leaves them partly filled.
    const std::string_view key = line.key;
    const std::string_view raw = line.raw;
    unsigned long long count = 0;
    const auto need = [](bool ok) {
        if (!ok)
            throw ERecordError("a value not as written");
    };
    if (key == "parse-from")
        facts.request.startMarker = unescapeRecordValue(raw);
    else if (key == "parse-to")
        facts.request.endMarker = unescapeRecordValue(raw);
    else if (key == "allow-duplicates") {
        need(raw == "yes" || raw == "no");
        facts.request.allowDuplicates = raw == "yes";
    } else if (key == "winners-wanted") {
        // readCount runs first, since `count` holds the value only once it succeeds.
        need(readCount(raw, count) && count >= 1 && count <= 99999);
        facts.request.winners = static_cast<long long>(count);
    } else if (key == "file") {
        facts.files.push_back({unescapeRecordValue(raw), 0, {}});
        // Tests the name after unescaping, so a slash or a ".." step written as escapes is found
        // as well.
        need(isRecordName(facts.files.back().name));
        facts.request.files.push_back(facts.files.back().name);
    } else if (key == "file-size") {
        // back() needs an entry, so a size that comes before the first "file" line is refused.
        need(!facts.files.empty() && readCount(raw, count));
        facts.files.back().size = count;
    } else if (key == "file-sha256") {
        need(!facts.files.empty() && isDigest(raw));
        facts.files.back().sha256 = raw;
    } else if (key == "excluded")
        facts.request.excluded.push_back(unescapeRecordValue(raw));
    else if (key == "competitors") {
        need(readCount(raw, count));
        facts.competitors = static_cast<std::size_t>(count);
    } else if (key == "competitors-sha256") {
        need(isDigest(raw));
        facts.competitorsSha256 = raw;
    } else
        return false;
    return true;
}

} // namespace

RecordKeys readRecordKeys(std::string_view text, const RecordKind& kind, std::string_view stop, RecordHeading& heading,
    const ListFacts& list, const KeyLineReader& onKey)
{
    RecordKeys keys{forgivenLines(text, kind.title, kind.what)};
    // The shared keys are tried first, and `onKey` sees only what neither reader knows, such as
    // "backups".
    keys.next = readKeyLines(keys.read, stop, [&](const KeyLine& line, std::size_t index) {
        return readHeadingLine(line, heading) || readListLine(line, list) || onKey(line, index);
    });
    return keys;
}

bool readCount(std::string_view text, unsigned long long& value)
{
    // Eighteen digits stay below 10^18, which fits 64 bits, so the conversion below cannot
    // overflow. Leading zeros are accepted, and `value` is untouched on false.
    if (text.empty() || text.size() > 18)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

bool isDigest(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool isRecordTime(std::string_view text)
{
    // 'd' stands for any digit; every other character must match itself.
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i])
            return false;
    return true;
}

bool isValidUtcTime(std::string_view text)
{
    // The shape must hold first: the fixed offsets below rely on the length and on digits at those
    // places.
    if (!isRecordTime(text))
        return false;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i)
            value = value * 10 + (text[at + i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    // Must come before the table lookup, which uses month - 1 as its index.
    if (month < 1 || month > 12 || day < 1)
        return false;
    // By this rule 2000 is a leap year and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

bool isRecordName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // Walks the steps between slashes: "a/../b" is refused at its second step, while "a..b" passes
    // because only a whole step counts.
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string_view::npos)
            slash = name.size();
        if (name.substr(at, slash - at) == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

std::string recordTimeOf(std::int64_t secondsSinceEpoch)
{
    const std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    // 0 gives "1970-01-01T00:00:00Z", the form isRecordTime accepts.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

std::string readRecordFile(const std::string& path)
{
    std::string bytes;
    try {
        InputFile file;
        if (const int err = file.open(path))
            raiseIoError(err, path, IoAccess::Read);
        // Opening a folder for reading can succeed on POSIX systems, so it is refused here with
        // the error a read would give.
        if (file.isFolder())
            throw EInOutError(ioErrorNumber(EISDIR, path, IoAccess::Read));
        readRest(file, bytes);
    } catch (const Failure& failure) {
        throw EFileFailure(path, failure.what());
    }
    return bytes;
}

std::string linesText(const std::function<void(const LineSink&)>& write)
{
    std::string out;
    write([&](std::string_view line) {
        out += line;
        out += '\n';
    });
    return out;
}

} // namespace tombolix
