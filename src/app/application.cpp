#include "app/application.h"

#include "about/unitabout.h"
#include "app/unitmain.h"
#include "buildinfo.h"

#include <QApplication>
#include <QScreen>

namespace tombolix {

ApplicationWindows::ApplicationWindows() = default;
ApplicationWindows::~ApplicationWindows() = default;
ApplicationWindows::ApplicationWindows(ApplicationWindows&&) noexcept = default;

ApplicationWindows startApplication(Platform& platform, UiServices& services)
{
    // No display name: Qt's X11 and Wayland back ends would append it to
    // every window title. The application name alone names the windows'
    // class for the desktop, which the desktop entry's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Tombolix"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setOrganizationName(QStringLiteral("Quarvel"));
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(build::applicationId));

    ApplicationWindows windows;
    windows.main = std::make_unique<TFormMain>(platform, services);
    QApplication::setWindowIcon(windows.main->windowIcon());
    windows.about = std::make_unique<TFormAbout>(platform, services, windows.main.get());
    windows.main->setAboutWindow(windows.about.get());

    if (const QScreen* screen = windows.main->screen())
        windows.main->move(screen->availableGeometry().center() - windows.main->rect().center());
    windows.main->show();
    return windows;
}

} // namespace tombolix
