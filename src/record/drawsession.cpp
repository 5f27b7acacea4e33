/*
 * Builds commitments and draw records in memory and turns them into text for a given destination.
 * Both start with files named by the paths they were read from: commitmentOf and drawRecordOf add
 * program, time and competitors digest, while the functions taking a path rename the files of
 * their own copy through recordNamesFor. That renaming compares resolved folders, and the paths it
 * reports in `outside` are what outsideNote puts into words. No state is kept between calls, but
 * the time comes from the clock or the environment.
 */
#include "record/drawsession.h"

#include "competitors/players.h"
#include "extraction/drawing.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>

namespace tombolix {

namespace {

// The folder of `path` with every link and "." or ".." step resolved, without
// the final "/"; empty when it cannot be resolved.
std::string resolvedFolder(const std::string& path)
{
    const std::string folder = folderOf(path);
    // Only the folder is resolved, not the file, so a linked file keeps the name it was given.
    // With a null buffer realpath allocates the result, which must be freed here.
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

// The folder a record written at `path` will be in: that of the file a link
// or a name like /dev/stdout leads to, when there is one.
std::string recordFolder(const std::string& path)
{
    // A record not written yet has no real path; then only its folder is resolved, below. For an
    // existing link to /draws/r.txt the answer is /draws, not the folder holding the link.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return resolvedFolder(out);
    }
    return resolvedFolder(path);
}

// True for an empty text too, as the search then finds nothing; a line break does not count as
// blank.
bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

std::string programName()
{
    return std::string("Tombolix ") + TOMBOLIX_VERSION;
}

std::int64_t recordSeconds()
{
    // Taken only when the whole value is a number of zero or more: 1700000000 is used, while 12x,
    // -5 or an empty value fall back to the clock.
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed && *fixed) {
        char* end = nullptr;
        const long long value = std::strtoll(fixed, &end, 10);
        if (*end == '\0' && value >= 0)
            return value;
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::vector<std::string> recordNamesFor(
    const std::string& recordPath, const std::vector<std::string>& paths, std::vector<std::string>* outside)
{
    const std::string home = recordFolder(recordPath);
    std::vector<std::string> names;
    // Each name given, and the file it stands for.
    std::map<std::string, std::string> given;
    for (const std::string& path : paths) {
        const std::string folder = resolvedFolder(path);
        const std::string last = fileNameOf(path);
        std::string name = last;
        bool inside = !home.empty() && folder == home;
        if (!home.empty() && !folder.empty()) {
            // The closing slash keeps /draws2 from passing as below /draws. With home /draws, a
            // file a.txt in /draws/in becomes in/a.txt.
            const std::string within = home == "/" ? home : home + "/";
            if (folder.compare(0, within.size(), within) == 0) {
                name = folder.substr(within.size()) + "/" + last;
                inside = true;
            }
        }
        // Each path is reported once, even if `paths` repeats it or `outside` held it from an
        // earlier call.
        if (!inside && outside && std::find(outside->begin(), outside->end(), path) == outside->end())
            outside->push_back(path);
        if (!isRecordName(name))
            throw Failure(
                "\"" + escapedText(path) + "\" cannot be named in a record: give the file by a name of its own");
        const std::string file = (folder.empty() ? path : folder + "/" + last);
        // The same file given twice is let through under one name; only another file behind a name
        // already taken raises here. Files are compared by resolved folder and last part, or by
        // the path as given where the folder cannot be resolved.
        if (const auto [at, added] = given.emplace(name, file); !added && at->second != file)
            throw Failure("two files would both be named \"" + escapedText(name) + "\" in the record: \""
                + escapedText(at->second) + "\" and \"" + escapedText(file)
                + "\"; put them beside the record, under names of their own");
        names.push_back(std::move(name));
    }
    return names;
}

std::string commitmentProblem(
    const std::string& seedSource, const SeedPin& seed, std::size_t competitors, const DrawRequest& request)
{
    if (isBlank(seedSource))
        return "The seed source is empty: say where the seed will come from, and when";
    if (seed.form == SeedForm::Text)
        return "The seed form \"text\" leaves the seed's spelling to the host: use \"numbers\" or \"hex\"";
    if (seed.count < 1 || seed.count > kMaxSeedPin)
        return std::string(seed.form == SeedForm::Hex ? "The seed length" : "The count of the seed's numbers")
            + " must be from 1 to " + std::to_string(kMaxSeedPin);
    return std::string(extractionCountProblem(competitors, request.winners, request.allowDuplicates));
}

Commitment commitmentOf(const std::string& seedSource, const SeedPin& seed, const DrawRequest& request,
    std::vector<FileFacts> facts, const TPlayers& players)
{
    if (const std::string problem = commitmentProblem(seedSource, seed, players.size(), request); !problem.empty())
        throw Failure(problem);
    return commitmentOf(programName(), recordTimeOf(recordSeconds()), seedSource, seed, request, std::move(facts),
        players.size(), competitorsDigest(players));
}

std::string commitmentTextAt(const std::string& path, Commitment commitment, std::vector<std::string>* outside)
{
    std::vector<std::string> paths;
    for (const FileFacts& file : commitment.files)
        paths.push_back(file.name);
    const std::vector<std::string> names = recordNamesFor(path, paths, outside);
    // Names come back one for each path and in the same order, so the index pairs them with the
    // files.
    for (std::size_t i = 0; i < names.size(); ++i)
        commitment.files[i].name = names[i];
    commitment.request.files = names;
    return writeCommitment(commitment);
}

std::string committedSeedProblem(const std::string& seed, const Commitment& commitment)
{
    if (std::string problem = seedProblem(seed); !problem.empty())
        return problem;
    return seedPinProblem(seed, commitment.seed);
}

DrawRecord drawRecordOf(const DrawRequest& request, DrawOutcome outcome, const TPlayers& players, DrawnFrom from)
{
    DrawRecord record;
    record.program = programName();
    record.time = recordTimeOf(recordSeconds());
    record.request = request;
    // Read before `outcome` is moved from below.
    record.request.seed = outcome.seed;
    if (from.commitment) {
        const Commitment& commitment = from.commitment->commitment;
        record.commitment = from.commitmentPath;
        record.commitmentSha256 = from.commitment->fingerprint;
        // With a commitment, its own markers and exclusions replace those of the request; the
        // counts and the repetition flag stay the request's.
        record.request.startMarker = commitment.request.startMarker;
        record.request.endMarker = commitment.request.endMarker;
        record.request.excluded = commitment.request.excluded;
        record.earlierSeeds = std::move(from.earlierSeeds);
    }
    record.outcome = std::move(outcome);
    // Set after the move, which would otherwise overwrite them.
    record.outcome.competitors = players.size();
    record.outcome.competitorsSha256 = competitorsDigest(players);
    record.outcome.files = std::move(from.files);
    record.request.files.clear();
    for (const FileFacts& file : record.outcome.files)
        record.request.files.push_back(file.name);
    return record;
}

DrawRecord drawRecordAt(const std::string& path, DrawRecord record, std::vector<std::string>* outside)
{
    std::vector<std::string> paths;
    for (const FileFacts& file : record.outcome.files)
        paths.push_back(file.name);
    // The commitment goes last so that its name can be taken off the end again; a clash between it
    // and a file raises like one between two files.
    if (!record.commitmentSha256.empty())
        paths.push_back(record.commitment);
    std::vector<std::string> names = recordNamesFor(path, paths, outside);
    if (!record.commitmentSha256.empty()) {
        record.commitment = names.back();
        // Must happen before the loop, which would else index past the files: with 2 files, 3
        // names came back.
        names.pop_back();
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        record.outcome.files[i].name = names[i];
    record.request.files = std::move(names);
    return record;
}

std::string drawRecordTextAt(const std::string& path, DrawRecord record, std::vector<std::string>* outside)
{
    return writeDrawRecord(drawRecordAt(path, std::move(record), outside));
}

} // namespace tombolix

namespace tombolix {

std::string outsideNote(const std::string& recordPath, const std::vector<std::string>& outside)
{
    std::string note;
    // One line for each path, in the order given, each ending in a line break.
    for (const std::string& path : outside)
        note += "\"" + escapedText(path) + "\" is not in the folder of \"" + escapedText(recordPath)
            + "\": the record names it \"" + escapedText(fileNameOf(path)) + "\", so publish it beside the record\n";
    return note;
}

} // namespace tombolix
