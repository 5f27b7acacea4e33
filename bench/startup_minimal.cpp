// The start-up reference: a minimal Qt Widgets program with one window,
// which ends as soon as the window has been painted.
#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.resize(618, 521);
    window.show();
    return application.exec();
}
