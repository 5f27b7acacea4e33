#include "record/drawrecord.h"

#include "competitors/players.h"
#include "record/sha256.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"

#include <charconv>
#include <sys/stat.h>

namespace tombolix {

namespace {

constexpr std::string_view kTitle = "Tombolix draw record";

// The header every record carries, so that a reader needs nothing else.
constexpr std::string_view kExplanation
    = "# A draw that anyone can run again: `tombolix --verify` with this record and\n"
      "# the competitor files named below, or the Python lines of tombolix(1).\n"
      "# Each line is \"key: value\". In a value, \\\\ is a backslash and \\xHH is one\n"
      "# byte: a control character, a line break, a byte that is not UTF-8, a\n"
      "# character that reorders or hides text, or a blank at either end.\n"
      "# seed-rule: \"number\" and \"tick count\" (no seed was given) seed MT19937 with\n"
      "# the 32-bit number; \"text\" seeds it by init_by_array (2002) with the\n"
      "# SHA-256 of the seed's bytes, read as eight 32-bit little-endian words\n"
      "# with the zero words at the top end dropped.\n"
      "# A draw takes the next output u for each pick: index floor(u * n / 2^32)\n"
      "# of the n competitors; without duplicates a name already drawn is drawn\n"
      "# again. The competitors are the names cut out of the files in order, after\n"
      "# parse-from and before parse-to, less the excluded and repeated ones;\n"
      "# competitors-sha256 hashes them in that order, each followed by LF.\n";

std::string seedRuleName(SeedRule rule)
{
    switch (rule) {
    case SeedRule::Number: return "number";
    case SeedRule::Text: return "text";
    case SeedRule::TickCount: return "tick count";
    }
    return {};
}

void addLine(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += ':';
    if (!value.empty()) {
        out += ' ';
        out += value;
    }
    out += '\n';
}

bool readCount(std::string_view text, unsigned long long& value)
{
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

std::string quoted(std::string_view bytes)
{
    return "\"" + escapeRecordValue(bytes) + "\"";
}

bool exists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// Where a recorded file is looked for: an absolute name as it is; any other
// first beside the record, then as named from the current folder, then by
// its last part beside the record (a record and its files downloaded into
// one folder).
std::string findRecordedFile(const std::string& name, const std::string& recordFolder)
{
    if (name.empty() || name.front() == '/' || recordFolder.empty())
        return name;
    const std::string folder = recordFolder.back() == '/' ? recordFolder : recordFolder + "/";
    const std::string beside = folder + name;
    if (exists(beside))
        return beside;
    if (exists(name))
        return name;
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos && exists(folder + name.substr(slash + 1)))
        return folder + name.substr(slash + 1);
    return beside;
}

} // namespace

std::string escapeRecordValue(std::string_view bytes)
{
    return escapedText(bytes);
}

std::string unescapeRecordValue(std::string_view text)
{
    std::string out;
    if (!unescapeText(text, out))
        throw ERecordError("a backslash that is neither \\\\ nor \\xHH");
    return out;
}

std::string writeDrawRecord(const DrawRecord& record)
{
    std::string out;
    out += kTitle;
    out += '\n';
    out += kExplanation;
    addLine(out, "program", escapeRecordValue(record.program));
    addLine(out, "seed", escapeRecordValue(record.seed.text));
    addLine(out, "seed-rule", seedRuleName(record.seed.rule));
    addLine(out, "parse-from", escapeRecordValue(record.startMarker));
    addLine(out, "parse-to", escapeRecordValue(record.endMarker));
    addLine(out, "allow-duplicates", record.allowDuplicates ? "yes" : "no");
    addLine(out, "winners-wanted", std::to_string(record.winners));
    for (const FileFacts& file : record.files) {
        addLine(out, "file", escapeRecordValue(file.name));
        addLine(out, "file-size", std::to_string(file.size));
        addLine(out, "file-sha256", file.sha256);
    }
    for (const std::string& name : record.excluded)
        addLine(out, "excluded", escapeRecordValue(name));
    addLine(out, "competitors", std::to_string(record.competitors));
    addLine(out, "competitors-sha256", record.competitorsSha256);
    out += "winners:\n";
    for (const std::string& line : record.lines) {
        out += escapeRecordValue(line);
        out += '\n';
    }
    return out;
}

DrawRecord parseDrawRecord(std::string_view text)
{
    DrawRecord record;
    std::size_t number = 0;
    bool titled = false;
    bool inWinners = false;
    bool seen[9] = {};
    enum { Program, Seed, Rule, From, To, Duplicates, Wanted, Count, Digest };
    static constexpr std::string_view keys[] = {"program", "seed", "seed-rule", "parse-from", "parse-to",
        "allow-duplicates", "winners-wanted", "competitors", "competitors-sha256"};
    std::string_view seedRule;

    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Trailing blanks, tabs and CR are no part of any value: a blank at
        // the end of one is escaped. So a record that went through an
        // editor or a forum post that trims lines still reads.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const auto fail = [&](const std::string& why) -> ERecordError {
            return ERecordError("line " + std::to_string(number) + " of the record: " + why);
        };
        if (!titled) {
            if (line != kTitle)
                throw ERecordError("this is no draw record: its first line is not \"" + std::string(kTitle) + "\"");
            titled = true;
            continue;
        }
        try {
            if (inWinners) {
                record.lines.push_back(unescapeRecordValue(line));
                continue;
            }
            if (line.front() == '#')
                continue;
            if (line == "winners:") {
                inWinners = true;
                continue;
            }
            const auto colon = line.find(':');
            if (colon == std::string_view::npos)
                throw fail("no \"key: value\"");
            const std::string_view key = line.substr(0, colon);
            std::string_view raw = line.substr(colon + 1);
            if (!raw.empty() && raw.front() == ' ')
                raw.remove_prefix(1);
            const std::string value = unescapeRecordValue(raw);
            unsigned long long count = 0;

            if (key == "file") {
                record.files.push_back({value, 0, {}});
                continue;
            }
            if (key == "file-size" || key == "file-sha256") {
                if (record.files.empty())
                    throw fail(std::string(key) + " before any file");
                FileFacts& file = record.files.back();
                if (key == "file-size") {
                    if (!readCount(raw, count))
                        throw fail("file-size is no number");
                    file.size = count;
                } else {
                    if (!isDigest(raw))
                        throw fail("file-sha256 is no SHA-256 in hexadecimal");
                    file.sha256 = raw;
                }
                continue;
            }
            if (key == "excluded") {
                record.excluded.push_back(value);
                continue;
            }
            std::size_t k = 0;
            while (k < std::size(keys) && keys[k] != key)
                ++k;
            if (k == std::size(keys))
                throw fail("unknown key \"" + escapeRecordValue(key) + "\"");
            if (seen[k])
                throw fail(std::string(key) + " given twice");
            seen[k] = true;
            switch (k) {
            case Program: record.program = value; break;
            case Seed: record.seed.text = value; break;
            case Rule: seedRule = raw; break;
            case From: record.startMarker = value; break;
            case To: record.endMarker = value; break;
            case Duplicates:
                if (raw != "yes" && raw != "no")
                    throw fail("allow-duplicates is neither yes nor no");
                record.allowDuplicates = raw == "yes";
                break;
            case Wanted:
                if (!readCount(raw, count) || count < 1 || count > 99999)
                    throw fail("winners-wanted is no number from 1 to 99999");
                record.winners = static_cast<long long>(count);
                break;
            case Count:
                if (!readCount(raw, count))
                    throw fail("competitors is no number");
                record.competitors = static_cast<std::size_t>(count);
                break;
            case Digest:
                if (!isDigest(raw))
                    throw fail("competitors-sha256 is no SHA-256 in hexadecimal");
                record.competitorsSha256 = raw;
                break;
            default: break;
            }
        } catch (const ERecordError& error) {
            const std::string what = error.what();
            if (what.rfind("line ", 0) == 0)
                throw;
            throw fail(what);
        }
    }

    if (!titled)
        throw ERecordError("this is no draw record: it is empty");
    for (std::size_t k = 0; k < std::size(keys); ++k)
        if (!seen[k])
            throw ERecordError("the record has no " + std::string(keys[k]) + " line");
    for (const FileFacts& file : record.files)
        if (file.sha256.empty())
            throw ERecordError("the record gives no file-sha256 for the file " + quoted(file.name));
    if (record.files.empty())
        throw ERecordError("the record names no competitor file");
    if (!inWinners)
        throw ERecordError("the record has no winners: line");

    std::uint32_t number32 = 0;
    const bool numeric = seedNumber(record.seed.text, number32);
    if (seedRule == "number" && numeric)
        record.seed.rule = SeedRule::Number;
    else if (seedRule == "tick count" && numeric)
        record.seed.rule = SeedRule::TickCount;
    else if (seedRule == "text" && !numeric)
        record.seed.rule = SeedRule::Text;
    else
        throw ERecordError("the record's seed-rule \"" + escapeRecordValue(seedRule) + "\" does not fit its seed "
            + quoted(record.seed.text));
    return record;
}

