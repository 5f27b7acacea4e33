/*
 * Turns a commitment into record lines, reads one back, builds one from a loaded draw request, and
 * checks a draw record against one. The sink form of writeCommitment is the single definition of
 * the layout: the string form collects its lines, and parseStrictly runs it again over what it has
 * just parsed to check the text. Adding a key therefore means changing the writer and the key
 * reader together. commitmentOf strips what a commitment must not hold, and commitmentDifference
 * reports the first mismatch in words.
 */
#include "record/commitment.h"

#include "record/drawrecord.h"
#include "runtime/fileio.h"

#include <array>

namespace tombolix {

namespace {

// This text goes into the record through kCommitment, so editing it changes what is written, and
// with it the fingerprint of new commitments. The array size must follow the number of lines: too
// few initialisers compile and leave empty entries at the end.
constexpr std::array<std::string_view, 10> kExplanation = {
    "# The competitors and options of a draw, fixed before its seed can be known.",
    "# Publish this file and its fingerprint, the SHA-256 of the file as written",
    "# here (LF line ends), before the seed exists. The draw record names it by",
    "# that fingerprint. Values are written as in a draw record. seed-form",
    "# \"numbers\": the seed must give exactly seed-numbers numbers (runs of",
    "# decimal digits, each with at most one decimal point inside); written",
    "# without leading zeros and without trailing zeros after the point, sorted,",
    "# each followed by \".\" and the list ended by \"/\" (RFC 3797), they are the",
    "# text that is hashed. \"hex\": the seed is exactly seed-length hexadecimal",
    "# digits, hashed in lower case.",
};

constexpr RecordKind kCommitment{"Tombolix commitment record", kExplanation, "commitment"};

} // namespace

void writeCommitment(const Commitment& commitment, const LineSink& sink)
{
    const DrawRequest& request = commitment.request;
    writeRecordHeading(sink, kCommitment, commitment);
    writeKeyLine(sink, "seed-source", escapeRecordValue(commitment.seedSource));
    writeKeyLine(sink, "seed-form", seedFormName(commitment.seed.form));
    // The count's key depends on the form: a count of 64 gives seed-length for Hex and
    // seed-numbers for Numbers. A Text seed gets no count line.
    if (commitment.seed.form == SeedForm::Numbers)
        writeKeyLine(sink, "seed-numbers", std::to_string(commitment.seed.count));
    else if (commitment.seed.form == SeedForm::Hex)
        writeKeyLine(sink, "seed-length", std::to_string(commitment.seed.count));
    writeListLines(sink, request, commitment.files, commitment.competitors, commitment.competitorsSha256);
}

std::string writeCommitment(const Commitment& commitment)
{
    return linesText([&](const LineSink& sink) { writeCommitment(commitment, sink); });
}

namespace {

ReadCommitment parseStrictly(std::string_view text)
{
    ReadCommitment result;
    Commitment& commitment = result.commitment;
    // Ties the list lines to the commitment's own fields, so that readRecordKeys fills those while
    // the callback below handles only the seed keys.
    const ListFacts list{commitment.request, commitment.files, commitment.competitors, commitment.competitorsSha256};
    bool counted = false;
    // The keys of the commitment alone: the seed's source and its pin.
    const RecordKeys keys = readRecordKeys(
        text, kCommitment, {}, commitment, list, [&](const KeyLine& field, std::size_t) {
            const std::string_view key = field.key;
            const std::string_view raw = field.raw;
            unsigned long long count = 0;
            if (key == "seed-source")
                commitment.seedSource = unescapeRecordValue(raw);
            else if (key == "seed-form") {
                // An unknown name gives an empty optional: Numbers is stored as a filler, but the
                // returned false rejects the line. Text is a known form, so it gets its own
                // refusal first.
                const auto form = seedFormNamed(raw);
                if (form == SeedForm::Text)
                    throw ERecordRefused("the commitment's seed form \"text\" leaves the seed's spelling to the host; "
                                         "make a new commitment with the seed form \"numbers\" or \"hex\"");
                commitment.seed.form = form.value_or(SeedForm::Numbers);
                return form.has_value();
            } else if (key == "seed-numbers" || key == "seed-length") {
                // Either key counts here, whatever the form. A key that doesn't fit the form is
                // left to the rewrite below, which emits the other key.
                counted = true;
                const bool ok = readCount(raw, count) && count >= 1 && count <= kMaxSeedPin;
                commitment.seed.count = static_cast<std::size_t>(count);
                return ok;
            } else
                return false;
            return true;
        });
    const RecordLines& read = keys.read;
    // Checked before the line comparison, so that a missing seed-numbers line gets this
    // explanation instead of a general mismatch.
    if (commitment.seed.form == SeedForm::Numbers && !counted)
        throw ERecordError("the commitment's seed form \"numbers\" does not fix how many numbers the seed gives (no "
                           "seed-numbers line); make a new commitment");
    // Writes the parsed values again and compares them with the lines read, which catches what
    // parsing alone tolerates. std::ref keeps the sink working on this very object; finish() on an
    // untouched original would miss the lines a copy had seen.
    LineCheck check(read);
    writeCommitment(commitment, std::ref(check));
    check.finish();
    if (commitment.files.empty())
        throw ERecordError("the commitment names no competitor file");
    result.fingerprint = fingerprintOf(read);
    return result;
}

} // namespace

ReadCommitment parseCommitment(std::string_view text)
{
    ReadCommitment result;
    // The result is replaced only when a parse succeeds, so an attempt that throws leaves nothing
    // half-filled behind.
    parseWithCopyHint(text, [&](std::string_view given) { result = parseStrictly(given); });
    return result;
}

Commitment commitmentOf(const std::string& program, const std::string& time, const std::string& seedSource,
    SeedPin seed, const DrawRequest& request, std::vector<FileFacts> facts, std::size_t competitors,
    std::string competitorsSha256)
{
    Commitment commitment;
    commitment.program = program;
    commitment.time = time;
    commitment.seedSource = seedSource;
    commitment.seed = seed;
    commitment.request = request;
    // The request was copied above, so the caller's own keeps its seed and backups.
    commitment.request.seed.reset();
    // The seed alone fixes the backups, however many are drawn.
    commitment.request.backups = 0;
    commitment.files = std::move(facts);
    commitment.competitors = competitors;
    commitment.competitorsSha256 = std::move(competitorsSha256);
    return commitment;
}

std::string commitmentDifference(const Commitment& commitment, const DrawRecord& record)
{
    const DrawRequest& committed = commitment.request;
    const DrawRequest& drawn = record.request;
    // Takes the committed value first but prints the drawn one first: 3 committed and 5 drawn
    // winners read "the draw's winners-wanted, 5, is not the commitment's, 3".
    const auto differs = [](std::string_view what, const std::string& committedValue, const std::string& drawnValue) {
        return "the draw's " + std::string(what) + ", " + drawnValue + ", is not the commitment's, " + committedValue;
    };
    // A record without a seed form compares unequal and is reported as "none". The form is settled
    // first because the count below is taken according to it.
    const std::optional<SeedForm> form = record.outcome.seed.form;
    if (form != commitment.seed.form)
        return differs("seed form", std::string(seedFormName(commitment.seed.form)),
            form ? std::string(seedFormName(*form)) : std::string("none"));
    const std::string& seedText = record.outcome.seed.text;
    if (const std::size_t count = seedPinCount(seedText, commitment.seed.form); count != commitment.seed.count) {
        const std::string fixed = ", the commitment fixes " + std::to_string(commitment.seed.count);
        if (commitment.seed.form == SeedForm::Numbers)
            return "the draw's seed gives " + std::to_string(count) + (count == 1 ? " number" : " numbers") + fixed;
        return "the draw's seed is " + std::to_string(count)
            + (count == 1 ? " hexadecimal digit" : " hexadecimal digits") + fixed;
    }
    if (drawn.startMarker != committed.startMarker)
        return differs("parse-from", quotedValue(committed.startMarker), quotedValue(drawn.startMarker));
    if (drawn.endMarker != committed.endMarker)
        return differs("parse-to", quotedValue(committed.endMarker), quotedValue(drawn.endMarker));
    if (drawn.allowDuplicates != committed.allowDuplicates)
        return differs(
            "allow-duplicates", committed.allowDuplicates ? "yes" : "no", drawn.allowDuplicates ? "yes" : "no");
    if (drawn.winners != committed.winners)
        return differs("winners-wanted", std::to_string(committed.winners), std::to_string(drawn.winners));
    if (drawn.excluded != committed.excluded)
        return "the draw's excluded names are not the commitment's";
    // File names and sizes are not compared; the count and digest stand for the competitors. The
    // digest catches a changed list of equal length.
    if (record.outcome.competitors != commitment.competitors)
        return differs(
            "competitors", std::to_string(commitment.competitors), std::to_string(record.outcome.competitors));
    if (record.outcome.competitorsSha256 != commitment.competitorsSha256)
        return differs("competitors-sha256", commitment.competitorsSha256, record.outcome.competitorsSha256);
    return {};
}

// Plain joining, so the folder must bring its own separator: "draws/" and "list.txt" give
// "draws/list.txt". An empty folder leaves the name unchanged.
std::string findBesideRecord(const std::string& name, const std::string& recordFolder)
{
    return recordFolder + name;
}

} // namespace tombolix
