// The line list of both lists: it shows the register as numbered lines, only
// as far as the last ShowPlayers, or lines added one by one; its text can be
// scrolled, walked with a caret, selected and copied like a read-only memo's,
// and a screen reader reads it line by line.
#include "app/linesaccessible.h"
#include "app/linesshown.h"
#include "app/linesview.h"
#include "competitors/players.h"
#include "competitors/shownlist.h"
#include "gui/fakeservices.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include <limits>

using tombolix::TLinesView;
using tombolix::TPlayers;

class TestLinesView : public QObject {
    Q_OBJECT

private slots:
    void showsTheRegisterAsNumberedLines();
    void selectAllAndCopyTakeEveryLine();
    void copiesEveryKindOfNameAsTheWholeListDecodes();
    void mouseSelectionCopiesWhatWasDragged();
    void scrollsToTheLastLine();
    void keysMoveTheCaret_data();
    void keysMoveTheCaret();
    void shiftKeysSelect();
    void pageKeysMoveByAPageAndScroll();
    void aWrappedLineTallerThanTheViewIsReadToItsEnd_data();
    void aWrappedLineTallerThanTheViewIsReadToItsEnd();
    void aTallLastLineScrollsNoFurtherThanItsEnd();
    void focusShowsAMarkAndTheCaret();
    void appendingKeepsTheEndInSightWithOneRepaint();
    void controlsAndInvisibleCharactersShowAsCodes();
    void separatorsKeepANameOnOneRow();
    void wrappedRowsStartPastTheNumber();
    void accessibleTextFollowsCaretAndSelection();
    void accessibleQuestionsAboutOneLineStayInThatLine();
    void screenReaderHearsEveryChange();
};

namespace {

// The competitor list's lines: the register as far as the last show.
struct Shown {
    // Binds the lines to the live register rather than to a snapshot: the first test appends a
    // name afterwards and expects it once the count is raised.
    explicit Shown(const TPlayers& players)
        : lines(players)
    {
    }
    // The argument supplies just the new count; the names still come from the register given to
    // the constructor, so both must be the same one. The result refers to this struct's own
    // member.
    const tombolix::LineSource& operator()(const TPlayers& players)
    {
        lines.setCount(players.size());
        return lines;
    }
    tombolix::NumberedPlayers lines;
};

TPlayers playersNamed(int count, const std::string& prefix = "player")
{
    TPlayers players;
    for (int i = 1; i <= count; ++i)
        players.append(prefix + std::to_string(i));
    return players;
}

} // namespace

void TestLinesView::showsTheRegisterAsNumberedLines()
{
    TPlayers players;
    players.append("Ann");
    // An empty name still takes a line, which then holds its number and one space.
    players.append("");
    players.append("Bj\xc3\xb6rn \xff"); // invalid UTF-8 reads as a replacement character
    TLinesView view;
    Shown shown(players);
    view.showLines(shown(players));
    // QCOMPARE wants the same type on both sides, hence the std::size_t around the plain number,
    // here and below.
    QCOMPARE(view.lineCount(), std::size_t{3});
    QCOMPARE(view.toPlainText(), QStringLiteral("1 Ann\n2 \n3 Bj\u00f6rn \ufffd"));

    // Names added later stay out of sight until the list is shown again.
    players.append("Late");
    // The register now holds four names, but the count set at the last show was three.
    QCOMPARE(view.lineCount(), std::size_t{3});
    QVERIFY(!view.toPlainText().contains(QStringLiteral("Late")));
    view.showLines(shown(players));
    // Lines are indexed from 0 and numbered from 1, so index 3 is the line that starts with 4.
    QCOMPARE(view.lineText(3), QStringLiteral("4 Late"));

    view.clear();
    QCOMPARE(view.lineCount(), std::size_t{0});
    QCOMPARE(view.toPlainText(), QString());
}

void TestLinesView::selectAllAndCopyTakeEveryLine()
{
    const TPlayers players = playersNamed(5000);
    TLinesView view;
    Shown shown(players);
    view.resize(296, 246);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showLines(shown(players));
    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // Comparing with the view's own text does not show that the text is right, so the known first
    // and last lines are checked as well. The last one has no line feed after it.
    QCOMPARE(copied, view.toPlainText());
    QVERIFY(copied.startsWith(QStringLiteral("1 player1\n2 player2\n")));
    QVERIFY(copied.endsWith(QStringLiteral("\n5000 player5000")));
}

