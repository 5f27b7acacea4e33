/*
 * Writes a draw's record as text and reads such a text back. The writer defines the format: the
 * parser collects the values, writes the record again from them and compares the result with what
 * it read, so a change to the writer also changes which records are accepted. parseDrawRecord runs
 * that strict parser through parseWithCopyHint, which may call it a second time on a mended text.
 * The drawn names are taken from the winner lines of a parsed record.
 */
#include "record/drawrecord.h"

#include "runtime/showntext.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tombolix {

namespace {

// The header every record carries, so that a reader needs nothing else.
constexpr std::array<std::string_view, 14> kExplanation = {
    "# A draw that anyone can run again and check with this record, the",
    "# commitment it names and the competitor files named below: run",
    "# `tombolix --verify`, or verify.py or verify.html of /usr/share/tombolix.",
    "# Each line is \"key: value\". In a value, \\\\ is a backslash and \\xHH is one",
    "# byte: a control character, a line break, a byte that is not UTF-8, a",
    "# character that hides or reorders text, or a blank at either end.",
    "# seed-rule \"number\" and \"tick count\" seed MT19937 with the 32-bit number;",
    "# \"text\" seeds it by init_by_array (2002) with the SHA-256 of seed-hashed,",
    "# read as eight 32-bit little-endian words with the zero words at the top",
    "# end dropped. Each pick takes the next output u: index floor(u * n / 2^32)",
    "# of the n competitors; without duplicates a name already drawn is drawn",
    "# again. The competitors are the names cut out of the files in order, after",
    "# parse-from and before parse-to, less the excluded and repeated ones;",
    "# competitors-sha256 hashes them in that order, each followed by LF.",
};

// Shared by the writer and the parser, so both work from the same heading.
constexpr RecordKind kDrawRecord{"Tombolix draw record", kExplanation, "draw record"};

constexpr std::string_view kHeadingStart = "Extraction : ";

// The value of the line that says a record's winner lines were left out.
constexpr std::string_view kWinnerLinesLeftOut
    = "left out, as the record with them is larger than the draw history keeps";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "Extraction : YYYY-MM-DD HH:MM:SS.mmm", the time separator being the
// locale's, one character, the same twice.
bool isHeading(std::string_view line)
{
    if (line.substr(0, kHeadingStart.size()) != kHeadingStart)
        return false;
    line.remove_prefix(kHeadingStart.size());
    // Each helper removes what it matched from the front of `line`, so the order of the calls
    // below is the pattern itself. After a failed match the line is of no further use, and the
    // caller returns false.
    const auto digits = [&](std::size_t count) {
        if (line.size() < count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!isDigit(line[i]))
                return false;
        line.remove_prefix(count);
        return true;
    };
    const auto literal = [&](std::string_view text) {
        if (line.substr(0, text.size()) != text)
            return false;
        line.remove_prefix(text.size());
        return true;
    };
    if (!(digits(4) && literal("-") && digits(2) && literal("-") && digits(2) && literal(" ") && digits(2)))
        return false;
    char32_t code = 0;
    const std::size_t length = line.empty() ? 0 : decodeUtf8(line, 0, code);
    // The length is tested first, as an empty line has no `line[0]`. A digit, a space or a
    // character that would be shown as a code cannot be the separator.
    if (length == 0 || isDigit(line[0]) || code == U' ' || shownAsCode(code))
        return false;
    const std::string_view separator = line.substr(0, length);
    line.remove_prefix(length);
    // In "10:20:30.123" the hour is already gone and ":" is the separator: "20", ":" again, "30",
    // ".", "123", and nothing may follow. "10:20.30.123" fails at the second separator.
    return digits(2) && literal(separator) && digits(2) && literal(".") && digits(3) && line.empty();
}

} // namespace

// The order of the lines is part of the format, since the parser compares them one by one. A key
// added here must also be taken by the parser's callback or by readRecordKeys.
void writeDrawRecord(const DrawRecord& record, const LineSink& sink)
{
    const DrawRequest& request = record.request;
    const DrawOutcome& outcome = record.outcome;
    writeRecordHeading(sink, kDrawRecord, record);
    // The fingerprint, not the name, decides whether the record has a commitment; a name without a
    // fingerprint is not written.
    if (!record.commitmentSha256.empty()) {
        writeKeyLine(sink, "commitment", escapeRecordValue(record.commitment));
        writeKeyLine(sink, "commitment-sha256", escapeRecordValue(record.commitmentSha256));
    }
    writeKeyLine(sink, "seed", escapeRecordValue(outcome.seed.text));
    writeKeyLine(sink, "seed-rule", seedRuleName(outcome.seed.rule));
    if (outcome.seed.form)
        writeKeyLine(sink, "seed-form", seedFormName(*outcome.seed.form));
    if (outcome.seed.rule == SeedRule::Text)
        writeKeyLine(sink, "seed-hashed", escapeRecordValue(outcome.seed.hashed()));
    // Earlier seeds belong to a commitment. Without one they are left out here, so a text that has
    // them does not match when it is written again.
    if (!record.commitmentSha256.empty())
        for (const std::string& earlier : record.earlierSeeds)
            writeKeyLine(sink, "earlier-seed", escapeRecordValue(earlier));
    writeListLines(sink, request, outcome.files, outcome.competitors, outcome.competitorsSha256);
    if (record.winnerLinesLeftOut)
        writeKeyLine(sink, "winner-lines", kWinnerLinesLeftOut);
    // Ends the keys: the parser stops reading them at this line and takes what follows as the
    // list.
    sink("winners:");
    // Without its winner lines, the list's heading line alone.
    const std::size_t written = record.winnerLinesLeftOut ? std::min<std::size_t>(outcome.lines.size(), 1)
                                                          : outcome.lines.size();
    for (std::size_t i = 0; i < written; ++i)
        sink(i == 0 ? escapeRecordValue(outcome.lines[i]) : winnerLineText(outcome.lines[i]));
}

