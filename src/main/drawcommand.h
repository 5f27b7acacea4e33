#pragma once

namespace tombolix {

struct CommandLine;
class Platform;

// `tombolix --draw`: loads, draws and prints the winners list on standard
// output, then writes --output and --record. With --commitment, the files
// and options are the commitment's, and files that no longer give its
// competitors are refused. A failure prints "tombolix: ", the file's name
// and the window's message on standard error and leaves both files as they
// were. Returns the exit code. Never touches a display or the settings.
int runDrawCommand(const CommandLine& commandLine, Platform& platform);

// `tombolix --commit`: loads as --draw does and writes the commitment to
// --record; prints the competitors' count and the commitment's fingerprint.
int runCommitCommand(const CommandLine& commandLine);
// --report: the report of the load, or with --find the answer for one name,
// on standard output. Exit 0, or 1 when a file cannot be read.
int runReportCommand(const CommandLine& commandLine);

// `tombolix --verify DRAW [--commitment COMMIT]`: prints the verdict and its
// details; returns 0 (checks out), 3 (reproduces, but does not show the draw
// was made once) or 1 (does not check out).
int runVerifyCommand(const CommandLine& commandLine);

// Whether the winners printed go to a terminal, where they are shown by the
// display rule.
bool standardOutputIsTerminal();

// The line printed, and the exit code, when the window is asked for but
// there is no display to show it on; 0 when there is one (or -platform
// names where it goes).
int checkDisplay(const CommandLine& commandLine);

} // namespace tombolix
