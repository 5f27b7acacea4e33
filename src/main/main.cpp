#include "app/unitmain.h"
#include "main/application.h"
#include "main/commandline.h"
#include "main/processstart.h"
#include "runtime/platform.h"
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

    tombolix::ProcessStart processStart;
    QApplication application(argc, argv);
    processStart.fontsReady();
    const auto windows = tombolix::startApplication(tombolix::systemPlatform(), tombolix::defaultUiServices());
    windows.main->AddPlayersFiles(commandLine.files);
    return application.exec();
}