void TestLinesView::copiesEveryKindOfNameAsTheWholeListDecodes()
{
    // The copy is made line by line, straight from the register; it must
    // equal the whole list decoded at once, whatever bytes the names hold.
    const std::string cut(tombolix::kLongestShownName - 1, 'x');
    // Some literals are split because a hex escape takes in any hex digit after it, such as the b
    // of "bom". The name with a zero byte needs its length of 8, or it would stop after "nul". The
    // names starting with cut have their next byte as the last one within kLongestShownName, so a
    // character of three bytes straddles that length.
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
    // The reference result: all lines as one run of bytes, decoded in a single call. Decoding line
    // by line must yield the same replacement characters in the same places.
    const std::string whole = tombolix::numberedPlayerList(players);
    // The size is passed along because one name holds a zero byte, at which a plain C string would
    // end.
    const QString expected = QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size()));

    TLinesView view;
    Shown shown(players);
    view.resize(296, 246);
    view.showLines(shown(players));
    QCOMPARE(view.toPlainText(), expected);
    // Called directly instead of through keys, so this view needs neither to be shown nor to have
    // the focus.
    view.selectAll();
    QCOMPARE(view.selectedText(), expected);
    QGuiApplication::clipboard()->clear();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // The clipboard keeps ownership of this object, so it is read here and not deleted.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied != nullptr && copied->hasText());
    // The bytes offered are the decoded text encoded again: a broken byte leaves as the three
    // bytes of the replacement character, not as it stood in the register.
    QCOMPARE(copied->data(QStringLiteral("text/plain")), expected.toUtf8());
}

void TestLinesView::mouseSelectionCopiesWhatWasDragged()
{
    const TPlayers players = playersNamed(50);
    TLinesView view;
    Shown shown(players);
    view.resize(296, 246);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showLines(shown(players));
    // In a scroll area the viewport receives the mouse events, and the points below count from its
    // corner.
    QWidget* area = view.viewport();
    // From the start of the first line to the middle of the view.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(0, 1));
    QTest::mouseMove(area, QPoint(area->width() / 2, area->height() / 2));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
    const QString selected = view.selectedText();
    QVERIFY2(selected.startsWith(QStringLiteral("1 player1\n2 player2\n")), qPrintable(selected));
    // The drag ends halfway down the view, far above the fiftieth line.
    QVERIFY(!selected.contains(QStringLiteral("player50")));
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
}

void TestLinesView::scrollsToTheLastLine()
{
    const TPlayers players = playersNamed(1000);
    TLinesView view;
    Shown shown(players);
    view.resize(296, 246);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.showLines(shown(players));
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    // The last index is 999. If the list scrolled until the last line stood alone at the top, this
    // would be 999 and fail; a filled view of some twenty lines would give about 980.
    const std::size_t first = view.firstVisibleLine();
    // The end of the list is in sight, filling the view: a few lines, not one.
    QVERIFY(first > 900 && first < 999);
    // A fresh list starts at the top again, as a memo given new text does.
    view.showLines(shown(players));
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});
    QTest::keyClick(&view, Qt::Key_PageDown);
    QVERIFY(view.firstVisibleLine() > 0);
}

namespace {

// A list of lines added one by one, shown in a window of the memo's size.
struct Memo {
    // The view has its size before the first line arrives; tests that need a smaller one resize it
    // afterwards.
    explicit Memo(const QList<QByteArray>& lines)
    {
        view.resize(296, 246);
        for (const QByteArray& line : lines)
            view.appendLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    }
    // Qt gives a widget the keyboard focus only while its window is active, so activation is
    // awaited first. The result is false if either step fails, and callers stop there.
    bool showFocused()
    {
        view.show();
        if (!QTest::qWaitForWindowActive(&view))
            return false;
        view.setFocus();
        return view.hasFocus();
    }
    // QAccessible owns the interface it returns, so callers do not delete it; it is of use only as
    // long as the view exists.
    QAccessibleTextInterface* text() { return QAccessible::queryAccessibleInterface(&view)->textInterface(); }
    TLinesView view;
};

// The offsets are required by the call but not needed here. The text returned includes the closing
// line feed, except on the last line.
QString lineAtCaret(QAccessibleTextInterface* text)
{
    int start = -1;
    int end = -1;
    return text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
}

// Pixels of `colour` in the list's picture.
int pixelsOf(TLinesView& view, const QColor& colour)
{
    // grab paints the viewport into a picture even when the window is not shown, and at a scale
    // factor above 1 the picture has more pixels than the view's size says.
    const QImage image = view.viewport()->grab().toImage();
    // Adds 1 for each pixel of exactly this colour, so smoothed letter edges in a mixed colour do
    // not count.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    }
    return count;
}

} // namespace

