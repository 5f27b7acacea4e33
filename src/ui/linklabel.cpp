#include "ui/linklabel.h"

#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tombolix {

namespace {

// A link as screen readers know one: its name, and a press action that
// does what a click does.
class LinkLabelAccessible : public NamedWidgetAccessible {
public:
    explicit LinkLabelAccessible(TLinkLabel* label)
        : NamedWidgetAccessible(label, QAccessible::Link)
    {
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // After the screen reader's call has returned: the page may fail to
        // open, and the error box must not keep the screen reader waiting.
        QMetaObject::invokeMethod(link(), &TLinkLabel::activate, Qt::QueuedConnection);
    }

protected:
    // Its accessible name, given to a picture; else its text.
    QString name() const override
    {
        const QString given = widget()->accessibleName();
        return given.isEmpty() ? link()->text() : given;
    }

private:
    TLinkLabel* link() const { return static_cast<TLinkLabel*>(widget()); }
};

bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    // Tab reaches a link; a click opens it without moving the focus, as a
    // click on a web page's link does.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    static const bool readable = (QAccessible::installFactory(accessibleOf<TLinkLabel, LinkLabelAccessible>), true);
    Q_UNUSED(readable);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void TLinkLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // A click is a press and a release on the same link.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        activate();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (!isActivationKey(event->key()) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    // A key held down opens the page once, not once per repeat.
    if (!event->isAutoRepeat())
        activate();
}

void TLinkLabel::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    update();
}

void TLinkLabel::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    update();
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The style's focus frame: around the text of a text link, around the
    // whole of a picture.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    if (pixmap().isNull() && !text().isEmpty()) {
        const QRect textArea = style()->itemTextRect(fontMetrics(), contentsRect(), alignment(), isEnabled(), text());
        option.rect = textArea.adjusted(-1, 0, 1, 0).intersected(rect());
    }
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace tombolix
