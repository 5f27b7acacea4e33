#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tombolix {

// What the command line asks for.
struct CommandLine {
    // Set when the program must end at once with this exit code: after
    // --help or --version (0), or a wrong option (2).
    std::optional<int> exitCode;
    // What to print before ending: to standard output, to standard error.
    std::string out;
    std::string err;
    // Competitor files to add at start-up, in order, as given: bytes.
    std::vector<std::string> files;
};

// Reads the program's arguments (argv, the program's own name first) before
// any window or display exists, so --help and --version work anywhere. The
// options of Qt's own (-platform, -style, -display and the like) are
// accepted and left to Qt.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Prints what readCommandLine asks to print.
void printCommandLineOutput(const CommandLine& commandLine);

} // namespace tombolix
