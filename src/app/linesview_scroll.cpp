#include "app/linesview.h"

#include "app/linesshown.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

// How the line list scrolls, and how the caret and the selection move, by
// keys and by the mouse. The view's top is a row of text, so that a wrapped
// line taller than the view is read to its end; the scroll bar counts whole
// lines, which a million lines can afford.

namespace tombolix {

namespace {

int clampedToInt(std::size_t value)
{
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

constexpr int kAllRows = std::numeric_limits<int>::max();

} // namespace

void TLinesView::updateScrollRange()
{
    // The last value shows the list's end at the bottom: count the lines that
    // fit, laying out only as many as the window holds.
    const std::size_t last = count_ == 0 ? 0 : topShowingAtBottom(count_ - 1);
    QScrollBar* bar = verticalScrollBar();
    movingBar_ = true;
    bar->setRange(0, clampedToInt(last));
    bar->setPageStep(std::max<int>(1, clampedToInt(count_ - last)));
    if (top_.line > last)
        top_ = Row{last, 0};
    bar->setValue(clampedToInt(top_.line));
    movingBar_ = false;
}

std::size_t TLinesView::topShowingAtBottom(std::size_t i) const
{
    const qreal room = this->room();
    qreal used = 0;
    std::size_t top = i + 1;
    while (top > 0) {
        const qreal height = laidOut(top - 1, room - used).height;
        if (used + height > room && top <= i)
            break;
        used += height;
        --top;
        if (used >= room)
            break;
    }
    return top;
}

TLinesView::Row TLinesView::lastTop() const
{
    const auto line = static_cast<std::size_t>(verticalScrollBar()->maximum());
    if (count_ == 0 || line + 1 < count_)
        return Row{line, 0};
    // The last line alone fills the view: the top may go down to where its
    // last row is at the bottom.
    const LaidLine& part = laidOut(line, room());
    if (part.whole && part.height <= room())
        return Row{line, 0};
    const LaidLine& laid = laidRows(line, kAllRows);
    const QTextLayout& layout = laid.layout;
    int row = layout.lineCount() - 1;
    while (row > 0 && laid.height - layout.lineAt(row - 1).y() <= room())
        --row;
    return Row{line, std::max(row, 0)};
}

bool TLinesView::rowBelow(Row& row) const
{
    if (row.line >= count_)
        return false;
    if (row.row + 1 < laidRows(row.line, row.row + 2).layout.lineCount()) {
        ++row.row;
        return true;
    }
    if (row.line + 1 >= count_)
        return false;
    row = Row{row.line + 1, 0};
    return true;
}

bool TLinesView::rowAbove(Row& row) const
{
    if (row.row > 0) {
        --row.row;
        return true;
    }
    if (row.line == 0 || count_ == 0)
        return false;
    row.line = std::min(row.line, count_) - 1;
    row.row = std::max(0, laidRows(row.line, kAllRows).layout.lineCount() - 1);
    return true;
}

TLinesView::Row TLinesView::rowOf(Place place) const
{
    if (count_ == 0)
        return {};
    place.line = std::min(place.line, count_ - 1);
    const int at = laidOut(place.line, 0).line.toShown(place.column);
    const QTextLayout& layout = laidThrough(place.line, at).layout;
    const QTextLine row = layout.lineForTextPosition(at);
    return Row{place.line, row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1)};
}

void TLinesView::scrollTo(Row top)
{
    const auto last = static_cast<std::size_t>(verticalScrollBar()->maximum());
    if (count_ == 0 || top.line > last) {
        top = Row{count_ == 0 ? 0 : last, 0};
    } else if (top.row > 0) {
        const int rows = laidRows(top.line, top.row + 1).layout.lineCount();
        top.row = std::min(top.row, std::max(rows - 1, 0));
        if (top.line == last)
            top = std::min(top, lastTop());
    }
    top_ = top;
    movingBar_ = true;
    verticalScrollBar()->setValue(clampedToInt(top.line));
    movingBar_ = false;
    viewport()->update();
}

void TLinesView::scrollRows(int rows)
{
    Row top = top_;
    for (; rows > 0 && top < lastTop() && rowBelow(top); --rows) {
    }
    for (; rows < 0 && rowAbove(top); ++rows) {
    }
    scrollTo(top);
}

namespace {

qreal rowHeight(const QTextLayout& layout, int row)
{
    return row < layout.lineCount() ? layout.lineAt(row).height() : 0;
}

} // namespace

int TLinesView::rowsInView() const
{
    int rows = 0;
    qreal used = 0;
    for (Row row = top_;;) {
        used += rowHeight(laidRows(row.line, row.row + 1).layout, row.row);
        if (used > room() && rows > 0)
            break;
        ++rows;
        if (!rowBelow(row))
            break;
    }
    return rows;
}

void TLinesView::ensureVisible(Place place)
{
    if (count_ == 0)
        return;
    const Row target = rowOf(place);
    if (target < top_) {
        scrollTo(target);
        return;
    }
    // Walks down from the top only as far as the view reaches.
    qreal used = 0;
    for (Row row = top_;;) {
        used += rowHeight(laidRows(row.line, row.row + 1).layout, row.row);
        if (used > room())
            break;
        if (row == target || !rowBelow(row))
            return;
    }
    // Below the view: the target row goes to the bottom.
    Row top = target;
    used = rowHeight(laidRows(target.line, target.row + 1).layout, target.row);
    for (Row row = target; rowAbove(row);) {
        used += rowHeight(laidRows(row.line, row.row + 1).layout, row.row);
        if (used > room())
            break;
        top = row;
    }
    scrollTo(top);
}

TLinesView::Place TLinesView::placeRowsAway(Place from, int rows) const
{
    if (count_ == 0)
        return {};
    Row row = rowOf(from);
    const Row start = row;
    qreal x = 0;
    {
        const LaidLine& laid = laidRows(row.line, row.row + 1);
        const int at = laid.line.toShown(from.column);
        x = laid.layout.lineAt(row.row).cursorToX(at);
    }
    for (; rows > 0 && rowBelow(row); --rows) {
    }
    for (; rows < 0 && rowAbove(row); ++rows) {
    }
    if (row == start)
        return from;
    const LaidLine& laid = laidRows(row.line, row.row + 2);
    const QTextLine line = laid.layout.lineAt(row.row);
    int at = line.xToCursor(x);
    // Where a wrapped row ends, the next one starts: the caret stays on
    // this one.
    const bool wraps = row.row + 1 < laid.layout.lineCount() || !laid.whole;
    if (wraps && at >= line.textStart() + line.textLength())
        at = laid.layout.previousCursorPosition(line.textStart() + line.textLength());
    return Place{row.line, laid.line.toText(at)};
}

void TLinesView::setSelection(Place anchor, Place cursor)
{
    const bool caretMoved = !(cursor == cursor_);
    const bool selectionChanged = !(anchor == anchor_ && cursor == cursor_) && (hasSelection() || !(anchor == cursor));
    anchor_ = anchor;
    cursor_ = cursor;
    viewport()->update();
    if (caretMoved)
        tellCaret();
    if (selectionChanged)
        tellSelection();
}

void TLinesView::moveCursor(Place to, bool select)
{
    setSelection(select ? anchor_ : to, to);
    ensureVisible(to);
}

void TLinesView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    moveCursor(placeAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    selecting_ = true;
}

void TLinesView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on, a row at a time.
    if (point.y() < 0)
        scrollRows(-1);
    else if (point.y() > viewport()->height())
        scrollRows(1);
    setSelection(anchor_, placeAt(point));
}

