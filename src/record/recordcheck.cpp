/*
 * Checks a draw record by making its draw again and comparing the result. verifyDraw parses the
 * record, holds it against its commitment when that is found, reloads the competitor files, draws
 * again and compares the lines; the first thing that does not hold ends the check. The status is 1
 * for a failure, 3 for a draw that reproduces without showing it was made only once, and 0 when a
 * commitment backs it too. The lambdas `fail` and `finish` fill one Verdict from shared locals, so
 * what has been set by the time of a return decides what is reported.
 */
#include "record/recordcheck.h"

#include "competitors/players.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"

#include <sys/stat.h>
#include <utility>

namespace tombolix {

namespace {

constexpr std::string_view kChecksOut = "checks out: the winners follow from the committed competitors and this seed.";
constexpr std::string_view kReproduces = "reproduces, but does not show the draw was made once: ";
constexpr std::string_view kFails = "does not check out: ";

// Files are counted from 1 in messages: index 0 is shown as file 1.
std::string fileLabel(std::size_t index, const std::string& name)
{
    return "file " + std::to_string(index + 1) + " " + quotedValue(name);
}

// Follows links, so a link to nothing counts as absent, as does any path stat fails on.
bool exists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// The two times of a draw from a commitment, in words when they cannot both
// be true; empty when they can.
std::string timesProblem(const std::string& committed, const std::string& drawn)
{
    if (!isValidUtcTime(committed))
        return "the commitment's time, " + escapeRecordValue(committed) + ", is not a valid UTC time (the draw's is "
            + escapeRecordValue(drawn) + ")";
    if (!isValidUtcTime(drawn))
        return "the draw's time, " + escapeRecordValue(drawn) + ", is not a valid UTC time (the commitment's is "
            + escapeRecordValue(committed) + ")";
    // Both of one fixed shape: as text, the later is the greater.
    if (committed > drawn)
        return "the commitment's time, " + committed + ", is later than the draw's, " + drawn;
    return {};
}

} // namespace

std::string competitorsDifference(const std::vector<FileFacts>& recorded, std::size_t recordedCount,
    const std::string& recordedSha256, const std::vector<FileFacts>& loaded, std::size_t loadedCount,
    const std::string& loadedSha256, std::vector<std::string>* notes)
{
    std::string otherBytes;
    for (std::size_t i = 0; i < recorded.size() && i < loaded.size(); ++i) {
        if (recorded[i].size == loaded[i].size && recorded[i].sha256 == loaded[i].sha256)
            continue;
        const std::string label = fileLabel(i, recorded[i].name);
        if (otherBytes.empty())
            otherBytes = label + " differs: " + std::to_string(recorded[i].size) + " bytes recorded with SHA-256 "
                + recorded[i].sha256 + ", " + std::to_string(loaded[i].size) + " bytes now with SHA-256 "
                + loaded[i].sha256;
        // Provisional until the competitors are compared: the notes are thrown away below if those
        // differ.
        if (notes)
            notes->push_back("note: " + label + " has other bytes than recorded, but gives the same competitors");
    }
    // The competitors decide, not the bytes: files changed in a way that leaves count and digest
    // alike are no difference, only notes.
    if (loadedCount == recordedCount && loadedSha256 == recordedSha256)
        return {};
    if (notes)
        notes->clear();
    // The most telling cause comes first: a changed file, then the counts, then the digest alone.
    // With no file changed and 120 competitors recorded against 119 now, the counts are named.
    if (!otherBytes.empty())
        return otherBytes;
    if (loadedCount != recordedCount)
        return "the competitors differ: " + std::to_string(recordedCount) + " recorded, " + std::to_string(loadedCount)
            + " now";
    return "the competitors differ: their SHA-256 is " + loadedSha256 + ", " + recordedSha256 + " recorded";
}

Verdict verifyDraw(const std::string& recordPath, const std::string& commitmentPath)
{
    Verdict verdict;
    std::vector<std::string> notes;
    std::vector<std::string> commitmentDetails;
    std::string commitmentLine;
    DrawRecord record;
    bool parsed = false;
    // Only fills in the verdict: each call needs a return of finish() after it, or the check would
    // go on and the verdict could be overwritten.
    const auto fail = [&](const std::string& why) {
        verdict.status = 1;
        verdict.first = std::string(kFails) + why;
    };
    // What was checked, once the draw reproduces: each file as loaded now,
    // and the winners.
    std::vector<std::string> checked;
    // Adds the details in a fixed order after those already pushed and returns a copy of the
    // verdict; running it twice would repeat them.
    const auto finish = [&] {
        if (parsed) {
            const DrawSeed& seed = record.outcome.seed;
            verdict.details.push_back("seed as given: " + escapeRecordValue(seed.text));
            if (seed.rule == SeedRule::Text)
                verdict.details.push_back("seed as hashed: " + escapeRecordValue(seed.hashed()));
            verdict.details.insert(verdict.details.end(), commitmentDetails.begin(), commitmentDetails.end());
            for (const std::string& earlier : record.earlierSeeds)
                verdict.details.push_back("earlier seed: " + escapeRecordValue(earlier));
            if (!commitmentLine.empty())
                verdict.details.push_back(commitmentLine);
            verdict.details.push_back("draw made: " + escapeRecordValue(record.time));
            verdict.details.push_back("competitors: " + std::to_string(record.outcome.competitors));
        }
        // `checked` is already filled when the winner lines are compared, so a failure there has
        // to hold it back.
        if (verdict.status != 1)
            verdict.details.insert(verdict.details.end(), checked.begin(), checked.end());
        verdict.details.insert(verdict.details.end(), notes.begin(), notes.end());
        return verdict;
    };

    std::string bytes;
    try {
        bytes = readRecordFile(recordPath);
    } catch (const Failure& failure) {
        fail("the draw record " + quotedValue(recordPath) + " cannot be read: " + failure.what());
        return finish();
    }
    try {
        record = parseDrawRecord(bytes);
    } catch (const ERecordError& error) {
        fail(error.what());
        return finish();
    }
    // Swapping with an empty text gives up the buffer, which clear() need not do, so a large
    // record's text is not held while the draw is made again.
    std::string().swap(bytes);
    parsed = true;
    // What the draw history kept of a record too large for it: the draw
    // could be made again, but there is nothing to compare it with.
    if (record.winnerLinesLeftOut) {
        fail("the record's winner lines were left out, as the record with them is larger than the draw history "
             "keeps: its winners cannot be checked");
        return finish();
    }
    const std::string folder = folderOf(recordPath);

    // The commitment first: a record that is not the commitment's draw
    // fails whether or not it reproduces.
    const bool named = !record.commitmentSha256.empty();
    std::string commitmentTime;
    std::string commitmentFile;
    if (!commitmentPath.empty())
        commitmentFile = commitmentPath;
    else if (named)
        commitmentFile = findBesideRecord(record.commitment, folder);
    // A path the caller gives counts as found without a look, so that failing to read it fails the
    // check; one that only the record names may be absent, and then the result can still be status
    // 3. Where the record names none, a path given is not opened.
    const bool commitmentFound = named && (!commitmentPath.empty() || exists(commitmentFile));
    const std::string commitmentName = commitmentPath.empty() ? record.commitment : commitmentPath;
    if (commitmentFound) {
        std::string text;
        try {
            text = readRecordFile(commitmentFile);
        } catch (const Failure& failure) {
            fail("the commitment " + quotedValue(commitmentName) + " cannot be read: " + failure.what());
            return finish();
        }
        ReadCommitment read;
        try {
            read = parseCommitment(text);
        } catch (const ERecordError& error) {
            fail(error.what());
            return finish();
        }
        const Commitment& commitment = read.commitment;
        commitmentDetails.push_back("seed source: " + escapeRecordValue(commitment.seedSource));
        commitmentDetails.push_back("seed form: " + std::string(seedFormName(commitment.seed.form)));
        commitmentDetails.push_back((commitment.seed.form == SeedForm::Hex ? "seed length: " : "seed numbers: ")
            + std::to_string(commitment.seed.count));
        commitmentLine = "commitment: " + read.fingerprint + " made " + escapeRecordValue(commitment.time);
        commitmentTime = commitment.time;
        // Comes before the time and the contents: those comparisons mean something only for the
        // commitment that was named.
        if (read.fingerprint != record.commitmentSha256) {
            fail("the commitment " + quotedValue(commitmentName)
                + " is not the one the draw record names: its fingerprint is " + read.fingerprint
                + ", the record names " + record.commitmentSha256);
            return finish();
        }
        if (const std::string problem = timesProblem(commitment.time, record.time); !problem.empty()) {
            fail(problem);
            return finish();
        }
        // Needs the record whole, so it has to run before the request is moved out of it.
        if (const std::string difference = commitmentDifference(commitment, record); !difference.empty()) {
            fail(difference);
            return finish();
        }
    }

    // The draw again, from the files as they are now.
    // Taken, not copied: the exclusions may be most of a large record.
    DrawRequest request = std::move(record.request);
    // From here on record.request must not be read; finish() and the messages use the record's
    // other fields. The paths are rebuilt in the order of record.outcome.files, so one index
    // serves both lists.
    request.files.clear();
    for (const FileFacts& file : record.outcome.files)
        request.files.push_back(findBesideRecord(file.name, folder));
    std::vector<FileFacts> loaded;
    TPlayers players;
    try {
        players = loadCompetitors(request, &loaded);
    } catch (const EFileFailure& failure) {
        std::size_t index = 0;
        // Finds the file's place from its path, to give the name the record uses; if no path
        // matches, it stops at the last file.
        while (index + 1 < request.files.size() && request.files[index] != failure.file())
            ++index;
        fail(fileLabel(index, record.outcome.files[index].name) + " cannot be read: " + failure.what());
        return finish();
    }
    if (const std::string difference = competitorsDifference(record.outcome.files, record.outcome.competitors,
            record.outcome.competitorsSha256, loaded, players.size(), competitorsDigest(players), &notes);
        !difference.empty()) {
        fail(difference);
        return finish();
    }
    for (std::size_t i = 0; i < loaded.size(); ++i)
        checked.push_back("file " + std::to_string(i + 1) + ": " + quotedValue(record.outcome.files[i].name) + ", "
            + std::to_string(loaded[i].size) + " bytes, SHA-256 " + loaded[i].sha256);
    const std::vector<std::string>& lines = record.outcome.lines;
    // The winner lines past the count wanted, as many as the record says,
    // are its backups.
    const auto winners = static_cast<std::size_t>(request.winners);
    const auto isBackup = [&](std::size_t i) {
        return i > winners && i <= winners + static_cast<std::size_t>(request.backups);
    };
    for (std::size_t i = 1; i < lines.size(); ++i)
        checked.push_back((isBackup(i) ? "backup: " : "winner: ") + winnerLineText(lines[i]));
    DrawOutcome again;
    try {
        // The first callback hands back the recorded heading and the second a fixed 0, so no fresh
        // value enters the draw through them.
        again = drawFrom(players, request, {[&] { return lines.front(); }, [] { return std::uint32_t{0}; }});
    } catch (const Failure& failure) {
        fail(std::string("the draw cannot be made again: ") + failure.what());
        return finish();
    }
    for (std::size_t i = 1; i < std::max(lines.size(), again.lines.size()); ++i) {
        const std::string which = (isBackup(i) ? "backup line " : "winner line ") + std::to_string(i);
        // Quoted as the record writes them, so that a blank at a name's
        // edge shows.
        const auto winner = [](const std::string& line) { return "\"" + winnerLineText(line) + "\""; };
        if (i >= lines.size())
            fail(which + " is missing from the record: the draw gives " + winner(again.lines[i]));
        else if (i >= again.lines.size())
            fail(which + " of the record, " + winner(lines[i]) + ", is not drawn");
        else if (lines[i] != again.lines[i])
            fail(
                which + " differs: the record says " + winner(lines[i]) + ", the draw gives " + winner(again.lines[i]));
        else
            continue;
        return finish();
    }

    // From here the draw reproduces, and the chain decides how much that shows. The seed's rule is
    // asked first, so a tick count or a chosen number stays at 3 even with a matching commitment.
    const SeedRule rule = record.outcome.seed.rule;
    verdict.status = 3;
    if (rule == SeedRule::TickCount)
        verdict.first = std::string(kReproduces)
            + "its seed is a tick count of the host's computer, so the host could have drawn again until a favourite "
              "won.";
    else if (rule == SeedRule::Number)
        verdict.first = std::string(kReproduces)
            + "its seed is a number the host chose, so the host could have tried numbers until a favourite won.";
    else if (!named)
        verdict.first = std::string(kReproduces)
            + "no commitment fixed the competitors and the seed's source before the seed was known.";
    else if (!commitmentFound)
        verdict.first = std::string(kReproduces) + "the commitment it names, " + quotedValue(record.commitment)
            + ", was not found.";
    else {
        // Reached only with a commitment found, of the right fingerprint and agreeing with the
        // record, and a seed of neither kind above.
        verdict.status = 0;
        verdict.first = kChecksOut;
        // What no check of the files can show, for the checker to see.
        verdict.details.push_back("see for yourself: that the fingerprint " + record.commitmentSha256
            + " was published, where the host cannot change it, before the seed source could be known");
        verdict.details.push_back("see for yourself: that the seed as hashed, "
            + quotedValue(record.outcome.seed.hashed()) + ", is what the seed source gave");
        verdict.details.push_back("the commitment's time, " + escapeRecordValue(commitmentTime)
            + ", is the host's own word: it proves nothing");
    }
    // Any lines pushed just above stand ahead of the seed and the other details, which finish()
    // adds only now.
    return finish();
}

} // namespace tombolix
