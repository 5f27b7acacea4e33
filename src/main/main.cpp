#include "app/unitmain.h"
#include "main/application.h"
#include "main/commandline.h"
#include "main/drawcommand.h"
#include "runtime/platform.h"
#include "runtime/savejournal.h"
#include "ui/services.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    tombolix::tuneAllocator();
    // Before the application object, which would need a display.
    const tombolix::CommandLine commandLine = tombolix::readCommandLine({argv, argv + argc});
    if (commandLine.exitCode) {
        tombolix::printCommandLineOutput(commandLine);
        return *commandLine.exitCode;
    }
    // Draws from the command line need no display and no application object.
    if (commandLine.mode == tombolix::CommandLine::Mode::Draw)
        return tombolix::runDrawCommand(commandLine, tombolix::systemPlatform());
    if (commandLine.mode == tombolix::CommandLine::Mode::Commit)
        return tombolix::runCommitCommand(commandLine);
    if (commandLine.mode == tombolix::CommandLine::Mode::Report)
        return tombolix::runReportCommand(commandLine);
    if (commandLine.mode == tombolix::CommandLine::Mode::Verify)
        return tombolix::runVerifyCommand(commandLine);
    if (const int code = tombolix::checkDisplay(commandLine))
        return code;

    // Only the arguments before "--" reach Qt: after it come file names,
    // whatever they look like.
    std::vector<char*> toolkitArguments(argv, argv + commandLine.toolkitArguments.size());
    toolkitArguments.push_back(nullptr);
    int toolkitCount = static_cast<int>(commandLine.toolkitArguments.size());

    // A file that a killed in-place save left half-written gets its old
    // bytes back before anything reads it.
    for (const std::string& message : tombolix::recoverInterruptedSaves())
        std::fprintf(stderr, "tombolix: %s\n", message.c_str());
    QApplication application(toolkitCount, toolkitArguments.data());
    const auto windows = tombolix::startApplication(tombolix::systemPlatform(), tombolix::defaultUiServices());
    windows.main->AddPlayersFiles(commandLine.files);
    return application.exec();
}
