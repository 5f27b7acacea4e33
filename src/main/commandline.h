#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tombolix {

// What the command line asks for.
struct CommandLine {
    enum class Mode {
        Window, // the main window, with `files` added at start
        Draw, // --draw: a draw on standard output, no window
        Verify, // --verify: a draw record checked, no window
        Commit, // --commit: a commitment written, no window
        Report, // --report: who is in and why, no window
    };
    Mode mode = Mode::Window;

    // Set when the program must end at once with this exit code: after
    // --help or --version (0), or a wrong option (2).
    std::optional<int> exitCode;
    // What to print before ending: to standard output, to standard error.
    std::string out;
    std::string err;
    // Competitor files (window, --draw, --commit) or the record (--verify), in order,
    // as given: bytes.
    std::vector<std::string> files;
    // The arguments before "--", the only ones the application object may
    // see; "--" ends Qt's options as it ends ours.
    std::vector<std::string> toolkitArguments;
    // True when Qt's -platform option is among those.
    bool platformGiven = false;

    // The options of --draw, --commit and --report, bytes as given.
    std::optional<long long> winners;
    std::optional<std::string> startMarker;
    std::optional<std::string> endMarker;
    bool allowDuplicates = false;
    std::vector<std::string> excludeFiles;
    // --exclude-winners: draw records whose winners and backups are left out.
    std::vector<std::string> excludeWinners;
    // --draw's backups, drawn on after the winners.
    long long backups = 0;
    std::optional<std::string> profile;
    std::optional<std::string> seed;
    std::optional<std::string> output;
    std::optional<std::string> record;
    // --commit's seed source and form ("numbers" unless given), with the
    // count of numbers (--seed-numbers) or of digits (--seed-length).
    std::optional<std::string> seedSource;
    std::string seedForm = "numbers";
    std::size_t seedCount = 0;
    // --draw's or --verify's commitment.
    std::optional<std::string> commitment;
    // --report's name to find.
    std::optional<std::string> find;
};

// Reads the program's arguments (argv, the program's own name first) before
// any window or display exists, so --help and --version work anywhere. The
// options of Qt's own (-platform, -style, -display and the like) are
// accepted and left to Qt.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Prints what readCommandLine asks to print.
void printCommandLineOutput(const CommandLine& commandLine);

} // namespace tombolix
