/*
 * Sets up the Qt application and its windows, then runs the event loop.
 */
#include "app/application.h"
#include "app/services.h"
#include "runtime/platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Held in a local until exec() returns.
    const auto windows = tombolix::startApplication(tombolix::systemPlatform(), tombolix::defaultUiServices());
    return application.exec();
}
