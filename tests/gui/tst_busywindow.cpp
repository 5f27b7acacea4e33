// The main window while a draw, a load or a save runs: the event loop goes
// on (it paints, and answers), the busy pointer shows, and the user's input
// is dropped, never kept to run afterwards. Escape and a close request end a
// draw's pauses with the same winners.
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "runtime/ioerror.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace testing_support;
using tombolix::TFormMain;

namespace {

constexpr int kWinners = 50;

// Counts the paintings of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs a function when the event posted to it comes out of the queue: a
// look at the window from inside an event loop that the window runs.
struct Probe : QObject {
    std::function<void()> look;
    int looks = 0;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++looks;
        look();
        return true;
    }
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
};

bool busyPointerShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

qsizetype lineCount(const QString& text)
{
    return text.isEmpty() ? 0 : text.count(u'\n') + 1;
}

// `count` lines: the stem and the line's number.
QByteArray numberedNames(const QByteArray& stem, int count)
{
    QByteArray names;
    for (int i = 0; i < count; ++i)
        names += stem + QByteArray::number(i) + '\n';
    return names;
}

void addCompetitors(Window& w, int count)
{
    const QString path = w.programFolder + QStringLiteral("/competitors.txt");
    putFile(path, numberedNames("name ", count));
    w.add({path});
    QCOMPARE(w.form->players().size(), std::size_t(count));
}

void setUpDraw(TFormMain& form, bool visualEffect)
{
    control<QSpinBox>(&form, "SpinEditHowManyWinners")->setValue(kWinners);
    control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners")->setChecked(true);
    control<QCheckBox>(&form, "CheckBoxEnableVisualEffect")->setChecked(visualEffect);
}

// Mouse and key input as the window system hands it to the window (QTest's
// own functions for windows would run the event loop themselves), and as
// other code posts it to a control.
void clickThroughTheWindow(QWidget* target)
{
    QWindow* window = target->window()->windowHandle();
    const QPointF at = target->mapTo(target->window(), target->rect().center());
    const QPointF global = target->window()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

void typeThroughTheWindow(QWidget* form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(form->windowHandle(), &press);
    QCoreApplication::sendEvent(form->windowHandle(), &release);
}

void postClick(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        target, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// A screen reader's "press" on a button.
void pressByScreenReader(QWidget* button)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible != nullptr && accessible->actionInterface() != nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The winners and the pauses of a draw in a window that nobody touches.
struct Undisturbed {
    QString winners;
    std::vector<unsigned> pauses;
};

Undisturbed undisturbedDraw(const QString& folder, int competitors, bool visualEffect)
{
    Window quiet(folder);
    addCompetitors(quiet, competitors);
    setUpDraw(*quiet.form, visualEffect);
    quiet.click("BitBtnMakeExtractions");
    return {quiet.winners(), quiet.ui.pauses};
}

} // namespace

class TestBusyWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drawRunsFromTheEventLoopAndDropsInput();
    void escapeAndCloseEndThePauses_data();
    void escapeAndCloseEndThePauses();
    void loadFromAStreamDropsInputMeanwhile();
    void failedLoadRestoresThePointer();
    void savesAndProfileLoadsRunApart_data();
    void savesAndProfileLoadsRunApart();
    void saveToAReaderThatStopsReadingEnds();

private:
    std::unique_ptr<ScratchFolder> dir_;
};

void TestBusyWindow::init()
{
    dir_ = std::make_unique<ScratchFolder>();
}

