#pragma once

#include "competitors/shownlist.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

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
// more than ten, and scrolls by whole lines, as log viewers do.
//
// Each line is shown as plain text decoded from UTF-8. A line that starts
// with a number and a blank shows the rest isolated, so that a right-to-left
// name cannot reorder its number; controls and invisible characters (see
// shownAsCode) are shown as a marked code. Copies and the accessible text
// hold the characters themselves.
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
    // The first line in sight.
    std::size_t firstVisibleLine() const;
    // Where the caret stands: a line and a character offset in it.
    std::size_t cursorLine() const { return cursor_.line; }
    int cursorColumn() const { return cursor_.column; }

public slots:
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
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

    int wrapWidth() const;
    ShownLine shownLine(std::size_t i) const;
    // Lays a line out at the wrap width, down to at least `room` pixels when
    // the line is taller; returns its height (up to where it stopped), and
    // whether the whole line was laid out.
    qreal layOut(QTextLayout& layout, const ShownLine& line, qreal room, bool& whole) const;
    // Line i laid out, down to at least `room`; kept for the next time.
    const LaidLine& laidOut(std::size_t i, qreal room) const;
    // Forgets the layouts of the lines from `from` on.
    void forgetLayouts(std::size_t from);
    void updateScrollRange();
    // The first line that shows line i at the bottom of the view.
    std::size_t topShowingAtBottom(std::size_t i) const;
    void ensureVisible(std::size_t line);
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
    // Tells a listening screen reader what changed.
    void tellCaret() const;
    void tellSelection() const;

    const LineSource* source_ = nullptr;
    LineList own_;
    std::size_t count_ = 0;
    Place anchor_;
    Place cursor_;
    bool selecting_ = false;
    mutable std::vector<qint64> starts_; // line i starts at starts_[i]; one more than lines known
    mutable std::unordered_map<std::size_t, std::unique_ptr<LaidLine>> laid_;
};

} // namespace tombolix
