/*
 * Keeps the user's input away from one window while its work runs, and runs such work on a thread.
 * Nested begin and end calls share a depth count; the outermost pair installs and removes an
 * application-wide event filter and the wait pointer. The filter stops input events, while route
 * and keep deal with clicks that reach a button without any, using a count of presses made during
 * the work. runOnWorker is independent of that state: its caller brackets the work with begin and
 * end if the window is to be busy.
 */
#include "app/busywindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace tombolix {

namespace {

// Close is not listed because eventFilter settles it before asking here.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
    }
}

} // namespace

BusyWindow::BusyWindow(QWidget* window)
    : QObject(window)
    , window_(window)
{
}

BusyWindow::~BusyWindow()
{
    // Override pointers form a stack held by the application, so one left behind would outlast
    // this object. The event filter needs no such care: Qt drops it with the object.
    if (busy())
        QGuiApplication::restoreOverrideCursor();
}

void BusyWindow::begin()
{
    if (depth_++ > 0)
        return;
    // Input reaches the window system's window first, then the control:
    // the application sees both.
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void BusyWindow::end()
{
    // An end() without a begin() is ignored, so the depth never falls below 0; an inner end() only
    // lowers it.
    if (depth_ == 0 || --depth_ > 0)
        return;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

void BusyWindow::route(QAbstractButton* button, std::function<void()> handler)
{
    countPresses(button);
    connect(button, &QAbstractButton::clicked, this, [this, button, handler = std::move(handler)] {
        if (!dropsClick(button))
            handler();
    });
}

void BusyWindow::keep(QAbstractButton* checkBox)
{
    countPresses(checkBox);
    connect(checkBox, &QAbstractButton::clicked, this, [this, checkBox](bool checked) {
        if (dropsClick(checkBox)) {
            const QSignalBlocker quiet(checkBox);
            // The box has already toggled when clicked arrives, so the opposite of `checked` is
            // its former state. Signals are blocked so that putting it back does not look like
            // another change.
            checkBox->setChecked(!checked);
        }
    });
}

void BusyWindow::countPresses(QAbstractButton* button)
{
    // While busy a press comes only from code or a screen reader (the
    // user's input is dropped), and each is followed by its click.
    connect(button, &QAbstractButton::pressed, this, [this, button] {
        if (busy())
            ++pressedWhileBusy_[button];
    });
}

bool BusyWindow::dropsClick(QAbstractButton* button)
{
    // A counted press drops its click even if the work has ended in between. Two presses while
    // busy drop two clicks; then the entry goes and later clicks count again.
    if (const auto pressed = pressedWhileBusy_.find(button); pressed != pressedWhileBusy_.end()) {
        if (--*pressed == 0)
            pressedWhileBusy_.erase(pressed);
        return true;
    }
    return busy();
}

bool BusyWindow::isOurs(QObject* object) const
{
    if (object == window_)
        return true;
    if (object->isWidgetType())
        return static_cast<QWidget*>(object)->window() == window_;
    // The native window exists only once Qt has created it; until then the handle is null and
    // matches no object.
    return object->isWindowType() && object == window_->windowHandle();
}

bool BusyWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) {
        // Without an onCloseRequest handler, a close request to this window is refused for as long
        // as it is busy.
        if (!isOurs(watched) || (onCloseRequest && onCloseRequest()))
            return false;
        event->ignore(); // the window stays open
        return true;
    }
    if (!isUserInput(type) || !isOurs(watched))
        return false;
    switch (type) {
    case QEvent::KeyPress:
        // Escape is reported to the owner and then dropped like the other keys, so no control acts
        // on it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && onEscape)
            onEscape();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // The program the files come from learns that they were refused.
        static_cast<QDropEvent*>(event)->setDropAction(Qt::IgnoreAction);
        event->ignore();
        break;
    default: break;
    }
    return true;
}

QThread* runOnWorker(QObject* context, std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    // Shared by the worker and the finished handler. It is written before the thread ends and read
    // only afterwards, so it needs no lock. An exception leaving the thread itself would end the
    // program.
    auto failure = std::make_shared<std::exception_ptr>();
    QThread* thread = QThread::create([work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    // The owner waits for the thread before it goes: see TFormMain's
    // destructor.
    thread->setParent(context);
    // Naming `context` as receiver brings the handler to its thread and cancels it if `context` is
    // destroyed. The connection is made before the start so that very short work cannot finish
    // unnoticed.
    QObject::connect(thread, &QThread::finished, context, [thread, failure, done = std::move(done)] {
        thread->deleteLater();
        done(*failure);
    });
    thread->start();
    return thread;
}

} // namespace tombolix