DrawRecord recordOfDraw(const std::string& program, const DrawRequest& request, const DrawOutcome& outcome)
{
    DrawRecord record;
    record.program = program;
    record.seed = outcome.seed;
    record.startMarker = request.startMarker;
    record.endMarker = request.endMarker;
    record.allowDuplicates = request.allowDuplicates;
    record.winners = request.winners;
    record.files = outcome.files;
    record.excluded = request.excluded;
    record.competitors = outcome.competitors;
    record.competitorsSha256 = outcome.competitorsSha256;
    record.lines = outcome.lines;
    return record;
}

std::string verifyDrawRecord(const DrawRecord& record, const std::string& recordFolder)
{
    DrawRequest request;
    request.startMarker = record.startMarker;
    request.endMarker = record.endMarker;
    request.excluded = record.excluded;
    request.winners = record.winners;
    request.allowDuplicates = record.allowDuplicates;
    request.seed = record.seed;

    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const FileFacts& recorded = record.files[i];
        const std::string path = findRecordedFile(recorded.name, recordFolder);
        const std::string which = "file " + std::to_string(i + 1) + " " + quoted(recorded.name);
        FileDigest digest;
        try {
            digest = digestOfFile(path);
        } catch (const Failure& failure) {
            throw Failure(which + ": " + failure.what());
        }
        if (digest.size != recorded.size)
            return which + " differs: " + std::to_string(recorded.size) + " bytes in the record, "
                + std::to_string(digest.size) + " now";
        if (hexDigest(digest.digest) != recorded.sha256)
            return which + " differs: its SHA-256 is " + hexDigest(digest.digest) + ", the record says "
                + recorded.sha256;
        request.files.push_back(path);
    }

    TPlayers players;
    try {
        players = loadCompetitors(request);
    } catch (const Failure& failure) {
        throw Failure(std::string("loading the files again: ") + failure.what());
    }
    if (players.size() != record.competitors)
        return "the competitors differ: " + std::to_string(record.competitors) + " in the record, "
            + std::to_string(players.size()) + " now (other markers or excluded names?)";
    const std::string digest = competitorsDigest(players);
    if (digest != record.competitorsSha256)
        return "the competitors differ: their SHA-256 is " + digest + ", the record says " + record.competitorsSha256
            + " (other markers or excluded names?)";

    // The heading's time stamp is the moment of the draw, not compared.
    const std::string heading = record.lines.empty() ? std::string() : record.lines.front();
    DrawOutcome outcome;
    try {
        outcome = drawFrom(players, request, {[&] { return heading; }, [] { return std::uint32_t{0}; }});
    } catch (const Failure& failure) {
        return std::string("the draw cannot be made again: ") + failure.what();
    }
    const std::size_t lines = std::max(record.lines.size(), outcome.lines.size());
    for (std::size_t i = 1; i < lines; ++i) {
        const std::string which = "winner line " + std::to_string(i);
        if (i >= record.lines.size())
            return which + " is missing from the record: the draw gives " + quoted(outcome.lines[i]);
        if (i >= outcome.lines.size())
            return which + " of the record, " + quoted(record.lines[i]) + ", is not drawn";
        if (record.lines[i] != outcome.lines[i])
            return which + " differs: the record says " + quoted(record.lines[i]) + ", the draw gives "
                + quoted(outcome.lines[i]);
    }
    if (record.lines.empty() || record.lines.front().rfind("Extraction : ", 0) != 0)
        return "the record's winners list has no heading line";
    return {};
}

} // namespace tombolix