void TestLinesView::keysMoveTheCaret_data()
{
    // Keys pressed from the start of the text, and where the caret is then.
    QTest::addColumn<QList<int>>("keys"); // key | modifiers
    QTest::addColumn<qulonglong>("line");
    // Columns count UTF-16 units. The test's four lines are 23, 7, 6 and 7 units long, and the
    // smiley in the third takes two of them.
    QTest::addColumn<int>("column");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << 1ull << 0;
    QTest::newRow("down twice") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2ull << 0;
    // On the last line there is nowhere to go, so the caret keeps both its line and its column.
    QTest::newRow("down past the end") << QList<int>{ctrl | Qt::Key_End, Qt::Key_Down} << 3ull << 7;
    QTest::newRow("up at the top") << QList<int>{Qt::Key_Up} << 0ull << 0;
    QTest::newRow("end") << QList<int>{Qt::Key_End} << 0ull << 23;
    // Column 23 does not exist in "1 alpha", so the caret lands at that line's end, column 7.
    QTest::newRow("end then down keeps what fits") << QList<int>{Qt::Key_End, Qt::Key_Down} << 1ull << 7;
    QTest::newRow("home") << QList<int>{Qt::Key_Down, Qt::Key_End, Qt::Key_Home} << 1ull << 0;
    QTest::newRow("ctrl end") << QList<int>{ctrl | Qt::Key_End} << 3ull << 7;
    QTest::newRow("ctrl end, ctrl home") << QList<int>{ctrl | Qt::Key_End, ctrl | Qt::Key_Home} << 0ull << 0;
    QTest::newRow("right") << QList<int>{Qt::Key_Right, Qt::Key_Right} << 0ull << 2;
    QTest::newRow("right over a line end") << QList<int>{Qt::Key_End, Qt::Key_Right} << 1ull << 0;
    // From column 0 of the second line the caret steps back over the line feed to column 23 of the
    // first.
    QTest::newRow("left over a line start") << QList<int>{Qt::Key_Down, Qt::Key_Left} << 0ull << 23;
    // The steps go to 1, then 2, then straight to 4: column 3 would lie inside the surrogate pair.
    QTest::newRow("right over a surrogate pair")
        << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 2ull << 4;
}

