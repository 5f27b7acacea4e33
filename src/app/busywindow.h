#pragma once

#include <QObject>
#include <QHash>

#include <exception>
#include <functional>

class QAbstractButton;
class QWidget;

namespace tombolix {

// A window while a draw, a load or a save of its own runs: the event loop
// goes on (it paints, and answers the window system's pings), the pointer
// over the program shows that it is busy, and the user's input to the
// window (mouse, keys, wheel, touch, drops, context menus, shortcuts) is
// dropped as it comes, so that none of it runs once the work has ended.
// Escape and a close request go to the owner, which decides.
class BusyWindow : public QObject {
public:
    explicit BusyWindow(QWidget* window);
    ~BusyWindow() override;

    // Busy from the first begin() to the matching last end().
    void begin();
    void end();
    bool busy() const noexcept { return depth_ > 0; }

    // Runs `handler` for the clicks of `button` that came while the window
    // was not busy: a press during the work is dropped with its click,
    // which comes a moment later for a screen reader's "press".
    void route(QAbstractButton* button, std::function<void()> handler);
    // Takes back the clicks on a check box that came while the window was
    // busy, as the route above drops a button's.
    void keep(QAbstractButton* checkBox);

    // Escape while busy.
    std::function<void()> onEscape;
    // A close request while busy: true lets the close go on, false drops it.
    std::function<bool()> onCloseRequest;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOurs(QObject* object) const;
    void countPresses(QAbstractButton* button);
    // True for a click that the window drops: pressed or clicked while busy.
    bool dropsClick(QAbstractButton* button);

    QWidget* window_;
    int depth_ = 0;
    QHash<QAbstractButton*, int> pressedWhileBusy_; // clicks to drop
};

// Runs `work` on a thread of its own; `done` then runs on the thread of
// `context` with what `work` threw (null when it ended well), unless
// `context` is gone by then. Until `done` the caller must leave alone
// whatever `work` reads or writes. Returns the thread, which deletes itself
// once `done` has run.
QThread* runOnWorker(QObject* context, std::function<void()> work, std::function<void(std::exception_ptr)> done);

} // namespace tombolix