std::string winnerLineText(std::string_view line)
{
    // "k name": the name is a value of its own, so that a blank at either
    // of its ends is marked.
    const auto space = line.find(' ');
    // The first space is the one after the number, so a name may hold spaces of its own: "3 Ann
    // Lee " keeps "3 " as it is and escapes "Ann Lee ", whose last blank is then marked.
    if (space == std::string_view::npos)
        return escapeRecordValue(line);
    // An empty name leaves the number alone: a blank at the line's end
    // would be dropped as a copy drops it.
    if (space + 1 == line.size())
        return std::string(line.substr(0, space));
    return std::string(line.substr(0, space + 1)) + escapeRecordValue(line.substr(space + 1));
}

std::string writeDrawRecord(const DrawRecord& record)
{
    return linesText([&](const LineSink& sink) { writeDrawRecord(record, sink); });
}

namespace {

// Works in order: the keys, the heading and winner lines, the seed's rule and form, the comparison
// with the rewritten text, then the checks that a matching text can still fail. The comparison
// needs all the values in place, so whatever fills `record` must come before it.
DrawRecord parseStrictly(std::string_view text)
{
    DrawRecord record;
    DrawRequest& request = record.request;
    DrawOutcome& outcome = record.outcome;
    std::size_t ruleLine = 0;
    std::string_view rule;
    std::string_view form;

    // The keys of the draw record alone: its commitment and its seed.
    const ListFacts list{request, outcome.files, outcome.competitors, outcome.competitorsSha256};
    // `list` covers the lines that writeListLines writes, and the callback takes the keys that are
    // left. It returns false for a value it refuses and for a key it does not know.
    const RecordKeys keys = readRecordKeys(
        text, kDrawRecord, "winners:", record, list, [&](const KeyLine& field, std::size_t index) {
            const std::string_view key = field.key;
            const std::string_view raw = field.raw;
            if (key == "commitment") {
                record.commitment = unescapeRecordValue(raw);
                return isRecordName(record.commitment);
            } else if (key == "earlier-seed")
                record.earlierSeeds.push_back(unescapeRecordValue(raw));
            else if (key == "commitment-sha256") {
                // Kept as written, without unescaping: a digest holds nothing to escape, and
                // isDigest refuses the rest.
                record.commitmentSha256 = raw;
                return isDigest(raw);
            } else if (key == "seed")
                outcome.seed.text = unescapeRecordValue(raw);
            else if (key == "seed-rule") {
                rule = raw;
                // Kept so that a bad rule or seed, found after the keys are read, is still
                // reported at its line.
                ruleLine = index;
            } else if (key == "seed-form")
                form = raw;
            else if (key == "backups") {
                unsigned long long count = 0;
                // From 1 to 99999. A 0 is refused, as a record without backups has no such key and
                // leaves the count at its default of 0.
                if (!readCount(raw, count) || count < 1 || count > 99999)
                    return false;
                request.backups = static_cast<long long>(count);
            } else if (key == "winner-lines") // its value is written again, and so compared
                record.winnerLinesLeftOut = true;
            else // seed-hashed: written again from the seed and its form, and so compared
                return key == "seed-hashed";
            return true;
        });
    const RecordLines& read = keys.read;
    const std::size_t headingLine = keys.next;
    // With nothing after "winners:" the loop does not run, and the missing heading is refused
    // further down.
    for (std::size_t i = headingLine; i < read.lines.size(); ++i) {
        const std::string_view line = read.lines[i];
        try {
            if (i == headingLine) {
                outcome.lines.push_back(unescapeRecordValue(line));
                continue;
            }
            // "k name": decimal digits, a space, the name as a value; the
            // digits alone for an empty name.
            const auto space = std::min(line.find(' '), line.size());
            // An empty line, or one that begins with a space, has no number. The empty message is
            // not seen: the handler below replaces it with an error that names the line.
            if (space == 0)
                throw ERecordError("");
            for (std::size_t k = 0; k < space; ++k)
                if (!isDigit(line[k]))
                    throw ERecordError("");
            // The space is put back even for an empty name: "7" is kept as "7 ", which
            // winnerLineText writes as "7" again. drawnNames relies on this form.
            outcome.lines.push_back(std::string(line.substr(0, space)) + " "
                + (space < line.size() ? unescapeRecordValue(line.substr(space + 1)) : std::string()));
        } catch (const ERecordError&) {
            throw read.notAsWritten(i);
        }
    }

    if (rule == "number" || rule == "tick count") {
        std::uint32_t number = 0;
        // A numeric seed takes no seed-form, so a form given beside one is refused here.
        if (!seedNumber(outcome.seed.text, number) || !form.empty())
            throw read.notAsWritten(ruleLine);
        outcome.seed.rule = rule == "number" ? SeedRule::Number : SeedRule::TickCount;
    } else if (rule == "text") {
        outcome.seed.rule = SeedRule::Text;
        if (!form.empty()) {
            outcome.seed.form = seedFormNamed(form);
            // The writer puts seed-form right after seed-rule, hence the line after `ruleLine`.
            if (!outcome.seed.form)
                throw read.notAsWritten(ruleLine + 1);
        }
    } else {
        // An unknown rule ends here, and so does an empty one.
        throw read.notAsWritten(ruleLine);
    }
    // With the seed in the request, running it again uses the recorded number, also for a tick
    // count, instead of asking the clock.
    request.seed = outcome.seed;

    // Everything else: written again from the values read, line for line.
    LineCheck check(read);
    // This refuses a second spelling of the same value: an "A" given as \x41 would be written back
    // as "A" and differ. std::ref makes the writer use this very `check`, not a copy, so that
    // finish() sees what was compared.
    writeDrawRecord(record, std::ref(check));
    check.finish();

    // The comparison accepts any text as heading, since it was written back from itself, so its
    // form is tested separately.
    if (outcome.lines.empty() || !isHeading(outcome.lines.front()))
        throw read.notAsWritten(headingLine);
    // What the text alone cannot show.
    if (record.commitmentSha256.empty() != !outcome.seed.form)
        throw ERecordError("the draw record gives a seed-form without a commitment, or a commitment without one");
    if (outcome.seed.rule == SeedRule::Text) {
        if (const std::string problem = seedProblem(outcome.seed.text); !problem.empty())
            throw ERecordError("the draw record's seed is not a seed: " + problem);
        // What is hashed can be empty although the seed's text is not, so it is tested apart from
        // the text.
        if (outcome.seed.hashed().empty())
            throw ERecordError("the draw record's seed holds no number");
        if (outcome.seed.form == SeedForm::Hex
            && std::any_of(
                outcome.seed.text.begin(), outcome.seed.text.end(), [](char c) { return hexDigitValue(c) < 0; }))
            throw ERecordError("the draw record's seed is not a seed: its seed form is \"hex\", and it holds other "
                               "characters than hexadecimal digits");
    }
    // Without a file there is nothing to load the competitors from, and the draw could not be run
    // again.
    if (outcome.files.empty())
        throw ERecordError("the draw record names no competitor file");
    return record;
}

} // namespace

