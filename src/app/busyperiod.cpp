#include "app/busyperiod.h"

#include "runtime/platform.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>

namespace tombolix {

namespace {

BusyPeriod* innermost = nullptr;
// Periods being served: the input filter and the busy pointer are there
// while this is above 0.
int servedPeriods = 0;
QObject* inputFilter = nullptr;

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
    case QEvent::NonClientAreaMouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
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
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::StatusTip:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Close: return true;
    default: return false;
    }
}

// Drops the user's input on its way to any object of the application.
class InputDrop : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isUserInput(event->type()))
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // The program the files come from learns that they were refused.
            static_cast<QDropEvent*>(event)->setDropAction(Qt::IgnoreAction);
            event->ignore();
            break;
        case QEvent::Close:
            event->ignore(); // the window stays open
            break;
        default: break;
        }
        return true;
    }
};

void beginServing()
{
    if (servedPeriods++ > 0)
        return;
    inputFilter = new InputDrop;
    QCoreApplication::instance()->installEventFilter(inputFilter);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void endServing()
{
    if (--servedPeriods > 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    delete inputFilter; // which takes it off the application
    inputFilter = nullptr;
}

// Paints, answers the window system and hands out every event that came,
// the user's input to the filter; timers wait.
void serveWindows()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
}

} // namespace

BusyPeriod::BusyPeriod(Platform& platform, Start start)
    : platform_(platform)
    , outer_(innermost)
{
    innermost = this;
    if (start == Start::Now) {
        beginServing();
        served_ = true;
    } else {
        started_ = platform_.steadyMs();
    }
}

BusyPeriod::~BusyPeriod()
{
    if (served_) {
        // What the work did last is shown, and input that came since the
        // last serving is dropped rather than left for later. Window events
        // reach the application in two steps (read, then handed out).
        if (servedPeriods == 1) {
            try {
                serveWindows();
                serveWindows();
            } catch (...) {
                // An event handler's failure here must not end the program.
            }
        }
        endServing();
    }
    innermost = outer_;
}

void BusyPeriod::pause(unsigned ms)
{
    if (!served_) {
        beginServing();
        served_ = true;
    }
    platform_.pauseServing(ms, serveWindows);
}

void BusyPeriod::progress()
{
    const std::int64_t now = platform_.steadyMs();
    if (!served_) {
        if (now - started_ < kDelayMs)
            return;
        beginServing();
        served_ = true;
    } else if (now - lastServed_ < kServeEveryMs) {
        return;
    }
    serveWindows();
    lastServed_ = now;
}

void BusyPeriod::keepAlive()
{
    if (innermost != nullptr)
        innermost->progress();
}

bool BusyPeriod::active()
{
    return innermost != nullptr;
}

} // namespace tombolix
