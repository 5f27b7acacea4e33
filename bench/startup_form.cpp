// The start-up goal's reference: the program's own main form, as the form
// file lays it out, shown by a bare Qt program (no settings, no handlers,
// no accessibility set-up), which ends as soon as the form has been painted.
#include "ui/resources.h"
#include "ui_unitmain.h"

#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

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
