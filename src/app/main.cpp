#include "about/unitabout.h"
#include "app/services.h"
#include "app/unitmain.h"
#include "runtime/platform.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tombolix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tombolix"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));
    QApplication::setOrganizationName(QStringLiteral("Quarvel"));
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tombolix"));

    tombolix::Platform& platform = tombolix::systemPlatform();
    tombolix::UiServices& services = tombolix::defaultUiServices();

    tombolix::TFormMain formMain(platform, services);
    QApplication::setWindowIcon(formMain.windowIcon());
    tombolix::TFormAbout formAbout(platform, services, &formMain);
    formMain.setAboutWindow(&formAbout);

    if (const QScreen* screen = formMain.screen())
        formMain.move(screen->availableGeometry().center() - formMain.rect().center());
    formMain.show();
    return application.exec();
}