void TestLinesView::keysMoveTheCaret()
{
    QFETCH(QList<int>, keys);
    QFETCH(qulonglong, line);
    QFETCH(int, column);
    Memo memo({"Extraction : 2024-01-02", "1 alpha", "2 \xf0\x9f\x98\x80 x", "3 bravo"});
    QVERIFY(memo.showFocused());
    // Key and modifiers share one int. The mask separates them again: the bits inside it are the
    // modifiers, the rest is the key.
    for (const int key : keys)
        QTest::keyClick(&memo.view, Qt::Key(key & ~Qt::KeyboardModifierMask),
            Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(memo.view.cursorLine(), std::size_t(line));
    QCOMPARE(memo.view.cursorColumn(), column);
    QCOMPARE(memo.view.selectedText(), QString()); // moving selects nothing
}

void TestLinesView::shiftKeysSelect()
{
    Memo memo({"Extraction : x", "1 alpha", "2 bravo"});
    QVERIFY(memo.showFocused());
    QTest::keyClick(&memo.view, Qt::Key_Down);
    // The selection runs from column 0 of one line to column 0 of the next, so it takes in the
    // line feed but nothing of "2 bravo".
    QTest::keyClick(&memo.view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(memo.view.selectedText(), QStringLiteral("1 alpha\n"));
    QTest::keyClick(&memo.view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(memo.view.selectedText(), QStringLiteral("1 alpha\n2 bravo"));
    QTest::keyClick(&memo.view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(memo.view.selectedText(), QStringLiteral("1 alpha\n2 brav"));
    // The anchor stays at the start of "1 alpha" while the caret jumps above it, so the selection
    // turns round and now holds the first line.
    QTest::keyClick(&memo.view, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(memo.view.selectedText(), QStringLiteral("Extraction : x\n"));
    // The text stays as it was: the list is read-only.
    QTest::keyClicks(&memo.view, QStringLiteral("zz"));
    QTest::keyClick(&memo.view, Qt::Key_Delete);
    QTest::keyClick(&memo.view, Qt::Key_Return);
    QCOMPARE(memo.view.toPlainText(), QStringLiteral("Extraction : x\n1 alpha\n2 bravo"));
}

void TestLinesView::pageKeysMoveByAPageAndScroll()
{
    const TPlayers players = playersNamed(1000);
    TLinesView view;
    Shown shown(players);
    view.resize(296, 246);
    view.showLines(shown(players));
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_PageDown);
    const std::size_t page = view.cursorLine();
    QVERIFY2(page > 5 && page < 30, qPrintable(QString::number(page)));
    QVERIFY(view.firstVisibleLine() > 0 && view.firstVisibleLine() <= page);
    QTest::keyClick(&view, Qt::Key_PageDown);
    // Holds because each of these lines fits on one row, so equal pages cover equal numbers of
    // lines.
    QCOMPARE(view.cursorLine(), 2 * page);
    QTest::keyClick(&view, Qt::Key_PageUp);
    QCOMPARE(view.cursorLine(), page);
    // The caret stays in sight: far down, then back at the top.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.cursorLine(), std::size_t{999});
    QVERIFY(view.firstVisibleLine() > 900);
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(view.cursorLine(), std::size_t{998});
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.firstVisibleLine(), std::size_t{0});
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.cursorLine(), std::size_t{40});
    QVERIFY(view.firstVisibleLine() > 20 && view.firstVisibleLine() <= 40);
}

void TestLinesView::aWrappedLineTallerThanTheViewIsReadToItsEnd_data()
{
    // These words steer the step function in the test below; one that is neither "down" nor "page
    // down" is taken as the wheel.
    QTest::addColumn<QString>("how");
    QTest::newRow("down key") << QStringLiteral("down");
    QTest::newRow("page down key") << QStringLiteral("page down");
    QTest::newRow("wheel") << QStringLiteral("wheel");
}

void TestLinesView::aWrappedLineTallerThanTheViewIsReadToItsEnd()
{
    // A name of thousands of characters wraps to hundreds of rows in a small
    // view; its last characters must come into sight.
    QFETCH(QString, how);
    std::string name;
    for (int i = 0; name.size() < 9000; ++i)
        name += "word" + std::to_string(i) + " ";
    name += "LAST";
    Memo memo({"Extraction : x", QByteArray::fromStdString("1 " + name), "2 after"});
    memo.view.resize(160, 120);
    QVERIFY(memo.showFocused());
    QAccessibleTextInterface* text = memo.text();
    const QString all = memo.view.toPlainText();
    const int last = static_cast<int>(all.indexOf(QStringLiteral("LAST"))) + 3;
    const int start = static_cast<int>(all.indexOf(QStringLiteral("1 word0")));
    QTest::keyClick(&memo.view, Qt::Key_Home, Qt::ControlModifier); // lines added keep the end in sight
    QVERIFY(text->characterRect(start).isValid());
    QVERIFY(text->characterRect(last).isEmpty()); // far below the view

    const auto step = [&] {
        if (how == QStringLiteral("down")) {
            QTest::keyClick(&memo.view, Qt::Key_Down);
        } else if (how == QStringLiteral("page down")) {
            QTest::keyClick(&memo.view, Qt::Key_PageDown);
        } else {
            const QPointF at(20, 20);
            QWheelEvent wheel(at, memo.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(memo.view.viewport(), &wheel);
        }
    };
    const QRect area(memo.view.viewport()->mapToGlobal(QPoint(0, 0)), memo.view.viewport()->size());
    int steps = 0;
    while (!area.contains(text->characterRect(last)) && steps < 10000) {
        step();
        ++steps;
    }
    // Shown by scrolling inside the line: its start is out of sight above.
    QVERIFY2(area.contains(text->characterRect(last)), qPrintable(QString::number(steps)));
    QVERIFY(steps > 10);
    QCOMPARE(memo.view.firstVisibleLine(), std::size_t{1});
    QVERIFY(memo.view.firstVisibleRow() > 50);
    QVERIFY(text->characterRect(start).isEmpty());
    if (how != QStringLiteral("wheel"))
        QCOMPARE(memo.view.cursorLine(), std::size_t{1});
    // What is painted changes as the view scrolls on to the next line.
    const QImage before = memo.view.viewport()->grab().toImage();
    for (int i = 0; i < 5; ++i)
        step();
    QVERIFY(memo.view.viewport()->grab().toImage() != before);
    QVERIFY(text->characterRect(static_cast<int>(all.indexOf(QStringLiteral("2 after")))).isValid());

    // The wheel goes back up the same way, to the top of the list.
    for (int i = 0; i < 10000 && (memo.view.firstVisibleLine() != 0 || memo.view.firstVisibleRow() != 0); ++i) {
        QWheelEvent wheel(QPointF(20, 20), memo.view.viewport()->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo.view.viewport(), &wheel);
    }
    QCOMPARE(memo.view.firstVisibleLine(), std::size_t{0});
    QCOMPARE(memo.view.firstVisibleRow(), 0);
    QVERIFY(text->characterRect(start).isValid());
}

void TestLinesView::aTallLastLineScrollsNoFurtherThanItsEnd()
{
    // The last line alone, taller than the view: the wheel stops where its
    // last row is at the bottom, and the end key shows it there.
    const std::string name(9000, 'x');
    Memo memo({QByteArray::fromStdString("1 " + name)});
    memo.view.resize(160, 120);
    QVERIFY(memo.showFocused());
    QAccessibleTextInterface* text = memo.text();
    const int last = text->characterCount() - 1;
    const QRect area(memo.view.viewport()->mapToGlobal(QPoint(0, 0)), memo.view.viewport()->size());
    QVERIFY(!area.contains(text->characterRect(last)));
    QTest::keyClick(&memo.view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(area.contains(text->characterRect(last)));
    const int endRow = memo.view.firstVisibleRow();
    QVERIFY(endRow > 50);
    QTest::keyClick(&memo.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo.view.firstVisibleRow(), 0);
    for (int i = 0; i < endRow; ++i) {
        QWheelEvent wheel(QPointF(20, 20), memo.view.viewport()->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo.view.viewport(), &wheel);
    }
    QCOMPARE(memo.view.firstVisibleRow(), endRow);
    QVERIFY(area.contains(text->characterRect(last)));
}

void TestLinesView::focusShowsAMarkAndTheCaret()
{
    // Colours no text uses, so that only the mark and the caret can make them.
    Memo memo({"Extraction : x", "1 alpha"});
    QPalette palette = memo.view.palette();
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::Text, QColor(0x65, 0x43, 0x21));
    memo.view.setPalette(palette);
    QVERIFY(memo.showFocused());
    QTest::keyClick(&memo.view, Qt::Key_End); // the caret after the text, clear of its letters
    // Counted while the caret is painted, so that the count without focus can be subtracted from
    // it below.
    const int textWhenFocused = pixelsOf(memo.view, QColor(0x65, 0x43, 0x21));
    // The right side is 1084, about the length of one outline around the 296 x 246 view, so a mark
    // one pixel thick would not be enough.
    QVERIFY(pixelsOf(memo.view, QColor(0x12, 0x34, 0x56)) > 2 * (246 + 296));
    memo.view.clearFocus();
    QVERIFY(!memo.view.hasFocus());
    QCOMPARE(pixelsOf(memo.view, QColor(0x12, 0x34, 0x56)), 0);
    // The caret: a text-coloured bar as high as the line, gone without focus.
    QVERIFY2(textWhenFocused >= pixelsOf(memo.view, QColor(0x65, 0x43, 0x21)) + 10,
        qPrintable(QString::number(textWhenFocused)));
    // An empty list shows the caret too.
    memo.view.clear();
    memo.view.setFocus();
    // With no lines left there are no letters, so the text-coloured pixels found here belong to
    // the caret.
    QVERIFY(pixelsOf(memo.view, QColor(0x65, 0x43, 0x21)) >= 10);
}

void TestLinesView::appendingKeepsTheEndInSightWithOneRepaint()
{
    Memo memo({});
    memo.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo.view));
    // Counts paint events and returns false, so the view still receives each one and paints as
    // usual. It is installed after the window was exposed, which keeps the first paint out of the
    // count.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    memo.view.viewport()->installEventFilter(&paints);
    QScrollBar* bar = memo.view.verticalScrollBar();
    for (int i = 1; i <= 100; ++i) {
        // The lengths run from 0 to 180 letters in turn, so some lines wrap to several rows and
        // the end moves by uneven amounts.
        memo.view.appendLine(std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 7) * 30, 'n'));
        QCOMPARE(paints.count, 0); // asks for a repaint, paints nothing itself
        QCOMPARE(bar->value(), bar->maximum());
    }
    QVERIFY(bar->maximum() > 50);
    // Qt merges pending repaint requests for a widget, so a hundred appends lead to one paint when
    // the events are finally handled.
    QCoreApplication::processEvents();
    QCOMPARE(paints.count, 1);
    // Scrolled up, the list stays where the user put it.
    bar->setValue(10);
    memo.view.appendLine("101 late");
    QCOMPARE(bar->value(), 10);
    // paints is declared after memo and so destroyed before it; the filter comes off while both
    // exist.
    memo.view.viewport()->removeEventFilter(&paints);
}

