// The competitor list view: it shows the register as numbered lines, only
// as far as the last ShowPlayers, and its text can be scrolled, selected and
// copied like a read-only memo's.
#include "app/playersview.h"
#include "competitors/players.h"
#include "competitors/shownlist.h"
#include "gui/fakeservices.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

using tombolix::TPlayers;
using tombolix::TPlayersView;

class TestPlayersView : public QObject {
    Q_OBJECT

private slots:
    void showsTheRegisterAsNumberedLines();
    void selectAllAndCopyTakeEveryLine();
    void copiesEveryKindOfNameAsTheWholeListDecodes();
    void mouseSelectionCopiesWhatWasDragged();
    void scrollsToTheLastLine();
};

namespace {

TPlayers playersNamed(int count, const std::string& prefix = "player")
{
    TPlayers players;
    for (int i = 1; i <= count; ++i)
        players.append(prefix + std::to_string(i));
    return players;
}

} // namespace

void TestPlayersView::showsTheRegisterAsNumberedLines()
{
    TPlayers players;
    players.append("Ann");
    players.append("");
    players.append("Bj\xc3\xb6rn \xff"); // invalid UTF-8 shows as a replacement character
    TPlayersView view;
    view.showPlayers(players);
    QCOMPARE(view.lineCount(), std::size_t{3});
    QCOMPARE(view.toPlainText(), QStringLiteral("1 Ann\n2 \n3 Bj\u00f6rn \ufffd"));

    // Names added later stay out of sight until the list is shown again.
    players.append("Late");
    QCOMPARE(view.lineCount(), std::size_t{3});
    QVERIFY(!view.toPlainText().contains(QStringLiteral("Late")));
    view.showPlayers(players);
    QCOMPARE(view.lineText(3), QStringLiteral("4 Late"));

    view.clear();
    QCOMPARE(view.lineCount(), std::size_t{0});
    QCOMPARE(view.toPlainText(), QString());
}

void TestPlayersView::selectAllAndCopyTakeEveryLine()
{
    const TPlayers players = playersNamed(5000);
    TPlayersView view;
    view.resize(296, 246);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showPlayers(players);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, view.toPlainText());
    QVERIFY(copied.startsWith(QStringLiteral("1 player1\n2 player2\n")));
    QVERIFY(copied.endsWith(QStringLiteral("\n5000 player5000")));
}

void TestPlayersView::copiesEveryKindOfNameAsTheWholeListDecodes()
{
    // The copy is made line by line, straight from the register; it must
    // equal the whole list decoded at once, whatever bytes the names hold.
    const std::string cut(tombolix::kLongestShownName - 1, 'x');
    const std::string names[] = {
        "plain",
        "",
        "Bj\xc3\xb6rn",
        "\xef\xbb\xbf"
        "bom",
        std::string("nul\0byte", 8),
        "lone \x80 continuation",
        "cut short \xe2\x82",
        "\xe2\x82",
        "overlong \xc0\x80 \xe0\x80\xaf",
        "surrogate \xed\xa0\x80",
        "beyond \xf4\x90\x80\x80 \xf5\x80",
        "four bytes \xf0\x9f\x98\x80",
        "\xff\xfe",
        cut + "\xe2\x82\xac tail", // a long name cut before a whole character
        cut + "\xe2\x82 tail", // ... and before a broken one
        cut + "\x80\x80\x80\x80 tail",
    };
    TPlayers players;
    for (const std::string& name : names)
        players.append(name);
    const std::string whole = tombolix::numberedPlayerList(players);
    const QString expected = QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size()));

    TPlayersView view;
    view.resize(296, 246);
    view.showPlayers(players);
    QCOMPARE(view.toPlainText(), expected);
    view.selectAll();
    QCOMPARE(view.selectedText(), expected);
    QGuiApplication::clipboard()->clear();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied != nullptr && copied->hasText());
    QCOMPARE(copied->data(QStringLiteral("text/plain")), expected.toUtf8());
}

void TestPlayersView::mouseSelectionCopiesWhatWasDragged()
{
    const TPlayers players = playersNamed(50);
    TPlayersView view;
    view.resize(296, 246);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showPlayers(players);
    QWidget* area = view.viewport();
    // From the start of the first line to the middle of the view.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(0, 1));
    QTest::mouseMove(area, QPoint(area->width() / 2, area->height() / 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
    const QString selected = view.selectedText();
    QVERIFY2(selected.startsWith(QStringLiteral("1 player1\n2 player2\n")), qPrintable(selected));
    QVERIFY(!selected.contains(QStringLiteral("player50")));
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
}

void TestPlayersView::scrollsToTheLastLine()
{
    const TPlayers players = playersNamed(1000);
    TPlayersView view;
    view.resize(296, 246);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showPlayers(players);
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    const std::size_t first = view.firstVisibleLine();
    // The end of the list is in sight, filling the view: a few lines, not one.
    QVERIFY(first > 900 && first < 999);
    // A fresh list starts at the top again, as a memo given new text does.
    view.showPlayers(players);
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});
    QTest::keyClick(&view, Qt::Key_PageDown);
    QVERIFY(view.firstVisibleLine() > 0);
}

QTEST_MAIN(TestPlayersView)
#include "tst_playersview.moc"
