#include "ui/resources.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtGlobal>

// Q_INIT_RESOURCE may not stand inside a namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace tombolix {

void initResources()
{
    registerResources();
}

QIcon drawnIcon(const QString& name, std::initializer_list<int> sizes)
{
    initResources();
    QIcon icon;
    for (const int size : sizes) {
        // Named as PNG, so that no plug-in is asked what the file is.
        QImageReader reader(QStringLiteral(":/icons/png/%1-%2.png").arg(name).arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace tombolix