void TestLinesView::controlsAndInvisibleCharactersShowAsCodes()
{
    // A name with a right-to-left override looks like another name unless
    // the override is shown; so do zero-width and joining characters.
    struct Case {
        const char* name;
        QByteArray tricky;
        QByteArray lookalike;
    };
    const Case cases[] = {
        {"right-to-left override",
            "1 \xe2\x80\xae"
            "nimda",
            "1 admin"},
        {"zero-width space", "1 ad\xe2\x80\x8bmin", "1 admin"},
        {"byte-order mark",
            "1 \xef\xbb\xbf"
            "admin",
            "1 admin"},
        {"isolate",
            "1 \xe2\x81\xa7"
            "nimda\xe2\x81\xa9",
            "1 admin"},
        {"left-to-right mark", "1 admin\xe2\x80\x8e", "1 admin"},
        {"word joiner", "1 ad\xe2\x81\xa0min", "1 admin"},
        {"no-break space at the end", "1 admin\xc2\xa0", "1 admin"},
        {"no-break space at the start",
            "1 \xc2\xa0"
            "admin",
            "1  admin"},
        {"tag character", "1 admin\xf3\xa0\x80\xa0", "1 admin"},
        // As the draw record marks them: "Bob " is not "Bob".
        {"blank at the end", "1 admin ", "1 admin"},
    };
    for (const Case& c : cases) {
        Memo tricky({c.tricky});
        Memo lookalike({c.lookalike});
        QVERIFY2(tricky.view.viewport()->grab().toImage() != lookalike.view.viewport()->grab().toImage(), c.name);
        // The text itself keeps the character.
        QCOMPARE(tricky.view.toPlainText(), QString::fromUtf8(c.tricky));
        tricky.view.selectAll();
        QCOMPARE(tricky.view.selectedUtf8(), c.tricky);
    }
    // A byte that is not UTF-8 shows as its code, not as the replacement
    // character that the text holds for it.
    Memo invalid({"1 admin\xff"});
    Memo replacement({"1 admin\xef\xbf\xbd"});
    QVERIFY(invalid.view.viewport()->grab().toImage() != replacement.view.viewport()->grab().toImage());
    QCOMPARE(invalid.view.toPlainText(), QStringLiteral("1 admin\ufffd"));
    // A plain name looks as it did.
    Memo one({"1 admin"});
    Memo two({"1 admin"});
    QCOMPARE(one.view.viewport()->grab().toImage(), two.view.viewport()->grab().toImage());
}

