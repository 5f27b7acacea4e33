#include "main/drawcommand.h"

#include "buildinfo.h"
#include "competitors/competitorfile.h"
#include "competitors/competitorsreport.h"
#include "competitors/lookalike.h"
#include "extraction/drawing.h"
#include "main/commandline.h"
#include "record/commitment.h"
#include "record/drawjob.h"
#include "record/drawrecord.h"
#include "record/drawsession.h"
#include "record/recordcheck.h"
#include "record/sha256.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"
#include "runtime/showntext.h"
#include "runtime/textfile.h"
#include "settings/settingsfile.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tombolix {

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Every message goes through the display rule: a name that holds control
// characters is shown as codes, never sent raw to a terminal.
void complain(const std::string& message)
{
    const std::string line = "tombolix: " + escapedText(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A refusal that is the user's to fix on the command line (exit 2).
class EUsage : public Failure {
public:
    using Failure::Failure;
};

// Runs `body`; a failure is printed as the window would show it, after the
// name of the file it is about, and gives the failure's exit code.
int guarded(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        complain("Out of memory");
    } catch (const EUsage& usage) {
        complain(usage.what());
        return kUsage;
    } catch (const EFileFailure& failure) {
        complain(failure.file() + ": " + failure.what());
    } catch (const std::exception& failure) {
        complain(failure.what());
    }
    return kFailed;
}

// The markers, count, repetition flag and exclusion lines of a profile, by
// the window's load rules; the command line's own options win.
void applyProfile(const std::string& path, DrawRequest& request, long long& winners)
{
    // The window loads a missing profile as all defaults without a word; a
    // draw from a mistyped name must not go ahead with other settings.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        throw EFileFailure(path, ioErrorMessage(ioErrorNumber(errno, path, IoAccess::Read)));
    LoadedSettings loaded;
    try {
        loadSettingsFile(path, loaded);
    } catch (const Failure& failure) {
        throw EFileFailure(path, failure.what());
    }
    request.startMarker = loaded.parseFrom.value_or("");
    request.endMarker = loaded.parseTo.value_or("");
    // As the spin box holds it: 1 to 99999.
    const long long count = loaded.howManyWinners.value_or(0);
    winners = count < 1 ? 1 : count > 99999 ? 99999 : count;
    request.allowDuplicates = loaded.allowDuplicateWinners.value_or(false);
    if (loaded.excludedCompetitors)
        request.excluded = std::move(*loaded.excludedCompetitors);
}

// The request the options give: the profile, then the options over it.
DrawRequest requestOf(const CommandLine& commandLine)
{
    DrawRequest request;
    long long winners = 1;
    if (commandLine.profile)
        applyProfile(*commandLine.profile, request, winners);
    if (commandLine.startMarker)
        request.startMarker = *commandLine.startMarker;
    if (commandLine.endMarker)
        request.endMarker = *commandLine.endMarker;
    if (commandLine.winners)
        winners = *commandLine.winners;
    request.winners = winners;
    request.allowDuplicates = request.allowDuplicates || commandLine.allowDuplicates;
    for (const std::string& file : commandLine.excludeFiles) {
        try {
            forEachPlayerNameInFile(file, "", "", [&](std::string_view name) { request.excluded.emplace_back(name); });
        } catch (const Failure& failure) {
            throw EFileFailure(file, failure.what());
        }
    }
    // Earlier winners and backups, as their records give them.
    for (const std::string& record : commandLine.excludeWinners)
        for (std::string& name : readDrawnNames(record))
            request.excluded.push_back(std::move(name));
    request.files = commandLine.files;
    return request;
}

// An output that is the other output, or would replace one of the inputs
// (those of the command line and, for a draw from a commitment, the files
// it names): the user surely mistyped, and a file would be lost.
std::string outputClash(const CommandLine& commandLine, const std::vector<std::string>& committedFiles = {})
{
    if (commandLine.output && commandLine.record && wouldReplace(*commandLine.output, *commandLine.record))
        return "--output and --record name the same file.";
    std::vector<std::string> inputs = commandLine.files;
    inputs.insert(inputs.end(), commandLine.excludeFiles.begin(), commandLine.excludeFiles.end());
    inputs.insert(inputs.end(), commandLine.excludeWinners.begin(), commandLine.excludeWinners.end());
    inputs.insert(inputs.end(), committedFiles.begin(), committedFiles.end());
    for (const auto& input : {commandLine.profile, commandLine.commitment})
        if (input)
            inputs.push_back(*input);
    for (const auto& [option, path] :
        {std::pair{"--output", commandLine.output}, std::pair{"--record", commandLine.record}}) {
        if (!path)
            continue;
        for (const std::string& input : inputs)
            if (wouldReplace(*path, input))
                return std::string(option) + " would replace the input file " + input;
    }
    return {};
}

LocalDateTime localTime(const std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&time, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

bool printAll(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

void printOrFail(const std::string& text)
{
    if (!printAll(text))
        throw EInOutError(ioErrorNumber(errno, "", IoAccess::Write));
}

// A record names a file outside its folder by its last part: the host is
// told to put it beside the record.
void tellOutside(const std::string& recordPath, const std::vector<std::string>& outside)
{
    // A record sent to a stream (/dev/stdout) has no folder to put files in.
    struct stat info { };
    if (::stat(recordPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return;
    const std::string note = outsideNote(recordPath, outside);
    for (std::size_t at = 0; at < note.size();) {
        const std::size_t end = note.find('\n', at);
        const std::string line = "tombolix: note: " + note.substr(at, end - at) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        at = end + 1;
    }
    std::fflush(stderr);
}

// Before a commitment fixes them: an empty name and names that look alike
// are the host's to see while they can still be excluded.
void warnOfNames(const LoadReport& report, const TPlayers& players)
{
    if (const auto& empty = report.emptyName())
        complain("warning: competitor " + std::to_string(*empty + 1) + " has an empty name ("
            + report.files()[report.fileOf(*empty)].name + " line " + std::to_string(report.emptyNameLine())
            + "); exclude an empty line to leave it out");
    for (const LookAlikeGroup& group : lookAlikeGroups(players)) {
        std::string members;
        for (const std::size_t member : group.members)
            members += (members.empty() ? "" : ", ") + std::to_string(member + 1);
        complain("warning: competitors " + members + " look alike: --report shows how they differ");
    }
}

// The files a run writes, each whole beside its target first; put in place
// only once every one is written, those written at the commit first, so
// that a failure on the way leaves every one as it was.
class Outputs {
public:
    void add(const std::string& path, std::string_view bytes)
    {
        try {
            files_.push_back({path, std::make_unique<FileReplacement>(path, FileReplacement::Reporting::TextFile)});
            files_.back().second->write(bytes);
        } catch (const Failure& failure) {
            throw EFileFailure(path, failure.what());
        }
    }
    void commit()
    {
        for (auto& [path, file] : files_)
            settled(path, [&] { file->settle(); });
        for (const bool atCommit : {true, false})
            for (auto& [path, file] : files_)
                if (file->writesAtCommit() == atCommit)
                    settled(path, [&] { file->commit(); });
    }

private:
    template <typename Step>
    static void settled(const std::string& path, Step&& step)
    {
        try {
            step();
        } catch (const Failure& failure) {
            throw EFileFailure(path, failure.what());
        }
    }
    std::vector<std::pair<std::string, std::unique_ptr<FileReplacement>>> files_;
};

} // namespace

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

int runDrawCommand(const CommandLine& commandLine, Platform& platform)
{
    if (const std::string problem = outputClash(commandLine); !problem.empty()) {
        complain(problem);
        return kUsage;
    }
    return guarded([&] {
        DrawRequest request;
        std::optional<ReadCommitment> committed;
        std::string commitmentPath;
        if (commandLine.commitment) {
            commitmentPath = *commandLine.commitment;
            try {
                committed = parseCommitment(readRecordFile(commitmentPath));
            } catch (const ERecordError& error) {
                throw EFileFailure(commitmentPath, error.what());
            }
            const Commitment& commitment = committed->commitment;
            request = commitment.request;
            if (!commandLine.files.empty())
                request.files = commandLine.files;
            else
                for (std::string& file : request.files)
                    file = findBesideRecord(file, folderOf(commitmentPath));
            // However spelt, no output replaces a file the commitment names.
            if (const std::string problem = outputClash(commandLine, request.files); !problem.empty())
                throw EUsage(problem);
            if (const std::string problem = committedSeedProblem(*commandLine.seed, commitment); !problem.empty())
                throw EUsage("--seed: " + problem + ".");
            request.seed = committedSeed(*commandLine.seed, commitment.seed.form);
        } else {
            request = requestOf(commandLine);
            if (commandLine.seed)
                request.seed = givenSeed(*commandLine.seed);
        }

        // Not fixed by a commitment: the seed alone fixes each backup.
        request.backups = commandLine.backups;

        std::vector<FileFacts> facts;
        const TPlayers players = loadCompetitors(request, commandLine.record || committed ? &facts : nullptr);
        if (committed) {
            const Commitment& commitment = committed->commitment;
            if (const std::string difference = competitorsDifference(commitment.files, commitment.competitors,
                    commitment.competitorsSha256, facts, players.size(), competitorsDigest(players));
                !difference.empty())
                throw Failure("the files no longer give the committed competitors: " + difference);
        }

        // The time stamp's separator comes from the user's locale, as in
        // the window.
        std::setlocale(LC_TIME, "");
        const std::int64_t seconds = recordSeconds();
        const bool fixedTime = std::getenv("SOURCE_DATE_EPOCH") != nullptr;
        const DrawMoment moment{[&] {
                                    return extractionHeading(
                                        fixedTime ? localTime(seconds) : platform.now(), platform.timeSeparator());
                                },
            [&] { return platform.tickCount(); }};
        DrawOutcome outcome = drawFrom(players, request, moment);

        Outputs outputs;
        std::vector<std::string> outside;
        if (commandLine.output) {
            std::string text;
            for (const std::string& line : outcome.lines)
                text.append(line).append("\r\n");
            outputs.add(*commandLine.output, text);
        }
        if (commandLine.record) {
            DrawnFrom from;
            from.files = std::move(facts);
            if (committed) {
                from.commitment = &*committed;
                from.commitmentPath = commitmentPath;
            }
            const DrawRecord record = drawRecordOf(request, outcome, players, std::move(from));
            outputs.add(*commandLine.record, drawRecordTextAt(*commandLine.record, record, &outside));
        }
        outputs.commit();
        if (commandLine.record)
            tellOutside(*commandLine.record, outside);

        // A terminal sees names by the display rule; a pipe or a file gets
        // the bytes, as ls does.
        const bool terminal = standardOutputIsTerminal();
        std::string text;
        for (const std::string& line : outcome.lines) {
            text += terminal ? escapedText(line) : line;
            text += '\n';
        }
        printOrFail(text);
        return 0;
    });
}

int runCommitCommand(const CommandLine& commandLine)
{
    if (const std::string problem = outputClash(commandLine); !problem.empty()) {
        complain(problem);
        return kUsage;
    }
    return guarded([&] {
        const DrawRequest request = requestOf(commandLine);
        std::vector<FileFacts> facts;
        LoadReport report;
        const TPlayers players = loadCompetitors(request, &facts, &report);
        warnOfNames(report, players);
        const SeedPin pin{seedFormNamed(commandLine.seedForm).value_or(SeedForm::Numbers), commandLine.seedCount};
        const Commitment commitment = commitmentOf(*commandLine.seedSource, pin, request, std::move(facts), players);
        std::vector<std::string> outside;
        const std::string text = commitmentTextAt(*commandLine.record, commitment, &outside);
        Outputs outputs;
        outputs.add(*commandLine.record, text);
        outputs.commit();
        tellOutside(*commandLine.record, outside);
        const LineCounts counts = report.total();
        printOrFail("lines: " + std::to_string(counts.lines) + "\nno name: " + std::to_string(counts.noName)
            + "\nrepeats: " + std::to_string(counts.repeats) + "\nexcluded: " + std::to_string(counts.excluded)
            + "\ncompetitors: " + std::to_string(commitment.competitors) + "\nseed source: "
            + escapedText(commitment.seedSource) + "\nfingerprint: " + hexDigest(Sha256::of(text)) + "\n");
        return 0;
    });
}

int runReportCommand(const CommandLine& commandLine)
{
    return guarded([&] {
        const DrawRequest request = requestOf(commandLine);
        LoadReport report;
        const TPlayers players = loadCompetitors(request, nullptr, &report);
        std::vector<std::string> lines;
        if (commandLine.find) {
            TPlayers excluded;
            for (const std::string& name : request.excluded)
                excluded.append(name);
            lines = findCompetitor(*commandLine.find, report, players,
                [&](std::size_t, std::string_view name) { return excluded.contains(name); });
        } else {
            lines = competitorsReport(report, players);
        }
        std::string text;
        for (const std::string& line : lines)
            text.append(line).append("\n");
        printOrFail(text);
        return 0;
    });
}

int runVerifyCommand(const CommandLine& commandLine)
{
    return guarded([&] {
        const Verdict verdict = verifyDraw(commandLine.files.front(), commandLine.commitment.value_or(""));
        std::string text = verdict.first + "\n";
        for (const std::string& line : verdict.details)
            text += line + "\n";
        printOrFail(text);
        return verdict.status;
    });
}

int checkDisplay(const CommandLine& commandLine)
{
    if (commandLine.platformGiven)
        return 0;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return 0;
    }
    complain("no display to show the window on (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
             "--draw, --commit and --verify work without one");
    return kFailed;
}

} // namespace tombolix
