// Start-up's own work: the main window's pictures, drawn ahead as PNG, are
// the SVG pictures as Qt's SVG engine draws them, at 1x and 2x; and the
// window reaches its first paint without loading an image plug-in or the
// SVG library, which cost start-up several milliseconds.
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "main/application.h"
#include "ui/resources.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QtTest>

#include <cstring>
#include <utility>

#ifdef __linux__
#include <link.h>
#endif

using namespace testing_support;

namespace {

// The shared objects loaded into this process whose path holds `part`.
QStringList loadedLibraries(const char* part)
{
    QStringList found;
#ifdef __linux__
    struct Search {
        const char* part;
        QStringList* found;
    } search{part, &found};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->part) != nullptr)
                s->found->append(QString::fromLocal8Bit(info->dlpi_name));
            return 0;
        },
        &search);
#else
    Q_UNUSED(part)
#endif
    return found;
}

QImage asImage(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The share of pixels two images of one size hold alike.
double sameShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    qsizetype same = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y) ? 1 : 0;
    }
    return double(same) / double(a.width() * a.height());
}

bool drawsText(const QString& svgFile)
{
    QFile file(svgFile);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("<text");
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // First, before any other test has loaded a picture the slow way.
    void firstPaintLoadsNoIconEngine();
    void picturesAreTheirSvgSources();
    void windowShowsThePicturesAtEachScale();
};

void TestStartup::firstPaintLoadsNoIconEngine()
{
#ifndef __linux__
    QSKIP("reads the list of loaded libraries through the dynamic linker");
#endif
    QVERIFY(loadedLibraries("/iconengines/").isEmpty());
    ScratchFolder dir;
    WindowServices services(dir.path());
    const auto windows = tombolix::startApplication(services.platform, services.ui);
    QVERIFY(QTest::qWaitForWindowExposed(windows.main.get()));
    // Every control painted, the group boxes' frames among them.
    QVERIFY(!windows.main->grab().isNull());
    QVERIFY(!windows.main->windowIcon().isNull());
    // Our pictures are drawn PNG files read as PNG: no icon engine is needed
    // to show them. (The style reads its own pictures as Qt reads them, which
    // may ask every image plug-in, the SVG one among them.)
    QCOMPARE(loadedLibraries("/iconengines/"), QStringList());
}

void TestStartup::picturesAreTheirSvgSources()
{
    tombolix::initResources();
    static const QRegularExpression drawn(QStringLiteral("^(\\w+)-(\\d+)\\.png$"));
    int checked = 0;
    QDirIterator pictures(QStringLiteral(":/icons/png"));
    while (pictures.hasNext()) {
        pictures.next();
        const QRegularExpressionMatch match = drawn.match(pictures.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(pictures.fileName()));
        const QString svg = QStringLiteral(":/icons/%1.svg").arg(match.captured(1));
        const int size = match.captured(2).toInt();
        const QImage png(pictures.filePath(), "png");
        const QImage expected = asImage(QIcon(svg).pixmap(QSize(size, size), 1.0));
        QCOMPARE(png.size(), QSize(size, size));
        // Text is drawn with the machine's fonts, which may not be those of
        // the machine that drew the PNG: the rest must still be alike.
        if (drawsText(svg))
            QVERIFY2(sameShare(png.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected) > 0.8,
                qPrintable(pictures.fileName()));
        else
            QVERIFY2(png.convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected,
                qPrintable(
                    pictures.fileName() + QStringLiteral(" differs from ") + svg + QStringLiteral("; run make icons")));
        ++checked;
    }
    QCOMPARE(checked, 10 * 2 + 5);
}

void TestStartup::windowShowsThePicturesAtEachScale()
{
    ScratchFolder dir;
    Window window(dir.path());
    const std::pair<const char*, const char*> buttons[] = {
        {"BitBtnAddCompetitors", "add"},
        {"BitBtnSaveCompetitors", "save"},
        {"BitBtnClearAllCompetitors", "clear"},
        {"BitBtnMakeExtractions", "extract"},
        {"BitBtnSaveWinners", "save"},
        {"BitBtnClearAllWinners", "clear"},
        {"BitBtnClose", "close"},
        {"BitBtnInfo", "info"},
        {"BitBtnProfileLoad", "profileload"},
        {"BitBtnProfileSave", "profilesave"},
    };
    for (const auto& [name, picture] : buttons) {
        auto* button = control<QPushButton>(window.form.get(), name);
        const QIcon svg(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(picture)));
        QCOMPARE(button->iconSize(), QSize(22, 22));
        for (const qreal scale : {1.0, 2.0}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                const QImage shown = asImage(button->icon().pixmap(QSize(22, 22), scale, mode));
                QCOMPARE(shown.size(), QSize(22, 22) * scale);
                QVERIFY2(shown == asImage(svg.pixmap(QSize(22, 22), scale, mode)), name);
            }
        }
    }
    for (const auto& [name, picture] : {std::pair{"Image1", "competitors"}, std::pair{"Image2", "winners"}}) {
        const QIcon svg(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(picture)));
        QCOMPARE(asImage(control<QLabel>(window.form.get(), name)->pixmap()), asImage(svg.pixmap(22, 22)));
    }
    // The window's icon: every size a title bar or a task bar asks for.
    QCOMPARE(
        window.form->windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