void TestLinesView::separatorsKeepANameOnOneRow()
{
    // Paragraph and line separators, and the two noncharacters the text
    // layout takes for frame marks, stay inside their line, on its one row.
    const QByteArray names[] = {"1 a\xe2\x80\xa9z", "1 a\xe2\x80\xa8z", "1 a\xef\xb7\x90z", "1 a\xef\xb7\x91z",
        QByteArray("1 a\rz"), QByteArray("1 a\x0bz"), QByteArray("1 a\xc2\x85z")};
    for (const QByteArray& name : names) {
        Memo memo({name, "2 next"});
        memo.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo.view));
        QCOMPARE(memo.view.lineCount(), std::size_t{2});
        QAccessibleTextInterface* text = memo.text();
        // In "1 a", separator, "z", the a is at offset 2 and the z at 4. The line feed is at 5, so
        // the next line begins at 6.
        const QRect first = text->characterRect(2);
        const QRect last = text->characterRect(4);
        QVERIFY2(!first.isEmpty() && !last.isEmpty(), name.constData());
        // The message is percent-encoded, because the separators themselves would be invisible or
        // break the line in the test log.
        QVERIFY2(first.top() == last.top(), name.toPercentEncoding().constData());
        QVERIFY(last.left() > first.left());
        QVERIFY(text->characterRect(6).top() > first.top()); // the next line, below
        QCOMPARE(memo.view.line(0), std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
        memo.view.close();
    }
}

void TestLinesView::wrappedRowsStartPastTheNumber()
{
    // A name of "Bob", blanks and "2 Zoe" must not show a row that starts
    // at the left edge with "2 Zoe", as a second winner line would.
    const QFont font = QApplication::font();
    const qreal number = QFontMetricsF(font).horizontalAdvance(QStringLiteral("1 "));
    for (const std::string& line : {"1 Bob" + std::string(60, ' ') + "2 Zoe", "1 " + std::string(400, 'x'),
             std::string("Extractions of a very long heading without a number, wrapped at last")
                 + std::string(80, 'y')}) {
        tombolix::LaidLine laid;
        laid.line = tombolix::makeShownLine(line);
        tombolix::layOutLine(laid, 200, std::numeric_limits<qreal>::infinity(), font, QApplication::palette());
        QVERIFY2(laid.layout.lineCount() >= 2, line.c_str());
        QCOMPARE(laid.layout.lineAt(0).x(), 0.0);
        const qreal indent = laid.line.isolatedFrom > 0 ? number : 1;
        for (int row = 1; row < laid.layout.lineCount(); ++row) {
            const QTextLine text = laid.layout.lineAt(row);
            QVERIFY2(text.x() >= indent, line.c_str());
            QVERIFY(text.x() + text.naturalTextWidth() <= 200 + 0.5);
        }
    }
}

