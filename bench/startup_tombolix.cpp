// Tombolix's own start-up, quitting as soon as the main window is shown.
#include "app/application.h"
#include "app/services.h"
#include "runtime/platform.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const auto windows = tombolix::startApplication(tombolix::systemPlatform(), tombolix::defaultUiServices());
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
