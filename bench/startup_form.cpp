// The start-up goal's reference: the program's own main form, as the form
// file lays it out, shown by a bare Qt program (no settings, no handlers,
// no accessibility set-up), which ends as soon as the form has been painted.
#include "ui/resources.h"
#include "ui_unitmain.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

// Ends the program right after the form's first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    tombolix::initResources();
    QWidget window;
    Ui::TFormMain form;
    form.setupUi(&window);
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return application.exec();
}
