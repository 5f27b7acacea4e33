// A draw as the X server sees it: the window manager's _NET_WM_PING is
// answered in the middle of a long draw, and its close request ends the
// draw's pauses and then closes the window. Runs on xcb under Xvfb; the
// pauses really wait, as the program's do.
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "x11/xcbatoms.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <thread>

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// Plays the window manager on a connection of its own: sends WM_PROTOCOLS
// messages to the window and, on a thread of its own, notes when each ping
// comes back to the root window.
class WindowManager {
public:
    WindowManager()
        : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        protocols_ = atom(connection_, "WM_PROTOCOLS");
        ping_ = atom(connection_, "_NET_WM_PING");
        delete_ = atom(connection_, "WM_DELETE_WINDOW");
        // Where a client sends its answer to a ping.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        listener_ = std::thread([this] { listen(); });
    }
    ~WindowManager()
    {
        stop_ = true;
        if (listener_.joinable())
            listener_.join();
        xcb_disconnect(connection_);
    }

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    // The protocols the window takes part in.
    QList<xcb_atom_t> protocols(xcb_window_t window)
    {
        const auto cookie = xcb_get_property(connection_, 0, window, protocols_, XCB_ATOM_ATOM, 0, 64);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        QList<xcb_atom_t> atoms;
        if (!reply)
            return atoms;
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
            atoms << values[i];
        return atoms;
    }
    xcb_atom_t pingAtom() const { return ping_; }

    void ping(xcb_window_t window, uint32_t serial)
    {
        {
            const std::lock_guard lock(mutex_);
            sent_[serial] = Clock::now();
        }
        send(window, ping_, serial);
    }
    void askToClose(xcb_window_t window) { send(window, delete_, XCB_CURRENT_TIME); }

    // When each ping was sent and answered; no answer for one not answered.
    struct Exchange {
        Clock::time_point sent;
        std::optional<Clock::time_point> answered;
    };
    std::map<uint32_t, Exchange> exchanges()
    {
        const std::lock_guard lock(mutex_);
        std::map<uint32_t, Exchange> all;
        for (const auto& [serial, when] : sent_) {
            const auto answer = answered_.find(serial);
            all[serial] = {when, answer == answered_.end() ? std::nullopt : std::optional(answer->second)};
        }
        return all;
    }

private:
    void send(xcb_window_t window, xcb_atom_t protocol, uint32_t value)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols_;
        message.data.data32[0] = protocol;
        message.data.data32[1] = value;
        message.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    void listen()
    {
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stop_) {
            ::poll(&fd, 1, 5);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto when = Clock::now();
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    if (message->window == root_ && message->data.data32[0] == ping_) {
                        const std::lock_guard lock(mutex_);
                        answered_.emplace(message->data.data32[1], when);
                    }
                }
                std::free(event);
            }
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t ping_ = 0;
    xcb_atom_t delete_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread listener_;
    std::mutex mutex_;
    std::map<uint32_t, Clock::time_point> sent_;
    std::map<uint32_t, Clock::time_point> answered_;
};

void addCompetitors(Window& w)
{
    const QString path = w.programFolder + QStringLiteral("/competitors.txt");
    putFile(path, "Ann\nBob\nCid\n");
    w.add({path});
}

void setUpDraw(tombolix::TFormMain& form, int winners)
{
    control<QSpinBox>(&form, "SpinEditHowManyWinners")->setValue(winners);
    control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners")->setChecked(true);
    control<QCheckBox>(&form, "CheckBoxEnableVisualEffect")->setChecked(true);
}

} // namespace

class TestX11Ping : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pingsAreAnsweredDuringADraw();
    void pingsAreAnsweredWhileALargeDrawIsKept();
    void closeRequestDuringADrawEndsItsPauses();

private:
    std::unique_ptr<ScratchFolder> folder_;
};

void TestX11Ping::init()
{
    folder_ = std::make_unique<ScratchFolder>();
    // Each draw's record is kept in the draw history: the test's own.
    qputenv("XDG_STATE_HOME", folder_->filePath(QStringLiteral("state")).toLocal8Bit());
}

void TestX11Ping::cleanup()
{
    folder_.reset();
}

