// "Present the draw": the winners full screen, on another screen when there
// is one, following the winners list as it is drawn, its flash included; the
// draw's keys in it; the reveal setting, which slows the draw but never
// changes who wins.
#include "app/linesview.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace testing_support;
using tombolix::TFormMain;
using tombolix::TLinesView;

class TestPresentation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensFullScreenOnTheWindowsScreen();
    void opensOnAnotherScreenWhenThereIsOne();
    void followsTheWinnersListAndItsFlash();
    void drawKeysWorkWhereverTheFocusIs_data();
    void drawKeysWorkWhereverTheFocusIs();
    void escapeSkipsTheDrawsPausesThenCloses();
    void revealSlowsTheDrawButKeepsTheWinners();
    void closesWithTheMainWindow();

private:
    std::unique_ptr<ScratchFolder> dir_;
};

namespace {

QAction* presentAction(TFormMain& form)
{
    return form.findChild<QAction*>(QStringLiteral("ActionPresent"));
}

// Opens the presentation through its action, as its key does.
QWidget* present(Window& w)
{
    w.form->show();
    if (!QTest::qWaitForWindowExposed(w.form.get()))
        return nullptr;
    QAction* action = presentAction(*w.form);
    if (action == nullptr)
        return nullptr;
    action->trigger();
    auto* shown = w.form->findChild<QWidget*>(QStringLiteral("FormPresentation"));
    if (shown != nullptr)
        QCoreApplication::processEvents();
    return shown;
}

void addCompetitors(Window& w, const QByteArray& lines)
{
    const QString path = w.programFolder + QStringLiteral("/competitors.txt");
    putFile(path, lines);
    w.add({path});
}

void setUpDraw(TFormMain& form, int winners, bool duplicates, bool effect)
{
    control<QSpinBox>(&form, "SpinEditHowManyWinners")->setValue(winners);
    control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners")->setChecked(duplicates);
    control<QCheckBox>(&form, "CheckBoxEnableVisualEffect")->setChecked(effect);
}

TLinesView* winnersOf(TFormMain& form)
{
    return control<TLinesView>(&form, "MemoWinners");
}

TLinesView* shownIn(QWidget* presentation)
{
    return control<TLinesView>(presentation, "MemoPresentation");
}

// The lines of a view, byte for byte and as shown.
QStringList linesOf(const TLinesView& view)
{
    QStringList lines;
    for (std::size_t i = 0; i < view.lineCount(); ++i)
        lines << QString::fromLatin1(QByteArray(view.line(i).data(), qsizetype(view.line(i).size())).toHex()) + u' '
                + view.lineText(i);
    return lines;
}

void setReveal(QWidget* presentation, unsigned ms)
{
    auto* reveal = control<QComboBox>(presentation, "ComboReveal");
    const int index = reveal->findData(ms);
    QVERIFY(index >= 0);
    reveal->setCurrentIndex(index);
}

} // namespace

void TestPresentation::init()
{
    dir_ = std::make_unique<ScratchFolder>();
}

