#include "app/unitmain.h"
#include "main/application.h"
#include "main/commandline.h"
#include "main/processstart.h"
#include "runtime/platform.h"
#include "runtime/savejournal.h"
#include "ui/services.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Before the application object, which would need a display.
    const tombolix::CommandLine commandLine = tombolix::readCommandLine({argv, argv + argc});
    if (commandLine.exitCode) {
        tombolix::printCommandLineOutput(commandLine);
        return *commandLine.exitCode;
    }

    // A file that a killed in-place save left half-written gets its old
    // bytes back before anything reads it.
    tombolix::recoverInterruptedSaves();
    tombolix::ProcessStart processStart;
    QApplication application(argc, argv);
    processStart.fontsReady();
    const auto windows = tombolix::startApplication(tombolix::systemPlatform(), tombolix::defaultUiServices());
    windows.main->AddPlayersFiles(commandLine.files);
    return application.exec();
}
