/*
 * An event filter parented to the window takes plain Return and Enter events from the window's
 * push buttons and sends the button a matching Space event instead, so Qt's own button handling
 * does the pressing and the clicking.
 */
#include "ui/enterkey.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace tombolix {

namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Enter with Shift, Ctrl or Alt is somebody else's shortcut.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat(),
            static_cast<quint16>(key->count()));
        // The new event passes through this same filter, which lets it by because its key is
        // Space, so there is no endless loop.
        QCoreApplication::sendEvent(watched, &space);
        return true;
    }
};

} // namespace

void pressButtonsOnEnter(QWidget* window)
{
    auto* presses = new EnterPresses(window);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->installEventFilter(presses);
}

} // namespace tombolix
