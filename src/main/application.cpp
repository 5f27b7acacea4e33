#include "main/application.h"

#include "about/unitabout.h"
#include "app/unitmain.h"
#include "buildinfo.h"

#include <QApplication>
#include <QScreen>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tombolix {

void tuneAllocator()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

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
    // Its pictures and fonts would cost start-up a good share of its time,
    // and most runs never open it.
    windows.main->setAboutWindowMaker(
        [&platform, &services](TFormMain* owner) { return new TFormAbout(platform, services, owner); });

    if (const QScreen* screen = windows.main->screen())
        windows.main->move(screen->availableGeometry().center() - windows.main->rect().center());
    windows.main->show();
    return windows;
}

} // namespace tombolix
