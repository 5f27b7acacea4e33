// The main window while a draw, a long load or a long save runs to its end
// inside its handler: it paints and shows the busy pointer, and the user's
// input is dropped, never kept to run afterwards.
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QAbstractScrollArea>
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

// Loads a profile whose exclusion list is long enough for the box to take
// it a slice at a time while the program is idle.
QTextDocument* loadLongExclusionList(Window& w, const QString& folder)
{
    constexpr int kLines = 200000;
    QByteArray profile = "[Settings]\nExcludedCompetitorsTotalLines=" + QByteArray::number(kLines) + '\n';
    for (int i = 0; i < kLines; ++i)
        profile += "ExcludedCompetitorsLine" + QByteArray::number(i) + "=x" + QByteArray::number(i) + '\n';
    const QString path = folder + QStringLiteral("/long.ini");
    putFile(path, profile);
    w.loadProfile(path);
    QTextDocument* box = w.exclusionMemo()->document();
    if (box->blockCount() >= kLines)
        QTest::qFail("the exclusion box took the whole list at once", __FILE__, __LINE__);
    return box;
}

} // namespace

class TestBusyWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drawShowsEachLineAndDropsInput();
    void longLoadIsServedAndDropsInput();
    void failedLoadRestoresThePointer();
    void longSavesAndProfileLoadsAreServed_data();
    void longSavesAndProfileLoadsAreServed();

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

void TestBusyWindow::drawShowsEachLineAndDropsInput()
{
    // The same draw in a window nobody touches gives the winners and the
    // pauses to expect.
    QString undisturbedWinners;
    std::vector<unsigned> undisturbedPauses;
    {
        Window quiet(dir_->path());
        addCompetitors(quiet, 7);
        setUpDraw(*quiet.form, true);
        quiet.click("BitBtnMakeExtractions");
        undisturbedWinners = quiet.winners();
        undisturbedPauses = quiet.platform.pauses;
        QCOMPARE(lineCount(undisturbedWinners), qsizetype(1 + kWinners));
    }

    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, 7);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTextDocument* exclusions = loadLongExclusionList(w, dir_->path());
    const int exclusionBlocks = exclusions->blockCount();
    setUpDraw(form, true);
    auto* winnersBox = control<QAbstractScrollArea>(&form, "MemoWinners");
    PaintCounter painted;
    winnersBox->viewport()->installEventFilter(&painted);
    auto* make = control<QPushButton>(&form, "BitBtnMakeExtractions");
    auto* clearWinners = control<QPushButton>(&form, "BitBtnClearAllWinners");
    auto* clearCompetitors = control<QPushButton>(&form, "BitBtnClearAllCompetitors");
    auto* spin = control<QSpinBox>(&form, "SpinEditHowManyWinners");

    struct AtPause {
        unsigned ms;
        int paints;
        qsizetype lines;
        bool busy;
        int exclusionBlocks;
    };
    std::vector<AtPause> seen;
    w.platform.onPause = [&](unsigned ms) {
        seen.push_back({ms, painted.paints, lineCount(w.winners()), busyPointerShown(), exclusions->blockCount()});
        switch (seen.size()) {
        case 2: // during the flash
            clickThroughTheWindow(clearCompetitors);
            break;
        case 10:
            // A second "Make extractions", clicked and pressed by keyboard.
            clickThroughTheWindow(make);
            postClick(make);
            make->setFocus();
            typeThroughTheWindow(&form, Qt::Key_Space);
            QMetaObject::invokeMethod(make, &QPushButton::click, Qt::QueuedConnection);
            break;
        case 20:
            postClick(clearWinners);
            QCoreApplication::postEvent(spin, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
            QCoreApplication::postEvent(spin, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier));
            QCoreApplication::postEvent(&form, new QCloseEvent);
            break;
        case 3 + kWinners: // the last pause: all of this is still in the queue when the draw ends
            postClick(clearWinners);
            QCoreApplication::postEvent(&form, new QCloseEvent);
            typeThroughTheWindow(&form, Qt::Key_W, Qt::ControlModifier);
            break;
        default: break;
        }
    };

    make->click();
    const qsizetype pausesOfTheDraw = qsizetype(w.platform.pauses.size());
    // Nothing that came during the draw runs after it.
    QTest::qWait(100);
    QCoreApplication::processEvents();

    QCOMPARE(w.winners(), undisturbedWinners);
    QCOMPARE(w.platform.pauses, undisturbedPauses);
    QCOMPARE(qsizetype(w.platform.pauses.size()), pausesOfTheDraw);
    QCOMPARE(w.platform.tickCalls, 1);
    QCOMPARE(w.form->players().size(), std::size_t(7));
    QCOMPARE(spin->value(), kWinners);
    QVERIFY(form.isVisible());
    QVERIFY(w.ui.messages.isEmpty());
    QVERIFY(w.ui.errors.isEmpty());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // Three flash pauses, then one per winner; the busy pointer throughout,
    // and the exclusion box's idle slices held back.
    QCOMPARE(seen.size(), std::size_t(3 + kWinners));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QVERIFY2(seen[i].busy, qPrintable(QStringLiteral("pause %1").arg(i)));
        QCOMPARE(seen[i].ms, i < 3 ? 50u : 20u);
        QVERIFY2(seen[i].exclusionBlocks == exclusionBlocks,
            qPrintable(QStringLiteral("pause %1: %2").arg(i).arg(seen[i].exclusionBlocks)));
    }
    // The heading, then one more line at each pause of the draw, each one
    // painted by the time of the next pause with one painting.
    for (std::size_t k = 3; k < seen.size(); ++k) {
        const qsizetype drawn = qsizetype(k - 3);
        QCOMPARE(seen[k].lines, 1 + drawn);
        if (k > 3)
            QCOMPARE(seen[k].paints - seen[k - 1].paints, 1);
    }
    QVERIFY(seen[3].paints > seen[2].paints); // the heading
    // The slices go on once the draw is over.
    QTRY_VERIFY(exclusions->blockCount() > exclusionBlocks);
    form.close();
}

