#include "main/application.h"

#include "about/unitabout.h"
#include "app/unitmain.h"
#include "buildinfo.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QStyle>

#include <cstddef>

namespace tombolix {

namespace {

// Qt's own spelling of a number in a pixmap cache key: each byte in memory
// order, low digit first.
template <typename Number>
QString cacheKeyDigits(Number number)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&number);
    for (std::size_t i = 0; i < sizeof number; ++i) {
        text += QLatin1Char(digits[bytes[i] & 0xf]);
        text += QLatin1Char(digits[bytes[i] >> 4]);
    }
    return text;
}

// Fusion draws a group box's frame from a picture of Qt's own, read by file
// name: Qt then loads every image plug-in to ask whether it reads the file
// before its own PNG reader does, a few milliseconds of the first paint.
// Reading the picture as PNG and leaving it in the pixmap cache, under the
// key QPixmap::load looks up first (the file's path, time and size), spares
// them. Where the style or the key is another, the style reads the picture
// itself, as it always did.
void readGroupBoxFrameAhead()
{
    if (QApplication::style()->name() != QLatin1String("fusion"))
        return;
    const QFileInfo file(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    if (!file.exists())
        return;
    const QString key = QStringLiteral("qt_pixmap") + file.absoluteFilePath()
        + cacheKeyDigits(static_cast<uint>(file.lastModified().toSecsSinceEpoch()))
        + cacheKeyDigits(static_cast<quint64>(file.size())) + cacheKeyDigits(uint{0});
    QImageReader reader(file.filePath(), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (!picture.isNull())
        QPixmapCache::insert(key, QPixmap::fromImage(picture));
}

} // namespace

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

    readGroupBoxFrameAhead();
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
