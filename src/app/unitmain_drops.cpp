// Files dropped on the main window: competitor files, or paths as text
// over the boxes that take text.
#include "app/unitmain.h"

#include "ui/qtbytes.h"
#include "ui_unitmain.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace tombolix {

namespace {

// The local files among dropped URLs, as the bytes of their paths. The
// percent-encoded form keeps bytes that are not UTF-8, which a QString path
// would have replaced.
std::vector<std::string> droppedFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.isEmpty())
            files.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return files;
}

// Files dropped on a text box go in as their paths, one a line, as the box
// takes dropped text.
class DroppedPathsAsText : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (forwarding_ || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> files = droppedFiles(drop->mimeData());
        if (files.empty())
            return false;
        QString paths;
        for (const std::string& file : files) {
            if (!paths.isEmpty())
                paths += u'\n';
            paths += qStringFromBytes(file);
        }
        QMimeData text;
        text.setText(paths);
        const QPoint at = drop->position().toPoint();
        std::unique_ptr<QDropEvent> asText;
        if (type == QEvent::DragEnter)
            asText = std::make_unique<QDragEnterEvent>(
                at, drop->possibleActions(), &text, drop->buttons(), drop->modifiers());
        else if (type == QEvent::DragMove)
            asText = std::make_unique<QDragMoveEvent>(
                at, drop->possibleActions(), &text, drop->buttons(), drop->modifiers());
        else
            asText = std::make_unique<QDropEvent>(
                drop->position(), drop->possibleActions(), &text, drop->buttons(), drop->modifiers());
        forwarding_ = true;
        QCoreApplication::sendEvent(watched, asText.get());
        forwarding_ = false;
        drop->setDropAction(asText->dropAction());
        drop->setAccepted(asText->isAccepted());
        return true;
    }

private:
    bool forwarding_ = false;
};

} // namespace

void TFormMain::setUpDrops()
{
    // Files dropped anywhere on the window are competitor files, also over
    // the controls that would otherwise take a drop as text; the exclusion
    // box and the marker fields take their paths as text.
    setAcceptDrops(true);
    auto* pathsAsText = new DroppedPathsAsText(this);
    const auto isTextBox = [this](QWidget* child) {
        return child == ui->EditParseFrom || child == ui->EditParseTo || child == ui->MemoExcludedCompetitors
            || ui->MemoExcludedCompetitors->isAncestorOf(child);
    };
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->acceptDrops())
            child->installEventFilter(isTextBox(child) ? static_cast<QObject*>(pathsAsText) : this);
    }

}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files = droppedFiles(event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    // Load once the drop has ended: an error box inside the drop would keep
    // the file manager waiting for its answer.
    QMetaObject::invokeMethod(
        this, [this, files = std::move(files)] { AddPlayersFiles(files); }, Qt::QueuedConnection);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (droppedFiles(drop->mimeData()).empty())
            break;
        if (event->type() == QEvent::Drop)
            dropEvent(drop);
        else
            drop->acceptProposedAction();
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tombolix