void TestBusyWindow::longLoadIsServedAndDropsInput()
{
    Window w(dir_->path());
    TFormMain& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Enough names for several blocks of the reader; each look at the clock
    // finds it 70 ms later.
    constexpr int kNames = 200000;
    const QString path = dir_->filePath(QStringLiteral("many.txt"));
    putFile(path, numberedNames("competitor number ", kNames));
    w.platform.steadyStep = 70;

    Probe probe;
    std::size_t loadedWhenServed = 0;
    bool busyWhenServed = false;
    probe.look = [&] {
        loadedWhenServed = w.form->players().size();
        busyWhenServed = busyPointerShown();
    };
    probe.post();
    postClick(control<QPushButton>(&form, "BitBtnClearAllCompetitors"));
    QCoreApplication::postEvent(&form, new QCloseEvent);
    w.add({path});
    QTest::qWait(50);

    QCOMPARE(probe.looks, 1);
    QVERIFY(busyWhenServed);
    QVERIFY2(
        loadedWhenServed > 0 && loadedWhenServed < std::size_t(kNames), qPrintable(QString::number(loadedWhenServed)));
    QCOMPARE(w.form->players().size(), std::size_t(kNames)); // the click on "Clear all competitors" was dropped
    QVERIFY(form.isVisible());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    form.close();
}

void TestBusyWindow::failedLoadRestoresThePointer()
{
    Window w(dir_->path());
    const QString path = dir_->filePath(QStringLiteral("many.txt"));
    putFile(path, numberedNames("competitor number ", 100000));
    w.platform.steadyStep = 150;
    Probe probe;
    bool busyWhenServed = false;
    probe.look = [&] { busyWhenServed = busyPointerShown(); };
    probe.post();

    w.add({path, dir_->filePath(QStringLiteral("missing.txt"))});

    QVERIFY(busyWhenServed);
    QCOMPARE(w.ui.errors, QStringList{errorBoxFor("File not found")});
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(w.form->players().size(), std::size_t(100000));
}

void TestBusyWindow::longSavesAndProfileLoadsAreServed_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("save competitors") << QStringLiteral("BitBtnSaveCompetitors");
    QTest::newRow("save profile") << QStringLiteral("BitBtnProfileSave");
    QTest::newRow("load profile") << QStringLiteral("BitBtnProfileLoad");
}

void TestBusyWindow::longSavesAndProfileLoadsAreServed()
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
    const QString target = dir_->filePath(QStringLiteral("target"));
    putFile(target, "[Settings]\nHowManyWinners=7\n");

    // Each look at the clock finds it a quarter of a second later.
    w.platform.steadyStep = 250;
    Probe probe;
    bool busyWhenServed = false;
    probe.look = [&] { busyWhenServed = busyPointerShown(); };
    probe.post();
    w.ui.confirmNext({target});
    w.click(button.toLatin1().constData());

    QCOMPARE(probe.looks, 1);
    QVERIFY(busyWhenServed);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(w.ui.errors.isEmpty());
    if (button == QStringLiteral("BitBtnSaveCompetitors"))
        QCOMPARE(fileBytes(target).size(), names.size() + kNames); // CR LF for LF
    else if (button == QStringLiteral("BitBtnProfileLoad"))
        QCOMPARE(w.shown().winners, 7);
    else
        QVERIFY(fileBytes(target).contains("ParseFrom=##"));
}

QTEST_MAIN(TestBusyWindow)
#include "tst_busywindow.moc"
