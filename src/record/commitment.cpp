/*
 * Turns a commitment into lines of text and back, and tells whether a draw kept to one. Writing
 * and reading share one writer: parseCommitment collects the values, then has writeCommitment
 * write them again against the lines read, so the writer alone settles order and spelling.
 * commitmentOf builds the value to be written before the draw, and commitmentDifference later
 * compares it with the draw's record. The two path functions at the end serve to locate files that
 * a record names.
 */
#include "record/commitment.h"

#include "record/drawrecord.h"

#include <array>
#include <sys/stat.h>

namespace tombolix {

namespace {

constexpr std::string_view kTitle = "Tombolix commitment record";

// These lines are written into the commitment and so count in its fingerprint. parseCommitment
// writes them again for its comparison, so a changed word here no longer matches commitments
// already published.
constexpr std::array<std::string_view, 7> kExplanation = {
    "# The competitors and options of a draw, fixed before its seed can be known.",
    "# Publish this file and its fingerprint, the SHA-256 of the file as written",
    "# here (LF line ends), before the seed exists. The draw record names it by",
    "# that fingerprint. Values are written as in a draw record. seed-form",
    "# \"numbers\": the seed's runs of decimal digits, written without leading",
    "# zeros, sorted, each followed by \".\" and the list ended by \"/\" (RFC 3797),",
    "# are the text that is hashed; \"text\": the seed as given is.",
};

bool exists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

std::string quoted(std::string_view bytes)
{
    return "\"" + escapeRecordValue(bytes) + "\"";
}

} // namespace

void writeCommitment(const Commitment& commitment, const LineSink& sink)
{
    const DrawRequest& request = commitment.request;
    sink(kTitle);
    for (const std::string_view line : kExplanation)
        sink(line);
    writeKeyLine(sink, "program", escapeRecordValue(commitment.program));
    writeKeyLine(sink, "time", escapeRecordValue(commitment.time));
    writeKeyLine(sink, "seed-source", escapeRecordValue(commitment.seedSource));
    writeKeyLine(sink, "seed-form", seedFormName(commitment.seedForm));
    writeListLines(sink, request, commitment.files, commitment.competitors, commitment.competitorsSha256);
}

std::string writeCommitment(const Commitment& commitment)
{
    return linesText([&](const LineSink& sink) { writeCommitment(commitment, sink); });
}

ReadCommitment parseCommitment(std::string_view text)
{
    const RecordLines read = forgivenLines(text, kTitle, "commitment");
    ReadCommitment result;
    Commitment& commitment = result.commitment;
    DrawRequest& request = commitment.request;
    // The loop takes keys in whatever order they come and lets a repeated plain key overwrite the
    // earlier value; the comparison after it catches both.
    std::size_t i = read.afterHeader();
    for (; i < read.lines.size(); ++i) {
        KeyLine field;
        if (!splitKeyLine(read.lines[i], field))
            throw read.notAsWritten(i);
        const std::string_view key = field.key;
        const std::string_view raw = field.raw;
        bool ok = true;
        try {
            if (key == "program")
                commitment.program = unescapeRecordValue(raw);
            else if (key == "time")
                ok = isRecordTime(raw), commitment.time = raw;
            else if (key == "seed-source")
                commitment.seedSource = unescapeRecordValue(raw);
            else if (key == "seed-form") {
                // An unknown name gives no form; the fallback merely fills the field, as ok is
                // false and the line is rejected below.
                const auto form = seedFormNamed(raw);
                ok = form.has_value();
                commitment.seedForm = form.value_or(SeedForm::Numbers);
            } else
                ok = readListLine(
                    field, {request, commitment.files, commitment.competitors, commitment.competitorsSha256});
        } catch (const ERecordError&) {
            ok = false;
        }
        if (!ok)
            throw read.notAsWritten(i);
    }
    LineCheck check(read);
    // std::ref hands over check itself and not a copy, so that finish() sees what the writer's
    // calls left in it.
    writeCommitment(commitment, std::ref(check));
    check.finish();
    // Checked on its own, since the comparison only proves that text and values agree, not that
    // they are enough for a draw.
    if (commitment.files.empty())
        throw ERecordError("the commitment names no competitor file");
    result.fingerprint = fingerprintOf(read);
    return result;
}

Commitment commitmentOf(const std::string& program, const std::string& time, const std::string& seedSource,
    SeedForm form, const DrawRequest& request, std::vector<FileFacts> facts, std::size_t competitors,
    std::string competitorsSha256)
{
    Commitment commitment;
    commitment.program = program;
    commitment.time = time;
    commitment.seedSource = seedSource;
    commitment.seedForm = form;
    commitment.request = request;
    // The request passed in may already hold a seed; it is dropped, since a commitment is made
    // before the seed and has no line for its value.
    commitment.request.seed.reset();
    commitment.files = std::move(facts);
    commitment.competitors = competitors;
    commitment.competitorsSha256 = std::move(competitorsSha256);
    return commitment;
}

// Checks run in a fixed order and the first mismatch ends them, so a record that differs in
// several facts is reported for one. File names and sizes are not compared; the competitors'
// digest stands for the names drawn from and their order.
std::string commitmentDifference(const Commitment& commitment, const DrawRecord& record)
{
    const DrawRequest& committed = commitment.request;
    const DrawRequest& drawn = record.request;
    const auto differs = [](std::string_view what, const std::string& committedValue, const std::string& drawnValue) {
        return "the draw's " + std::string(what) + ", " + drawnValue + ", is not the commitment's, " + committedValue;
    };
    const std::optional<SeedForm> form = record.outcome.seed.form;
    // A record without a seed form holds an empty optional, which is unequal to every form, so it
    // is reported here as "none".
    if (form != commitment.seedForm)
        return differs("seed form", std::string(seedFormName(commitment.seedForm)),
            form ? std::string(seedFormName(*form)) : std::string("none"));
    if (drawn.startMarker != committed.startMarker)
        return differs("parse-from", quoted(committed.startMarker), quoted(drawn.startMarker));
    if (drawn.endMarker != committed.endMarker)
        return differs("parse-to", quoted(committed.endMarker), quoted(drawn.endMarker));
    if (drawn.allowDuplicates != committed.allowDuplicates)
        return differs(
            "allow-duplicates", committed.allowDuplicates ? "yes" : "no", drawn.allowDuplicates ? "yes" : "no");
    if (drawn.winners != committed.winners)
        return differs("winners-wanted", std::to_string(committed.winners), std::to_string(drawn.winners));
    if (drawn.excluded != committed.excluded)
        return "the draw's excluded names are not the commitment's";
    if (record.outcome.competitors != commitment.competitors)
        return differs(
            "competitors", std::to_string(commitment.competitors), std::to_string(record.outcome.competitors));
    if (record.outcome.competitorsSha256 != commitment.competitorsSha256)
        return differs("competitors-sha256", commitment.competitorsSha256, record.outcome.competitorsSha256);
    return {};
}

// With name "lists/a.txt" and folder "/r" the tries are "/r/lists/a.txt", "lists/a.txt" and
// "/r/a.txt". When none exists the first is returned, so the result is not proof that a file is
// there.
std::string findBesideRecord(const std::string& name, const std::string& recordFolder)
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

// Keeps the slash: "a/b.txt" gives "a/" and "/b.txt" gives "/". A bare name gives "./" and not an
// empty string, which findBesideRecord would take as no folder at all.
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace tombolix
