// The program on a Wayland compositor: the real start-up, competitors given
// as on the command line, a click on "Make extractions" and a draw whose
// pauses really wait. Runs through Qt's Wayland plugin under a headless
// weston (run-under-weston), which also checks the windows' application id.
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "main/application.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGuiApplication>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace testing_support;

class TestWaylandDraw : public QObject {
    Q_OBJECT

private slots:
    void drawsOnWayland();
};

void TestWaylandDraw::drawsOnWayland()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    ScratchFolder folder;
    Window w(folder.path());
    // The real start-up names the application and shows its window.
    {
        auto windows = tombolix::startApplication(w.platform, w.ui);
        QVERIFY(QTest::qWaitForWindowExposed(windows.main.get()));
        windows.main->close();
    }

    tombolix::TFormMain& form = *w.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString names = folder.filePath(QStringLiteral("competitors.txt"));
    putFile(names, "Ann\nBob\nCid\nDee\n");
    form.AddPlayersFiles({names.toStdString()}); // as the command line gives them
    waitUntilIdle(form);
    QCOMPARE(form.players().size(), std::size_t(4));
    constexpr int kWinners = 30;
    control<QSpinBox>(&form, "SpinEditHowManyWinners")->setValue(kWinners);
    control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners")->setChecked(true);
    control<QCheckBox>(&form, "CheckBoxEnableVisualEffect")->setChecked(true);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } painted;
    control<QAbstractScrollArea>(&form, "MemoWinners")->viewport()->installEventFilter(&painted);
    w.ui.pauseMode = FakeUi::Pauses::Real;
    int paintsAtLastPause = 0;
    w.ui.onPause = [&](unsigned) { paintsAtLastPause = painted.paints; };

    w.click("BitBtnMakeExtractions");

    QCOMPARE(w.ui.pauses.size(), std::size_t(3 + kWinners));
    QVERIFY2(paintsAtLastPause >= kWinners, qPrintable(QString::number(paintsAtLastPause)));
    const QStringList lines = w.winners().split(u'\n');
    QCOMPARE(lines.size(), 1 + kWinners);
    QVERIFY(lines.first().startsWith(QStringLiteral("Extraction : ")));
    QCOMPARE(lines.last().left(3), QStringLiteral("30 "));
    QVERIFY(w.ui.errors.isEmpty());
    form.close();
}

QTEST_MAIN(TestWaylandDraw)
#include "tst_waylanddraw.moc"