void TestLinesView::accessibleTextFollowsCaretAndSelection()
{
    Memo memo({"Extraction : x", "1 alpha", "2 bravo"});
    QVERIFY(memo.showFocused());
    QAccessibleTextInterface* text = memo.text();
    QVERIFY(text != nullptr);
    QTest::keyClick(&memo.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(text->cursorPosition(), 0);
    QCOMPARE(lineAtCaret(text), QStringLiteral("Extraction : x\n"));
    QTest::keyClick(&memo.view, Qt::Key_Down);
    // "Extraction : x" has 14 characters and its line feed is one more, so the second line starts
    // at 15.
    QCOMPARE(text->cursorPosition(), 15);
    QCOMPARE(lineAtCaret(text), QStringLiteral("1 alpha\n"));
    QTest::keyClick(&memo.view, Qt::Key_Down);
    QCOMPARE(lineAtCaret(text), QStringLiteral("2 bravo"));

    // A screen reader moves the caret itself.
    text->setCursorPosition(17);
    // Offset 17 less the line's start at 15 gives column 2, just before "alpha".
    QCOMPARE(memo.view.cursorLine(), std::size_t{1});
    QCOMPARE(memo.view.cursorColumn(), 2);
    QCOMPARE(text->cursorPosition(), 17);

    // The selection, by keys, by the screen reader, by the mouse.
    QCOMPARE(text->selectionCount(), 0);
    QTest::keyClick(&memo.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, text->characterCount());
    // The three lines have 14, 7 and 7 characters, and two line feeds join them: 30.
    QCOMPARE(end, 30);
    // The end is exclusive: "alpha" takes 17 to 21, and 22 is its line feed.
    text->setSelection(0, 17, 22);
    QCOMPARE(memo.view.selectedText(), QStringLiteral("alpha"));
    text->selection(0, &start, &end);
    QCOMPARE(start, 17);
    QCOMPARE(end, 22);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QTest::keyClick(&memo.view, Qt::Key_Right, Qt::ShiftModifier);
    text->selection(0, &start, &end);
    QCOMPARE(end - start, 1);

    // Character extents on screen, and back.
    const QRect a = text->characterRect(17);
    QVERIFY(!a.isEmpty());
    // The way back from a point on the screen must find the same character.
    QCOMPARE(text->offsetAtPoint(a.center()), 17);
    QVERIFY(text->characterRect(18).left() > a.left());
    QVERIFY(text->characterRect(25).top() > a.top());
    const QRect b = text->characterRect(25);
    // One pixel inside the left edge is nearer to the front of the letter than to its back, so the
    // caret goes before it. The view takes its own coordinates, hence the mapping from the screen.
    QTest::mouseClick(memo.view.viewport(), Qt::LeftButton, {},
        memo.view.viewport()->mapFromGlobal(QPoint(b.left() + 1, b.center().y())));
    QCOMPARE(text->cursorPosition(), 25);

    // Attribute runs cover every offset, up to the end of the text.
    for (int offset = 0; offset <= text->characterCount(); ++offset) {
        text->attributes(offset, &start, &end);
        // At the very end there is no character left to cover, so an empty run is accepted for
        // that one offset.
        QVERIFY2(
            start <= offset && (offset < end || offset == text->characterCount()), qPrintable(QString::number(offset)));
    }
    // Offset 20 lies inside the second line, and its run is that whole line with the line feed, 15
    // to 23.
    text->attributes(20, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("1 alpha\n"));
}

void TestLinesView::accessibleQuestionsAboutOneLineStayInThatLine()
{
    // With this many lines, a question answered by building the whole text each time would be
    // costly; the answers below concern single lines.
    const TPlayers players = playersNamed(200000, "name");
    TLinesView view;
    Shown shown(players);
    view.resize(296, 246);
    view.showLines(shown(players));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("1 name1\n"));
    // "1 name1" and its line feed take offsets 0 to 7, so the second line starts at 8 and its word
    // at 10. Offset 11 is the a of "name2".
    QCOMPARE(text->textAtOffset(11, QAccessible::WordBoundary, &start, &end), QStringLiteral("name2"));
    QCOMPARE(start, 10);
    QCOMPARE(text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("2 name2\n"));
    QCOMPARE(text->textBeforeOffset(9, QAccessible::LineBoundary, &start, &end), QStringLiteral("1 name1\n"));
    QCOMPARE(text->textAtOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("a"));
    QCOMPARE(text->textBeforeOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("n"));
    QCOMPARE(text->textAfterOffset(3, QAccessible::CharBoundary, &start, &end), QStringLiteral("m"));
    // The last line, through the caret.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
        QStringLiteral("200000 name200000"));
    QCOMPARE(end, text->characterCount());
    // The range reaches 10 past the end and must be cut there, leaving the last six characters.
    QCOMPARE(text->text(end - 6, end + 10), QStringLiteral("200000"));
    // A longer register, shown again: the lines shown before stay known.
    TPlayers more = playersNamed(200001, "name");
    Shown grown(more);
    view.showLines(grown(more));
    // The offset just after the last character belongs to the last line, although no character
    // stands there.
    QCOMPARE(text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end),
        QStringLiteral("200001 name200001"));
}