void TestBusyWindow::cleanup()
{
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestBusyWindow::drawRunsFromTheEventLoopAndDropsInput()
{
    const Undisturbed quiet = undisturbedDraw(dir_->path(), 7, true);
    QCOMPARE(lineCount(quiet.winners), qsizetype(1 + kWinners));

    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, 7);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    setUpDraw(form, true);
    auto* winnersBox = control<QAbstractScrollArea>(&form, "MemoWinners");
    PaintCounter painted;
    winnersBox->viewport()->installEventFilter(&painted);
    auto* make = control<QPushButton>(&form, "BitBtnMakeExtractions");
    auto* clearWinners = control<QPushButton>(&form, "BitBtnClearAllWinners");
    auto* clearCompetitors = control<QPushButton>(&form, "BitBtnClearAllCompetitors");
    auto* spin = control<QSpinBox>(&form, "SpinEditHowManyWinners");
    auto* duplicates = control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners");

    struct AtPause {
        unsigned ms;
        int paints;
        qsizetype lines;
        bool busy;
    };
    std::vector<AtPause> seen;
    // Each pause ends when the event loop next runs: the window's events
    // come in between, as they do in the program's pauses.
    w.ui.pauseMode = FakeUi::Pauses::FromEventLoop;
    w.ui.onPause = [&](unsigned ms) {
        seen.push_back({ms, painted.paints, lineCount(w.winners()), busyPointerShown()});
        switch (seen.size()) {
        case 2: // during the flash
            clickThroughTheWindow(clearCompetitors);
            break;
        case 10:
            // A second "Make extractions", clicked, pressed by keyboard and
            // by a screen reader.
            clickThroughTheWindow(make);
            postClick(make);
            make->setFocus();
            typeThroughTheWindow(&form, Qt::Key_Space);
            QMetaObject::invokeMethod(make, &QPushButton::click, Qt::QueuedConnection);
            pressByScreenReader(make);
            break;
        case 20:
            postClick(clearWinners);
            pressByScreenReader(clearCompetitors);
            pressByScreenReader(duplicates);
            QCoreApplication::postEvent(spin, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
            QCoreApplication::postEvent(spin, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier));
            break;
        case 3 + kWinners: // the last pause
            postClick(clearWinners);
            typeThroughTheWindow(&form, Qt::Key_W, Qt::ControlModifier);
            pressByScreenReader(clearWinners);
            break;
        default: break;
        }
    };

    make->click();
    QVERIFY(form.isBusy()); // the click has returned with the draw under way
    waitUntilIdle(form);
    const std::size_t pausesOfTheDraw = w.ui.pauses.size();
    // A screen reader's press lands a moment later; it is dropped too.
    QTRY_VERIFY(!clearWinners->isDown() && !clearCompetitors->isDown() && !make->isDown() && !duplicates->isDown());
    QCoreApplication::processEvents();

    QCOMPARE(w.winners(), quiet.winners);
    QCOMPARE(w.ui.pauses, quiet.pauses);
    QCOMPARE(w.ui.pauses.size(), pausesOfTheDraw);
    QCOMPARE(w.platform.tickCalls, 1);
    QCOMPARE(w.form->players().size(), std::size_t(7));
    QCOMPARE(spin->value(), kWinners);
    QVERIFY(duplicates->isChecked());
    QVERIFY(form.isVisible());
    QVERIFY(w.ui.messages.isEmpty());
    QVERIFY(w.ui.errors.isEmpty());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // Three flash pauses, then one per winner, the busy pointer throughout.
    QCOMPARE(seen.size(), std::size_t(3 + kWinners));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QVERIFY2(seen[i].busy, qPrintable(QStringLiteral("pause %1").arg(i)));
        QCOMPARE(seen[i].ms, i < 3 ? 50u : 20u);
    }
    // The heading, then one more line at each pause of the draw, each one
    // painted by the time of the next pause. A Wayland compositor asks for
    // frames at its own rate, slower than these pauses of a millisecond.
    const bool everyFrame = QGuiApplication::platformName() != QLatin1String("wayland");
    for (std::size_t k = 3; k < seen.size(); ++k) {
        QCOMPARE(seen[k].lines, qsizetype(1 + k - 3));
        if (k > 3 && everyFrame)
            QVERIFY2(seen[k].paints > seen[k - 1].paints, qPrintable(QStringLiteral("pause %1").arg(k)));
    }
    QVERIFY(seen.back().paints > seen[2].paints);
    form.close();
    waitUntilIdle(form);
    QVERIFY(!form.isVisible());
}

void TestBusyWindow::escapeAndCloseEndThePauses_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("atPause");
    QTest::newRow("Escape in the flash") << QStringLiteral("escape") << 2;
    QTest::newRow("Escape in the draw") << QStringLiteral("escape") << 20;
    QTest::newRow("close request in the flash") << QStringLiteral("close") << 1;
    QTest::newRow("close request in the draw") << QStringLiteral("close") << 20;
}