void TLinesView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selecting_ = false;
}

void TLinesView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click takes the whole line under the pointer.
    if (event->button() != Qt::LeftButton || count_ == 0)
        return;
    const Place place = placeAt(event->position().toPoint());
    setSelection(Place{place.line, 0}, Place{place.line, lineLength(place.line)});
}

void TLinesView::wheelEvent(QWheelEvent* event)
{
    // As many rows a notch as the desktop asks for; a touchpad's small
    // turns add up to a notch.
    const int delta = event->angleDelta().y();
    if ((delta > 0) != (wheelRest_ > 0))
        wheelRest_ = 0;
    wheelRest_ += delta;
    const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        scrollRows(-notches * std::max(1, QApplication::wheelScrollLines()));
    event->accept();
}

void TLinesView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool toEnd = event->modifiers() & Qt::ControlModifier;
    const std::size_t last = count_ == 0 ? 0 : count_ - 1;
    Place to = cursor_;
    switch (event->key()) {
    case Qt::Key_Left:
        if (to.column > 0) {
            const QString text = lineText(to.line);
            to.column -= to.column >= 2 && text[to.column - 1].isLowSurrogate() ? 2 : 1;
        } else if (to.line > 0) {
            to = Place{to.line - 1, lineLength(to.line - 1)};
        }
        break;
    case Qt::Key_Right:
        if (to.column < lineLength(to.line)) {
            const QString text = lineText(to.line);
            to.column += to.column + 1 < text.size() && text[to.column].isHighSurrogate() ? 2 : 1;
        } else if (to.line < last) {
            to = Place{to.line + 1, 0};
        }
        break;
    // Up and down go by rows, as in a memo, so a wrapped line is walked
    // through; a page is the rows in sight.
    case Qt::Key_Up: to = placeRowsAway(to, -1); break;
    case Qt::Key_Down: to = placeRowsAway(to, 1); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int rows = event->key() == Qt::Key_PageUp ? -rowsInView() : rowsInView();
        scrollRows(rows);
        to = placeRowsAway(to, rows);
        break;
    }
    case Qt::Key_Home: to = toEnd ? Place{} : Place{to.line, 0}; break;
    case Qt::Key_End: to = toEnd ? endPlace() : Place{to.line, lineLength(to.line)}; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (count_ == 0)
        to = Place{};
    moveCursor(to, select);
}

} // namespace tombolix
