#pragma once

namespace tombolix {

struct CommandLine;
class Platform;

// `tombolix --draw`: loads, draws and prints the winners list on standard
// output, then writes --output and --record. A failure prints "tombolix: "
// and the window's message on standard error and leaves both files as they
// were. Returns the exit code. Never touches a display or the settings.
int runDrawCommand(const CommandLine& commandLine, Platform& platform);

// `tombolix --verify RECORD`: 0 when the recorded draw comes out again line
// for line, 1 with the first difference otherwise.
int runVerifyCommand(const CommandLine& commandLine);

// The line printed, and the exit code, when the window is asked for but
// there is no display to show it on; 0 when there is one (or -platform
// names where it goes).
int checkDisplay(const CommandLine& commandLine);

} // namespace tombolix