void TestBusyWindow::escapeAndCloseEndThePauses()
{
    QFETCH(QString, how);
    QFETCH(int, atPause);
    const Undisturbed quiet = undisturbedDraw(dir_->path(), 7, true);
    QFile::remove(dir_->filePath(QStringLiteral("Settings.ini")));

    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, 7);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    setUpDraw(form, true);
    w.ui.pauseMode = FakeUi::Pauses::FromEventLoop;
    w.ui.onPause = [&](unsigned) {
        if (int(w.ui.pauses.size()) != atPause)
            return;
        if (how == QLatin1String("escape"))
            typeThroughTheWindow(&form, Qt::Key_Escape);
        else // as the title bar's button asks
            QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
    };
    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);

    // The same winners, without the pauses that were left.
    QCOMPARE(w.winners(), quiet.winners);
    QVERIFY2(w.ui.pauses.size() < std::size_t(atPause) + 5, qPrintable(QString::number(w.ui.pauses.size())));
    QVERIFY(w.ui.errors.isEmpty());
    if (how == QLatin1String("escape")) {
        QCOMPARE(w.ui.pauses.size(), std::size_t(atPause)); // none after the key
        QVERIFY(form.isVisible());
        QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("Settings.ini"))));
        // The window takes input again: the next draw runs.
        w.ui.onPause = nullptr;
        w.ui.pauseMode = FakeUi::Pauses::AtOnce;
        w.click("BitBtnMakeExtractions");
        QCOMPARE(w.winners(), quiet.winners);
        form.close();
        waitUntilIdle(form);
    }
    // The close then goes on as usual: the settings are saved.
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("Settings.ini"))));
}

