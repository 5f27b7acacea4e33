// Draws SVG pictures as PNG files, at the sizes given, the way Qt's SVG icon
// engine draws them:
//   tombolix_render_icons OUT_DIR SIZE[,SIZE...] FILE.svg...
// writes OUT_DIR/NAME-SIZE.png for every file and size. `make icons` runs it
// for the main window's pictures, which are read as PNG at start-up.
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR SIZE[,SIZE...] FILE.svg...\n", argv[0]);
        return 2;
    }
    // No display is needed to draw into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QStringList sizes = QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','));
    for (int i = 3; i < argc; ++i) {
        const QString svg = QString::fromLocal8Bit(argv[i]);
        const QIcon icon(svg);
        for (const QString& sizeText : sizes) {
            bool ok = false;
            const int size = sizeText.toInt(&ok);
            const QPixmap pixmap = ok && size > 0 ? icon.pixmap(QSize(size, size), 1.0) : QPixmap();
            const QString file = out + QLatin1Char('/') + QFileInfo(svg).completeBaseName() + QLatin1Char('-')
                + QString::number(size) + QStringLiteral(".png");
            if (pixmap.isNull() || !pixmap.toImage().save(file, "PNG")) {
                std::fprintf(stderr, "%s: cannot draw %s at %s\n", argv[0], argv[i], qPrintable(sizeText));
                return 1;
            }
        }
    }
    return 0;
}