void TestLinesView::screenReaderHearsEveryChange()
{
    // One event in a common form. A selection has two numbers, so its start goes into position and
    // its end, as digits, into text.
    struct Heard {
        QAccessible::Event type;
        int position;
        QString text;
    };
    // Static, so that the listener can reach it without capturing anything. It keeps its content
    // between runs and is cleared for that reason.
    static QList<Heard> heard;
    heard.clear();
    tombolix::listenToLineLists([](QAccessibleEvent* event) {
        // The listener may be told of other objects too; events that do not come from a line list
        // are dropped.
        if (!qobject_cast<TLinesView*>(event->object()))
            return;
        switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            heard << Heard{event->type(), inserted->changePosition(), inserted->textInserted()};
            break;
        }
        case QAccessible::TextRemoved: {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            heard << Heard{event->type(), removed->changePosition(), removed->textRemoved()};
            break;
        }
        case QAccessible::TextCaretMoved:
            heard << Heard{event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}};
            break;
        case QAccessible::TextSelectionChanged: {
            const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
            heard << Heard{event->type(), selection->selectionStart(), QString::number(selection->selectionEnd())};
            break;
        }
        default: break;
        }
    });
    // A failing QCOMPARE returns from the test at once, so the listener is taken off by a guard
    // and not by a last statement.
    const auto restore = qScopeGuard([] { tombolix::listenToLineLists(nullptr); });
    // Hands over what was heard and leaves the list empty, so each check sees just the events
    // since the one before.
    const auto take = [] { return std::exchange(heard, {}); };

    Memo memo({});
    memo.view.appendLine("Extraction : x");
    memo.view.appendLine("1 a");
    QList<Heard> got = take();
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].type, QAccessible::TextInserted);
    QCOMPARE(got[0].position, 0);
    QCOMPARE(got[0].text, QStringLiteral("Extraction : x"));
    // The second line is inserted at the old end, 14, and its text begins with the line feed that
    // now joins it to the first.
    QCOMPARE(got[1].position, 14);
    QCOMPARE(got[1].text, QStringLiteral("\n1 a"));

    QVERIFY(memo.showFocused());
    // Showing and focusing the view may be announced as well, so those events are discarded.
    take();
    QTest::keyClick(&memo.view, Qt::Key_Down);
    got = take();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].type, QAccessible::TextCaretMoved);
    QCOMPARE(got[0].position, 15);
    QTest::keyClick(&memo.view, Qt::Key_A, Qt::ControlModifier);
    got = take();
    QVERIFY(!got.isEmpty());
    QCOMPARE(got.last().type, QAccessible::TextSelectionChanged);
    QCOMPARE(got.last().position, 0);
    // 14 characters, a line feed and the 3 of "1 a" make 18.
    QCOMPARE(got.last().text, QStringLiteral("18"));

    memo.view.clear();
    got = take();
    QVERIFY(got.size() >= 2);
    QCOMPARE(got[0].type, QAccessible::TextRemoved);
    QCOMPARE(got[0].position, 0);
    QCOMPARE(got[0].text.size(), 18);
    // Removal comes first and the caret last, so a listener hears where the caret is after the
    // text has gone.
    QCOMPARE(got.last().type, QAccessible::TextCaretMoved);
    QCOMPARE(got.last().position, 0);

    // The competitor list: a load tells the lines it added, a clear all.
    TPlayers players = playersNamed(2);
    Shown shown(players);
    memo.view.showLines(shown(players));
    got = take();
    QCOMPARE(got[0].type, QAccessible::TextInserted);
    QCOMPARE(got[0].text, QStringLiteral("1 player1\n2 player2"));
    players.append("player3");
    // The 2 says how many lines were already shown, so the third alone is announced as new.
    memo.view.showLines(shown(players), 2);
    got = take();
    QCOMPARE(got[0].type, QAccessible::TextInserted);
    // Two lines of 9 characters and the line feed between them make 19, the old end of the text.
    QCOMPARE(got[0].position, 19);
    QCOMPARE(got[0].text, QStringLiteral("\n3 player3"));
    memo.view.clear();
    got = take();
    QCOMPARE(got[0].type, QAccessible::TextRemoved);
    // The 19 characters from before and the 10 of the added line, its line feed included.
    QCOMPARE(got[0].text.size(), 29);
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the test class is declared in a source file and not in a header.
QTEST_MAIN(TestLinesView)
#include "tst_linesview.moc"
