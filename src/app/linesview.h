#pragma once

#include "competitors/shownlist.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <compare>
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace tombolix {

struct LaidLine;
struct ShownLine;

// A read-only list of text lines that looks and behaves like a read-only
// memo: long lines wrap, a caret moves through the text by keyboard, text
// can be selected by keyboard and mouse and copied, and screen readers read
// it line by line. It shows either its own lines (appendLine, clear: the
// winners list) or the lines of a LineSource (showLines: the competitor
// list). It lays out only the lines in sight, so a million lines cost no
// more than ten. It scrolls by rows of text: a wrapped line taller than the
// view is read row by row to its end, by keys and by the wheel, while the
// scroll bar counts whole lines.
//
// Each line is shown as plain text decoded from UTF-8. A line that starts
// with a number and a blank shows the rest isolated, so that a right-to-left
// name cannot reorder its number; controls, invisible characters and bytes
// that are not UTF-8 are shown as a marked code, by the rule of showntext.h.
// Copies and the accessible text hold the characters themselves (U+FFFD for
// each byte that is not UTF-8).
class TLinesView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TLinesView(QWidget* parent = nullptr);
    ~TLinesView() override;

    // Empties the list and shows its own lines again.
    void clear();
    // Adds one line at the end of its own lines, byte for byte. The end of
    // the list stays in sight if it was, and one repaint is asked for.
    void appendLine(std::string_view bytes);
    // Line i of its own lines, byte for byte as added.
    std::string_view line(std::size_t i) const;

    // Shows the lines of `source` as a memo given new text: back at the top,
    // no selection. The first `unchanged` lines are the ones shown before,
    // so that a screen reader hears of the new ones only. The source must
    // outlive the list or the next call; it may grow meanwhile, and only
    // the lines it held here are shown until the next call.
    void showLines(const LineSource& source, std::size_t unchanged = 0);

    // Number of lines shown.
    std::size_t lineCount() const { return count_; }
    // Line i as shown (long lines cut), decoded.
    QString lineText(std::size_t i) const;
    // The whole list, lines joined by "\n".
    QString toPlainText() const;
    // The selected text, lines joined by "\n".
    QString selectedText() const;
    // The same text as UTF-8, made in one buffer: what a copy hands to the
    // clipboard.
    QByteArray selectedUtf8() const;
    // The first line in sight, and how many of its rows are scrolled above
    // the view (more than 0 only inside a wrapped line).
    std::size_t firstVisibleLine() const { return top_.line; }
    int firstVisibleRow() const { return top_.row; }
    // Where the caret stands: a line and a character offset in it.
    std::size_t cursorLine() const { return cursor_.line; }
    int cursorColumn() const { return cursor_.column; }

public slots:
    void selectAll();
    void copy() const;

signals:
    // Its own lines emptied, and line i added to them: what another view
    // follows the list by.
    void cleared();
    void lineAppended(std::size_t i);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class LinesViewAccessible;

    // A place in the list: a line and a character offset in its text.
    struct Place {
        std::size_t line = 0;
        int column = 0;
        bool operator<(const Place& other) const
        {
            return line < other.line || (line == other.line && column < other.column);
        }
        bool operator==(const Place& other) const = default;
    };
    // A row of text: row `row` of line `line` as laid out.
    struct Row {
        std::size_t line = 0;
        int row = 0;
        auto operator<=>(const Row& other) const = default;
    };

    int wrapWidth() const;
    // The room for text: the viewport's height within its margins.
    qreal room() const;
    ShownLine shownLine(std::size_t i) const;
    // Line i laid out, down to at least `room` pixels; kept for the next
    // time. laidRows lays it out down to at least `rows` rows, or whole.
    const LaidLine& laidOut(std::size_t i, qreal room) const;
    const LaidLine& laidRows(std::size_t i, int rows) const;
    // Line i laid out down to the row that holds `at`, a place in its shown
    // text.
    const LaidLine& laidThrough(std::size_t i, int at) const;
    // Forgets the layouts of the lines from `from` on.
    void forgetLayouts(std::size_t from);
    // Where the top of the view stands in its first line, in pixels.
    qreal topShift() const;

    // Scrolling (linesview_scroll.cpp).
    void updateScrollRange();
    // The first line that shows line i at the bottom of the view.
    std::size_t topShowingAtBottom(std::size_t i) const;
    // The last place the top of the view may take: the scroll bar's last
    // line, or a row inside it when the last line alone is taller than the
    // view.
    Row lastTop() const;
    // The row after `row`, and the one before it; false at either end.
    bool rowBelow(Row& row) const;
    bool rowAbove(Row& row) const;
    // The row that holds the character at `place`.
    Row rowOf(Place place) const;
    // Puts the top of the view at `top` (kept within the list).
    void scrollTo(Row top);
    void scrollRows(int rows);
    // The rows that fit in the view from its top.
    int rowsInView() const;
    // Scrolls as little as shows the character at `place`.
    void ensureVisible(Place place);
    // The place `rows` rows below (above, when negative) `from`, as near
    // its x as the row allows.
    Place placeRowsAway(Place from, int rows) const;

    Place placeAt(const QPoint& point) const;
    // Where the character at `place` is drawn in the viewport; empty when it
    // is out of sight.
    QRectF placeRect(Place place) const;
    bool hasSelection() const { return !(anchor_ == cursor_); }
    Place endPlace() const;
    int lineLength(std::size_t i) const { return static_cast<int>(lineText(i).size()); }
    // Moves the caret; the selection runs from the anchor, which follows the
    // caret unless `select`.
    void moveCursor(Place to, bool select);
    void setSelection(Place anchor, Place cursor);
    // The lines changed from line `from` on: a screen reader hears that the
    // old text lost `removed` characters at `removedAt`, and what came.
    void linesChanged(std::size_t from, int removedAt, int removed);

    // The accessible text: the lines joined by "\n". Offsets are counted in
    // UTF-16 units, from the lengths of the lines' bytes; where each line
    // starts is worked out when first asked for, and only once for the lines
    // that stay.
    qint64 lineStart(std::size_t line) const;
    int characterCount() const;
    // Where the "\n" before line i stands (0 for the first line).
    int joinOffset(std::size_t line) const;
    std::size_t lineAtOffset(int offset) const;
    int offsetOf(Place place) const;
    Place placeOf(int offset) const;
    // Whether a screen reader listens (or a test's ear).
    static bool screenReaderListens();
    // Tells a listening screen reader what changed.
    void tellCaret() const;
    void tellSelection() const;

    const LineSource* source_ = nullptr;
    LineList own_;
    std::size_t count_ = 0;
    Place anchor_;
    Place cursor_;
    bool selecting_ = false;
    Row top_; // the first row in sight
    bool movingBar_ = false; // the list sets the scroll bar itself
    int wheelRest_ = 0; // wheel turns short of a step
    mutable std::vector<qint64> starts_; // line i starts at starts_[i]; one more than lines known
    mutable std::unordered_map<std::size_t, std::unique_ptr<LaidLine>> laid_;
};

} // namespace tombolix
