#include "main/drawcommand.h"

#include "buildinfo.h"
#include "competitors/competitorfile.h"
#include "extraction/drawing.h"
#include "main/commandline.h"
#include "record/drawjob.h"
#include "record/drawrecord.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"
#include "runtime/textfile.h"
#include "settings/settingsfile.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tombolix {

namespace {

constexpr int kFailed = 1;

void complain(const std::string& message)
{
    const std::string line = "tombolix: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Runs `body`; a failure is printed as the window would show it, and gives
// the failure's exit code.
int guarded(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        complain("Out of memory");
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
        throw EInOutError(ioErrorNumber(errno, path, IoAccess::Read));
    LoadedSettings loaded;
    loadSettingsFile(path, loaded);
    request.startMarker = loaded.parseFrom.value_or("");
    request.endMarker = loaded.parseTo.value_or("");
    // As the spin box holds it: 1 to 99999.
    const long long count = loaded.howManyWinners.value_or(0);
    winners = count < 1 ? 1 : count > 99999 ? 99999 : count;
    request.allowDuplicates = loaded.allowDuplicateWinners.value_or(false);
    if (loaded.excludedCompetitors)
        request.excluded = std::move(*loaded.excludedCompetitors);
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first { };
    struct stat second { };
    // Only a regular file is replaced: a terminal or a pipe on both sides
    // (/dev/stdin, /dev/stdout) loses nothing.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && S_ISREG(first.st_mode)
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// An output that would replace one of the draw's own input files: the
// user surely mistyped, and the input would be lost.
std::string replacedInput(const CommandLine& commandLine)
{
    std::vector<std::string> inputs = commandLine.files;
    inputs.insert(inputs.end(), commandLine.excludeFiles.begin(), commandLine.excludeFiles.end());
    if (commandLine.profile)
        inputs.push_back(*commandLine.profile);
    for (const auto& [option, path] :
        {std::pair{"--output", commandLine.output}, std::pair{"--record", commandLine.record}}) {
        if (!path)
            continue;
        for (const std::string& input : inputs)
            if (sameFile(*path, input))
                return std::string(option) + " would replace the input file " + input;
    }
    return {};
}

std::string programName()
{
    return std::string("Tombolix ") + build::version;
}

bool printAll(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

} // namespace

int runDrawCommand(const CommandLine& commandLine, Platform& platform)
{
    if (const std::string problem = replacedInput(commandLine); !problem.empty()) {
        complain(problem);
        return 2;
    }
    return guarded([&] {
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
        for (const std::string& file : commandLine.excludeFiles)
            forEachPlayerNameInFile(file, "", "", [&](std::string_view name) { request.excluded.emplace_back(name); });
        request.files = commandLine.files;
        if (commandLine.seed)
            request.seed = givenSeed(*commandLine.seed);

        // The time stamp's separator comes from the user's locale, as in
        // the window.
        std::setlocale(LC_TIME, "");
        const DrawMoment moment{[&] { return extractionHeading(platform.now(), platform.timeSeparator()); },
            [&] { return platform.tickCount(); }};
        const DrawOutcome outcome = runDraw(request, moment, commandLine.record.has_value());

        // Both files are written whole beside their targets first and put
        // in place only then, so a failure on the way leaves both as they
        // were.
        std::unique_ptr<TextFileWriter> output;
        if (commandLine.output) {
            output = std::make_unique<TextFileWriter>(*commandLine.output);
            for (const std::string& line : outcome.lines)
                output->writeLine(line);
        }
        std::unique_ptr<FileReplacement> record;
        if (commandLine.record) {
            record = std::make_unique<FileReplacement>(*commandLine.record, FileReplacement::Reporting::TextFile);
            record->write(writeDrawRecord(recordOfDraw(programName(), request, outcome)));
        }
        if (output)
            output->close();
        if (record)
            record->commit();

        std::string text;
        for (const std::string& line : outcome.lines) {
            text += line;
            text += '\n';
        }
        if (!printAll(text))
            throw EInOutError(ioErrorNumber(errno, "", IoAccess::Write));
        return 0;
    });
}

int runVerifyCommand(const CommandLine& commandLine)
{
    return guarded([&] {
        const std::string& path = commandLine.files.front();
        std::string bytes;
        if (!readWholeFile(path, bytes))
            throw EInOutError(ioErrorNumber(ENOENT, path, IoAccess::Read));
        const DrawRecord record = parseDrawRecord(bytes);
        const auto slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
        const std::string difference = verifyDrawRecord(record, folder);
        if (!difference.empty()) {
            complain(difference);
            return kFailed;
        }
        const std::size_t count = record.lines.size() - 1;
        if (!printAll("The draw checks out: " + std::to_string(count) + (count == 1 ? " winner" : " winners")
                + ", every line as recorded.\n"))
            throw EInOutError(ioErrorNumber(errno, "", IoAccess::Write));
        return 0;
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
             "--draw and --verify work without one");
    return kFailed;
}

} // namespace tombolix
