#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdlib>

// Ends the program right after the first paint of the widget it filters:
// what the start-up references measure is the way to that paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return QObject::eventFilter(watched, event);
    }
};