DrawRecord parseDrawRecord(std::string_view text)
{
    DrawRecord record;
    // Assigned whole on each call, so a second try on mended text leaves nothing of the first.
    // That second result is not returned, as parseWithCopyHint then throws.
    parseWithCopyHint(text, [&](std::string_view given) { record = parseStrictly(given); });
    return record;
}

// Gives each name once, in the order first drawn, with backups among them: "1 Ann", "2 Bob", "3
// Ann" give Ann, Bob. A record without its winner lines is refused, since an empty result would
// read as no winners.
std::vector<std::string> drawnNames(const DrawRecord& record)
{
    if (record.winnerLinesLeftOut)
        throw ERecordError("the draw record's winner lines were left out, as the record with them is larger than the "
                           "draw history keeps: its winners are not known");
    std::vector<std::string> names;
    // The views point into the record's lines, which do not change here. Views into `names` would
    // break when it grows and moves its strings.
    std::unordered_set<std::string_view> seen;
    const std::vector<std::string>& lines = record.outcome.lines;
    // As read, every winner line is "k name", the name unescaped.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view name = std::string_view(lines[i]).substr(lines[i].find(' ') + 1);
        if (seen.insert(name).second)
            names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> readDrawnNames(const std::string& recordPath)
{
    // Outside the try, so a failure to read the file keeps its own error; a text that is not a
    // valid record gets the path added.
    const std::string text = readRecordFile(recordPath);
    try {
        return drawnNames(parseDrawRecord(text));
    } catch (const ERecordError& error) {
        throw EFileFailure(recordPath, error.what());
    }
}

} // namespace tombolix
