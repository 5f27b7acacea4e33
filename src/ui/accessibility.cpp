#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>

namespace tombolix {

namespace {

// A notification named by the words said last.
class AnnouncerAccessible : public NamedWidgetAccessible {
public:
    explicit AnnouncerAccessible(Announcer* announcer)
        : NamedWidgetAccessible(announcer, QAccessible::Notification)
    {
    }

protected:
    QString name() const override { return static_cast<const Announcer*>(widget())->words(); }
};

bool isBlankLabel(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label != nullptr && label->pixmap().isNull() && label->text().trimmed().isEmpty();
}

// A plain frame as Qt's own interface shows it, less its blank labels.
class FrameWithoutBlanks : public QAccessibleWidget {
public:
    explicit FrameWithoutBlanks(QWidget* frame)
        : QAccessibleWidget(frame, QAccessible::Border)
    {
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = children();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // The child widgets Qt would list, in the same order, but the blanks.
    QList<QWidget*> children() const
    {
        QList<QWidget*> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* face = QAccessibleWidget::child(i);
            QObject* object = face ? face->object() : nullptr;
            if (object != nullptr && object->isWidgetType() && !isBlankLabel(static_cast<QWidget*>(object)))
                shown << static_cast<QWidget*>(object);
        }
        return shown;
    }
};

// Only the plain frame class itself: its interface is Qt's bare one, so
// nothing but the blanks changes. A frame being destroyed is a QWidget by
// then, so this is never asked about one.
QAccessibleInterface* frameAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String(QFrame::staticMetaObject.className()) || !object->isWidgetType()
        || object->metaObject() != &QFrame::staticMetaObject)
        return nullptr;
    return new FrameWithoutBlanks(static_cast<QWidget*>(object));
}

} // namespace

Announcer::Announcer(QWidget* window)
    : QWidget(window)
{
    static const bool spoken = (QAccessible::installFactory(accessibleOf<Announcer, AnnouncerAccessible>), true);
    Q_UNUSED(spoken);
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A pixel in the window's corner, where nothing else is: an object of
    // no size would count as not on screen.
    setGeometry(0, 0, 1, 1);
}

void Announcer::announce(const QString& words)
{
    words_ = words;
    emit announced(words);
    if (!QAccessible::isActive())
        return;
    // The new name first, so that the screen reader reads it when it
    // looks at what has just been shown.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void hideBlankLabelsFromScreenReaders()
{
    static const bool quiet = (QAccessible::installFactory(frameAccessible), true);
    Q_UNUSED(quiet);
}

} // namespace tombolix
