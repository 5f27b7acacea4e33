// The start-up reference: a minimal Qt Widgets program with one window,
// which quits as soon as the window is shown.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(618, 521);
    window.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