void TestX11Ping::pingsAreAnsweredDuringADraw()
{
    Window w(folder_->path());
    addCompetitors(w);
    setUpDraw(*w.form, 100);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const auto window = static_cast<xcb_window_t>(w.form->winId());
    WindowManager manager;
    QVERIFY(manager.connected());
    QVERIFY(manager.protocols(window).contains(manager.pingAtom()));

    // Pings in a pause of the flash and all along the two seconds of the
    // draw; each pause really waits. The event loop runs in the pauses, so
    // each ping is answered long before the draw ends, however slow the
    // machine.
    const std::set<std::size_t> pingAt = {2, 10, 30, 50, 70, 90};
    std::size_t pauses = 0;
    w.ui.pauseMode = FakeUi::Pauses::Real;
    w.ui.onPause = [&](unsigned) {
        ++pauses;
        if (pingAt.count(pauses))
            manager.ping(window, static_cast<uint32_t>(pauses));
    };
    QTest::mouseClick(control<QPushButton>(w.form.get(), "BitBtnMakeExtractions"), Qt::LeftButton);
    std::optional<Clock::time_point> lastLine;
    while (w.form->isBusy()) {
        QTest::qWait(1);
        if (w.winners().count(u'\n') == 100 && !lastLine)
            lastLine = Clock::now(); // the last winner is shown: the draw ends
    }
    QVERIFY(lastLine);
    QCOMPARE(pauses, std::size_t(3 + 100));

    const auto exchanges = manager.exchanges();
    QCOMPARE(exchanges.size(), pingAt.size());
    for (const auto& [serial, exchange] : exchanges) {
        QVERIFY2(exchange.answered, qPrintable(QStringLiteral("ping at pause %1 not answered").arg(serial)));
        qInfo("ping at pause %u answered after %.1f ms", serial,
            std::chrono::duration<double, std::milli>(*exchange.answered - exchange.sent).count());
        QVERIFY2(*exchange.answered < *lastLine,
            qPrintable(QStringLiteral("ping at pause %1 answered after the draw").arg(serial)));
    }
    w.form->close();
    waitUntilIdle(*w.form);
}

// The record of a draw from 10,000,000 names is hashed and the list written
// on the worker: the window answers the window manager meanwhile, before
// that work ends.
void TestX11Ping::pingsAreAnsweredWhileALargeDrawIsKept()
{
    Window w(folder_->path());
    const QString path = w.programFolder + QStringLiteral("/competitors.txt");
    {
        QByteArray names;
        names.reserve(10'000'000 * 10);
        for (int i = 0; i < 10'000'000; ++i)
            names += "n" + QByteArray::number(i) + "\n";
        putFile(path, names);
    }
    w.add({path});
    setUpDraw(*w.form, 1);
    control<QCheckBox>(w.form.get(), "CheckBoxEnableVisualEffect")->setChecked(false);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const auto window = static_cast<xcb_window_t>(w.form->winId());
    WindowManager manager;
    QVERIFY(manager.connected());

    // The draw ends within the click; its record is then being kept.
    QTest::mouseClick(control<QPushButton>(w.form.get(), "BitBtnMakeExtractions"), Qt::LeftButton);
    QCOMPARE(w.winners().count(u'\n'), 1);
    QVERIFY(w.form->isBusy());
    manager.ping(window, 1);
    while (w.form->isBusy())
        QTest::qWait(1);
    const Clock::time_point kept = Clock::now();
    const auto exchanges = manager.exchanges();
    QCOMPARE(exchanges.size(), std::size_t{1});
    const auto& exchange = exchanges.begin()->second;
    QVERIFY2(exchange.answered, "the ping was not answered");
    QVERIFY2(*exchange.answered < kept, "the ping was answered only once the record was kept");
    qInfo("ping answered after %.1f ms; the record kept %.1f ms after it",
        std::chrono::duration<double, std::milli>(*exchange.answered - exchange.sent).count(),
        std::chrono::duration<double, std::milli>(kept - *exchange.answered).count());
    QVERIFY(QDir(folder_->filePath(QStringLiteral("state/tombolix/draws")))
                .entryList({QStringLiteral("0001-*")}, QDir::Files)
                .size()
        == 1);
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestX11Ping::closeRequestDuringADrawEndsItsPauses()
{
    // The same draw in a window nobody touches gives the winners to expect.
    QString undisturbed;
    {
        Window quiet(folder_->path());
        addCompetitors(quiet);
        setUpDraw(*quiet.form, 100);
        quiet.click("BitBtnMakeExtractions");
        undisturbed = quiet.winners();
    }

    Window w(folder_->path());
    addCompetitors(w);
    setUpDraw(*w.form, 100);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const auto window = static_cast<xcb_window_t>(w.form->winId());
    WindowManager manager;
    QVERIFY(manager.connected());

    std::size_t pauses = 0;
    w.ui.pauseMode = FakeUi::Pauses::Real;
    w.ui.onPause = [&](unsigned) {
        if (++pauses == 10)
            manager.askToClose(window);
    };
    w.click("BitBtnMakeExtractions");

    // The rest of the draw at once, with the same winners, then the close
    // as usual: the settings are saved.
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->isVisible(), 30000);
    QCOMPARE(w.winners(), undisturbed);
    QVERIFY2(pauses < 3 + 100, qPrintable(QString::number(pauses)));
    QVERIFY(QFile::exists(folder_->filePath(QStringLiteral("Settings.ini"))));
}

QTEST_MAIN(TestX11Ping)
#include "tst_x11ping.moc"
