// The titles the window system shows, read back from the X server: Qt's
// platform plugin may add to the title a window asks for, so the widgets'
// own windowTitle() proves nothing here. Runs on xcb under Xvfb.
#include "about/unitabout.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "main/application.h"
#include "ui/services.h"
#include "x11/xcbatoms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace testing_support;

namespace {

// The bytes of a property of the widget's X window.
QByteArray windowProperty(QWidget* window, const char* name, const char* type)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return "<not on X11>";
    xcb_connection_t* connection = x11->connection();
    const auto cookie = xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->winId()),
        atom(connection, name), atom(connection, type), 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        return "<no reply>";
    return QByteArray(
        static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
}

// The title as the window manager and the task bar read it.
QString shownTitle(QWidget* window)
{
    return QString::fromUtf8(windowProperty(window, "_NET_WM_NAME", "UTF8_STRING"));
}

} // namespace

class TestX11Titles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyWindowShowsItsCaptionAlone();
    void boxesShowTheApplicationTitle();
    void desktopEntryMatchesTheWindowClass();

private:
    std::unique_ptr<ScratchFolder> folder_;
    std::unique_ptr<WindowServices> services_;
    std::optional<tombolix::ApplicationWindows> windows_;
};

void TestX11Titles::initTestCase()
{
    folder_ = std::make_unique<ScratchFolder>();
    services_ = std::make_unique<WindowServices>(folder_->path());
    // The real start-up, which names the application as the program does.
    windows_.emplace(tombolix::startApplication(services_->platform, services_->ui));
}

void TestX11Titles::cleanupTestCase()
{
    windows_.reset();
    folder_.reset();
}

void TestX11Titles::everyWindowShowsItsCaptionAlone()
{
    auto& windows = *windows_;
    QVERIFY(QTest::qWaitForWindowExposed(windows.main.get()));
    QCOMPARE(shownTitle(windows.main.get()), QStringLiteral("Tombolix By Quarvel"));

    QWidget* about = windows.main->AboutWindow();
    QVERIFY(about != nullptr);
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(shownTitle(about), QStringLiteral("About"));
    about->hide();

    tombolix::TFormMain& form = *windows.main;
    const std::pair<QFileDialog*, const char*> dialogs[] = {
        {form.OpenDialogAddPlayers(), "Open competitors text file"},
        {form.SaveDialogPlayers(), "Save competitors as"},
        {form.SaveDialogWinners(), "Save winners as"},
        {form.OpenDialogProfileLoad(), "Load new profile"},
        {form.SaveDialogProfileSave(), "Save profile as"},
    };
    for (const auto& [dialog, title] : dialogs) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(shownTitle(dialog), QString::fromLatin1(title));
        dialog->hide();
    }
}

void TestX11Titles::boxesShowTheApplicationTitle()
{
    tombolix::UiServices& services = tombolix::defaultUiServices();
    QStringList seen;
    auto readAndClose = [&seen] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            seen << QStringLiteral("<no box>");
            return;
        }
        seen << shownTitle(box);
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(200, readAndClose);
    services.showMessage(nullptr, QStringLiteral("a message"));
    QTimer::singleShot(200, readAndClose);
    QVERIFY(services.showErrorBox(nullptr, QStringLiteral("a failure")));
    QCOMPARE(seen, QStringList({QStringLiteral("Tombolix"), QStringLiteral("Tombolix")}));
}

void TestX11Titles::desktopEntryMatchesTheWindowClass()
{
    // The desktop finds the menu entry, and with it the icon and the name,
    // of a window through its class, the second string of WM_CLASS.
    const QList<QByteArray> wmClass = windowProperty(windows_->main.get(), "WM_CLASS", "STRING").split('\0');
    QVERIFY2(wmClass.size() >= 2, wmClass.join('|').constData());
    QFile entry(QStringLiteral(TOMBOLIX_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    QVERIFY(text.contains("\nStartupWMClass=" + wmClass.at(1) + '\n'));
    QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"), QFileInfo(entry.fileName()).fileName());
}

QTEST_MAIN(TestX11Titles)
#include "tst_x11titles.moc"