void TestPresentation::cleanup()
{
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestPresentation::opensFullScreenOnTheWindowsScreen()
{
    Window w(dir_->path());
    QAction* action = presentAction(*w.form);
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), QStringLiteral("Present the draw"));
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    QVERIFY(!action->toolTip().isEmpty());
    QCOMPARE(action->statusTip(), action->toolTip());
    QVERIFY(w.form->actions().contains(action)); // in the window's context menu

    QCOMPARE(QGuiApplication::screens().size(), 1);
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    QVERIFY(presentation->isWindow());
    QVERIFY(presentation->isVisible());
    QVERIFY(presentation->windowState() & Qt::WindowFullScreen);
    QCOMPARE(presentation->screen(), w.form->screen());
    QCOMPARE(presentation->geometry(), presentation->screen()->geometry());
    // Large type, for a room: several times the list's.
    QVERIFY2(shownIn(presentation)->fontInfo().pixelSize() >= 3 * winnersOf(*w.form)->fontInfo().pixelSize(),
        qPrintable(QString::number(shownIn(presentation)->fontInfo().pixelSize())));
    // The window design's controls stay as they were.
    QCOMPARE(w.form->size(), w.form->minimumSize());
    QCOMPARE(w.form->size(), w.form->maximumSize());

    // Again: the same window, back in front.
    presentation->close();
    action->trigger();
    QCOMPARE(w.form->findChildren<QWidget*>(QStringLiteral("FormPresentation")).size(), 1);
    QVERIFY(presentation->isVisible() && presentation->isFullScreen());
    presentation->close();
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestPresentation::opensOnAnotherScreenWhenThereIsOne()
{
    if (!inChildTest()) {
        // Two screens of the offscreen platform, side by side, the second
        // one larger.
        const QString config = dir_->filePath(QStringLiteral("screens.json"));
        putFile(config,
            R"({"screens": [)"
            R"({"name": "Left", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "dpr": 1},)"
            R"({"name": "Right", "x": 1024, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
        const QByteArray previous = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
        const int failures = runChildTest("opensOnAnotherScreenWhenThereIsOne");
        qputenv("QT_QPA_PLATFORM", previous);
        QCOMPARE(failures, 0);
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    Window w(dir_->path());
    w.form->move(screens[0]->geometry().topLeft() + QPoint(20, 20));
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    QCOMPARE(w.form->screen(), screens[0]);
    QCOMPARE(presentation->screen(), screens[1]);
    QCOMPARE(presentation->geometry(), screens[1]->geometry());
    QVERIFY(presentation->isFullScreen());
    const int largeType = shownIn(presentation)->fontInfo().pixelSize();

    // The main window moved to the other screen: the presentation goes to
    // the first one, in type scaled to it.
    presentation->close();
    w.form->setScreen(screens[1]);
    w.form->move(screens[1]->geometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(w.form->screen(), screens[1]);
    presentAction(*w.form)->trigger();
    QCOMPARE(presentation->screen(), screens[0]);
    QCOMPARE(presentation->geometry(), screens[0]->geometry());
    QVERIFY(presentation->isFullScreen());
    QVERIFY2(shownIn(presentation)->fontInfo().pixelSize() < largeType,
        qPrintable(QStringLiteral("%1 on the smaller screen, %2 on the larger")
                       .arg(shownIn(presentation)->fontInfo().pixelSize())
                       .arg(largeType)));
    presentation->close();
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestPresentation::followsTheWinnersListAndItsFlash()
{
    Window w(dir_->path());
    // Names the display rule marks or isolates: a control, a right-to-left
    // name, a byte that is not UTF-8, a long one that wraps.
    addCompetitors(w,
        "Ann\n"
        "tab\there\n"
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 42\n"
        "odd\xFF"
        "byte\n"
            + QByteArray("long").repeated(60) + "\n");
    setUpDraw(*w.form, 5, false, true);
    // An earlier list: the presentation opens on what the list shows.
    winnersOf(*w.form)->appendLine("Extraction : earlier");
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    TLinesView* winners = winnersOf(*w.form);
    TLinesView* shown = shownIn(presentation);
    QCOMPARE(linesOf(*shown), linesOf(*winners));

    // At every pause the presentation shows what the list shows, the flash
    // colour included, painted before the pause.
    struct Seen {
        unsigned ms;
        QStringList list;
        QStringList shown;
        bool listRed;
        bool shownRed;
    };
    QList<Seen> seen;
    QList<QColor> painted;
    struct PaintSpy : QObject {
        QList<QColor>* colours;
        TLinesView* view;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                *colours << view->palette().color(QPalette::Base);
            return false;
        }
    } spy;
    spy.colours = &painted;
    spy.view = shown;
    shown->viewport()->installEventFilter(&spy);
    w.ui.onPause = [&](unsigned ms) {
        const QColor red(Qt::red);
        seen << Seen{ms, linesOf(*winners), linesOf(*shown), winners->palette().color(QPalette::Base) == red,
            !painted.isEmpty() && painted.last() == red};
    };
    w.ui.pauseMode = FakeUi::Pauses::FromEventLoop;
    control<QPushButton>(w.form.get(), "BitBtnMakeExtractions")->click();
    waitUntilIdle(*w.form);
    shown->viewport()->removeEventFilter(&spy);

    QVERIFY(seen.size() >= 3 + 5);
    for (const Seen& at : seen) {
        QCOMPARE(at.shown, at.list);
        QCOMPARE(at.shownRed, at.listRed);
    }
    QCOMPARE(seen[0].ms, 50u);
    QVERIFY(seen[0].shownRed);
    QVERIFY(!seen[1].shownRed);
    QVERIFY(seen[2].shownRed);
    QCOMPARE(winners->lineCount(), std::size_t{6});
    QCOMPARE(linesOf(*shown), linesOf(*winners));
    QCOMPARE(shown->palette().color(QPalette::Base), QApplication::palette(shown).color(QPalette::Base));

    // Clearing the list clears the presentation.
    w.click("BitBtnClearAllWinners");
    QCOMPARE(shown->lineCount(), std::size_t{0});
    presentation->close();
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestPresentation::drawKeysWorkWhereverTheFocusIs_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("toSetting"); // pressed in the reveal setting rather than the window
    QTest::addColumn<bool>("extracts");
    QTest::newRow("Enter") << int(Qt::Key_Return) << false << true;
    QTest::newRow("keypad Enter, in the setting") << int(Qt::Key_Enter) << true << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << false << true;
    QTest::newRow("Space, in the setting") << int(Qt::Key_Space) << true << true;
    QTest::newRow("B") << int(Qt::Key_B) << false << false;
    QTest::newRow("B, in the setting") << int(Qt::Key_B) << true << false;
}

void TestPresentation::drawKeysWorkWhereverTheFocusIs()
{
    QFETCH(int, key);
    QFETCH(bool, toSetting);
    QFETCH(bool, extracts);
    Window w(dir_->path());
    addCompetitors(w, "Ann\nBob\nCy\n");
    setUpDraw(*w.form, 2, false, false);
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    auto* setting = control<QComboBox>(presentation, "ComboReveal");
    const int revealChoice = setting->currentIndex();
    QWidget* target = toSetting ? static_cast<QWidget*>(setting) : presentation;
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

    // The backup action is the main window's, found when B comes: without
    // one, B does nothing.
    QAction* backup = w.form->findChild<QAction*>(QStringLiteral("ActionDrawBackup"));
    if (backup == nullptr) {
        QTest::keyClick(target, Qt::Key_B);
        QVERIFY(letQueuedWorkRun());
        QCOMPARE(winnersOf(*w.form)->lineCount(), std::size_t{0});
        backup = new QAction(w.form.get());
        backup->setObjectName(QStringLiteral("ActionDrawBackup"));
        w.form->addAction(backup);
    }
    QSignalSpy backups(backup, &QAction::triggered);

    QTest::keyClick(target, Qt::Key(key), modifiers);
    waitUntilIdle(*w.form);
    QVERIFY(letQueuedWorkRun());
    if (extracts) {
        QCOMPARE(winnersOf(*w.form)->lineCount(), std::size_t{3}); // the heading and two winners
        QCOMPARE(linesOf(*shownIn(presentation)), linesOf(*winnersOf(*w.form)));
        QCOMPARE(w.platform.tickCalls, 1);
    }
    QCOMPARE(backups.count(), extracts ? 0 : 1);
    // A key held down acts once: its repeats do nothing.
    const int ticks = w.platform.tickCalls;
    QKeyEvent repeat(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), true);
    QApplication::sendEvent(target, &repeat);
    waitUntilIdle(*w.form);
    QVERIFY(letQueuedWorkRun());
    QCOMPARE(w.platform.tickCalls, ticks);
    QCOMPARE(backups.count(), extracts ? 0 : 1);
    QCOMPARE(setting->currentIndex(), revealChoice); // the keys never reach the setting
    QVERIFY(presentation->isVisible());
    presentation->close();
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestPresentation::escapeSkipsTheDrawsPausesThenCloses()
{
    Window w(dir_->path());
    addCompetitors(w, "a\nb\nc\nd\ne\n");
    setUpDraw(*w.form, 3, false, false);
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    TLinesView* winners = winnersOf(*w.form);
    // The winners of this tick, drawn first without pauses.
    control<QPushButton>(w.form.get(), "BitBtnMakeExtractions")->click();
    waitUntilIdle(*w.form);
    const QStringList expected = linesOf(*winners);
    QCOMPARE(expected.size(), 4);

    // Now slowly, as the program pauses: the draw waits after its first
    // winner.
    setReveal(presentation, 5000);
    w.ui.pauseMode = FakeUi::Pauses::Real;
    QTest::keyClick(presentation, Qt::Key_Space);
    QVERIFY(w.form->isBusy());
    QTRY_COMPARE(winners->lineCount(), std::size_t{2});
    // Enter during the draw is dropped, as the main window drops its input;
    // Escape makes the rest at once and leaves the presentation open.
    QTest::keyClick(presentation, Qt::Key_Return);
    QTest::keyClick(presentation, Qt::Key_Escape);
    QCOMPARE(winners->lineCount(), std::size_t{4});
    QVERIFY(presentation->isVisible());
    waitUntilIdle(*w.form);
    QVERIFY(letQueuedWorkRun());
    QCOMPARE(w.platform.tickCalls, 2);
    QCOMPARE(linesOf(*winners), expected);
    QCOMPARE(linesOf(*shownIn(presentation)), expected);

    // With no draw under way, Escape closes it, and the main window goes on.
    QTest::keyClick(presentation, Qt::Key_Escape);
    QVERIFY(!presentation->isVisible());
    QVERIFY(w.form->isVisible());
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestPresentation::revealSlowsTheDrawButKeepsTheWinners()
{
    Window w(dir_->path());
    // Five names, all drawn without repetition: the tick gives rejected
    // draws, which take no reveal.
    addCompetitors(w, "alice\nBob\nbob\nbob \ncarol\n");
    setUpDraw(*w.form, 5, false, true);
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    const auto draw = [&w] {
        w.ui.pauses.clear();
        w.click("BitBtnMakeExtractions");
        return linesOf(*winnersOf(*w.form));
    };
    const QStringList plain = draw();
    const std::vector<unsigned> plainPauses = w.ui.pauses;
    QCOMPARE(plain.size(), 6);
    QVERIFY2(std::count(plainPauses.begin(), plainPauses.end(), 20u) > 5, "the fixture should reject a draw");

    setReveal(presentation, 1000);
    QCOMPARE(draw(), plain);
    std::vector<unsigned> revealPauses = w.ui.pauses;
    // One reveal after each winner but the last, each followed by the next
    // draw's own pause.
    QCOMPARE(std::count(revealPauses.begin(), revealPauses.end(), 1000u), 4);
    for (std::size_t i = 0; i < revealPauses.size(); ++i) {
        if (revealPauses[i] == 1000u) {
            QVERIFY(i + 1 < revealPauses.size());
            QCOMPARE(revealPauses[i + 1], 20u);
        }
    }
    std::erase(revealPauses, 1000u);
    QCOMPARE(revealPauses, plainPauses);

    // Closed, the presentation slows nothing.
    presentation->close();
    QCOMPARE(draw(), plain);
    QCOMPARE(w.ui.pauses, plainPauses);
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestPresentation::closesWithTheMainWindow()
{
    Window w(dir_->path());
    QWidget* presentation = present(w);
    QVERIFY(presentation != nullptr);
    w.form->close();
    waitUntilIdle(*w.form);
    QTRY_VERIFY(!w.form->isVisible());
    QVERIFY(!presentation->isVisible());
}

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
