// Tombolix's own start-up:
//   bench_startup_tombolix          ends right after the main window's first
//                                   paint, as the minimal reference does
//   bench_startup_tombolix close    after that paint, closes the main window
//                                   as the user would, which saves the settings
// Settings.ini is the one in the current folder. It starts as the program
// does (see main.cpp).
#include "app/unitmain.h"
#include "main/application.h"
#include "runtime/platform.h"
#include "ui/services.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdlib>
#include <cstring>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(bool close)
        : close_(close)
    {
    }
    QWidget* window = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [this] {
                if (!close_ || window->close())
                    std::_Exit(0);
                // The close saves the settings on a worker first and closes
                // the window once that is done: wait for it, within a bound.
                auto* poll = new QTimer(window);
                QObject::connect(poll, &QTimer::timeout, [this] {
                    if (!window->isVisible())
                        std::_Exit(0);
                    if (++polls_ > 60000)
                        std::_Exit(1);
                });
                poll->start(1);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool close_;
    bool done_ = false;
    int polls_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    tombolix::tuneAllocator();
    QApplication application(argc, argv);
    FirstPaint firstPaint(argc > 1 && std::strcmp(argv[1], "close") == 0);
    const auto windows = tombolix::startApplication(tombolix::systemPlatform(), tombolix::defaultUiServices());
    firstPaint.window = windows.main.get();
    windows.main->installEventFilter(&firstPaint);
    return application.exec();
}