void TestBusyWindow::loadFromAStreamDropsInputMeanwhile()
{
    // The competitors come through a FIFO that the test writes: the load
    // lasts until the test ends it.
    Window w(dir_->path());
    TFormMain& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    w.setMarkers(QString(), QString());
    // Out of the folder that a file dialog lists: its file information
    // thread may read what is there.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("stream")));
    const QString fifoPath = dir_->filePath(QStringLiteral("stream/names"));
    const QByteArray fifo = QFile::encodeName(fifoPath);
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int writer = ::open(fifo.constData(), O_RDWR | O_CLOEXEC); // a writer from the start
    QVERIFY(writer >= 0);
    const QByteArray first = numberedNames("first ", 1000);
    QCOMPARE(::write(writer, first.constData(), size_t(first.size())), ssize_t(first.size()));

    w.ui.confirmNext({fifoPath});
    QTest::mouseClick(control<QPushButton>(&form, "BitBtnAddCompetitors"), Qt::LeftButton);
    QVERIFY(form.isBusy());
    Probe probe;
    bool busyWhenServed = false;
    probe.look = [&] { busyWhenServed = busyPointerShown() && form.isBusy(); };
    probe.post();
    QTRY_COMPARE(probe.looks, 1);
    QVERIFY(busyWhenServed); // the event loop runs while the file is read
    postClick(control<QPushButton>(&form, "BitBtnClearAllCompetitors"));
    QCoreApplication::postEvent(&form, new QCloseEvent);
    pressByScreenReader(control<QPushButton>(&form, "BitBtnMakeExtractions"));
    QTest::qWait(0);
    QVERIFY(form.isBusy());

    // The load has read what came so far (a FIFO that nobody holds open
    // loses what it holds).
    const auto unread = [writer] {
        int bytes = 0;
        return ::ioctl(writer, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(unread(), 0, 30000);
    QVERIFY(form.isBusy());
    QCOMPARE(form.players().size(), std::size_t(0)); // its names wait for the end of the file

    const QByteArray second = numberedNames("second ", 1000);
    QCOMPARE(::write(writer, second.constData(), size_t(second.size())), ssize_t(second.size()));
    ::close(writer);
    waitUntilIdle(form);
    QTRY_VERIFY(!control<QPushButton>(&form, "BitBtnMakeExtractions")->isDown());
    QCoreApplication::processEvents();

    QVERIFY2(w.ui.errors.isEmpty(), qPrintable(w.ui.errors.join(u'\n')));
    QCOMPARE(form.players().size(), std::size_t(2000)); // "Clear all competitors" was dropped
    QCOMPARE(lineCount(w.shownCompetitors()), qsizetype(2000));
    QVERIFY(w.winners().isEmpty()); // so was "Make extractions"
    QVERIFY(form.isVisible()); // and the close request
    QVERIFY(w.ui.errors.isEmpty());
    form.close();
    waitUntilIdle(form);
}

void TestBusyWindow::failedLoadRestoresThePointer()
{
    Window w(dir_->path());
    const QString path = dir_->filePath(QStringLiteral("many.txt"));
    putFile(path, numberedNames("competitor number ", 100000));

    w.add({path, dir_->filePath(QStringLiteral("missing.txt")), path});

    QCOMPARE(w.ui.errors, QStringList{errorBoxFor("File not found")});
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(!w.form->isBusy());
    QCOMPARE(w.form->players().size(), std::size_t(100000));
    QCOMPARE(lineCount(w.shownCompetitors()), qsizetype(100000));
}

void TestBusyWindow::savesAndProfileLoadsRunApart_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("save competitors") << QStringLiteral("BitBtnSaveCompetitors");
    QTest::newRow("save winners") << QStringLiteral("BitBtnSaveWinners");
    QTest::newRow("save profile") << QStringLiteral("BitBtnProfileSave");
    QTest::newRow("load profile") << QStringLiteral("BitBtnProfileLoad");
}

void TestBusyWindow::savesAndProfileLoadsRunApart()
{
    QFETCH(QString, button);
    Window w(dir_->path());
    constexpr int kNames = 30000;
    const QByteArray names = numberedNames("c", kNames);
    const QString path = dir_->filePath(QStringLiteral("names.txt"));
    putFile(path, names);
    w.setMarkers(QString(), QString());
    w.add({path});
    QCOMPARE(w.form->players().size(), std::size_t(kNames));
    setUpDraw(*w.form, false);
    w.click("BitBtnMakeExtractions");
    const QString winners = w.winners();
    const QString target = dir_->filePath(QStringLiteral("target"));
    putFile(target, "[Settings]\nHowManyWinners=7\n");

    // The work's end comes back through the event loop, after this look.
    Probe probe;
    bool busyWhenServed = false;
    probe.look = [&] { busyWhenServed = busyPointerShown() && w.form->isBusy(); };
    probe.post();
    // Posted first, so that it comes before the end of the work, however
    // quick.
    postClick(control<QPushButton>(w.form.get(), "BitBtnClearAllCompetitors"));
    w.ui.confirmNext({target});
    QTest::mouseClick(control<QPushButton>(w.form.get(), button.toLatin1().constData()), Qt::LeftButton);
    waitUntilIdle(*w.form);

    QCOMPARE(probe.looks, 1);
    QVERIFY(busyWhenServed);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(w.ui.errors.isEmpty());
    QCOMPARE(w.form->players().size(), std::size_t(kNames)); // the click was dropped
    if (button == QStringLiteral("BitBtnSaveCompetitors"))
        QCOMPARE(fileBytes(target).size(), names.size() + kNames); // CR LF for LF
    else if (button == QStringLiteral("BitBtnSaveWinners"))
        QCOMPARE(fileBytes(target), winners.toUtf8().replace('\n', "\r\n") + "\r\n");
    else if (button == QStringLiteral("BitBtnProfileLoad"))
        QCOMPARE(w.shown().winners, 7);
    else
        QVERIFY(fileBytes(target).contains("HowManyWinners=50"));
}

void TestBusyWindow::saveToAReaderThatStopsReadingEnds()
{
    // A reader opens the FIFO and never reads: the save fills the pipe and
    // waits for room that never comes. The window answers meanwhile, and
    // the save ends with the error box.
    Window w(dir_->path());
    TFormMain& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString names = dir_->filePath(QStringLiteral("long.txt"));
    putFile(names, QByteArray(5000, 'n') + '\n');
    w.setMarkers(QString(), QString());
    w.add({names});
    setUpDraw(form, false); // 50 lines of 5000 bytes: more than a pipe holds
    w.click("BitBtnMakeExtractions");
    const QString winners = w.winners();
    QCOMPARE(lineCount(winners), qsizetype(1 + kWinners));

    // Out of the folder that a file dialog lists: its file information
    // thread may read what is there.
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("stream")));
    const QByteArray fifo = QFile::encodeName(dir_->filePath(QStringLiteral("stream/winners.txt")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    w.ui.confirmNext({QFile::decodeName(fifo)});
    QTest::mouseClick(control<QPushButton>(&form, "BitBtnSaveWinners"), Qt::LeftButton);

    // The window answers while the save waits, and drops the user's input.
    Probe probe;
    int busyLooks = 0;
    probe.look = [&] {
        if (form.isBusy() && busyPointerShown())
            ++busyLooks;
        if (busyLooks < 3 && form.isBusy())
            QTimer::singleShot(200, &probe, [&probe] { probe.post(); });
    };
    probe.post();
    QTRY_VERIFY_WITH_TIMEOUT(busyLooks == 3, 30000);
    postClick(control<QPushButton>(&form, "BitBtnClearAllWinners"));
    QCoreApplication::postEvent(&form, new QCloseEvent);
    waitUntilIdle(form);

    QCOMPARE(w.ui.errors, QStringList{errorBoxFor(tombolix::ioErrorMessage(110).c_str())});
    QCOMPARE(w.winners(), winners); // the click on "Clear all winners" was dropped
    QVERIFY(form.isVisible());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    ::close(reader);
    form.close();
    waitUntilIdle(form);
}

QTEST_MAIN(TestBusyWindow)
#include "tst_busywindow.moc"
