/*
 * Lays lines out on demand into the cache laid_, each only as tall as a caller needs, and turns
 * them into pixels, places and rectangles. Painting, placeAt and placeRect walk down alike: they
 * start at the margin less topShift(), take firstVisibleLine() first and add up the heights from
 * laidOut(). These walks must agree, or a click lands on other text than the one drawn. The cached
 * rows hold for one width and one set of lines, so forgetLayouts() has to run when either changes.
 */
#include "app/linesview.h"

#include "app/linesshown.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>

// How the line list lays its lines out and draws them: only the lines in
// sight, from the row at the top of the view.

namespace tombolix {

namespace {

constexpr int kMargin = 4;

} // namespace

int TLinesView::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

qreal TLinesView::room() const
{
    return std::max(1, viewport()->height() - 2 * kMargin);
}

// A slot may hold just the first rows of a long line; it is laid out again when more room is asked
// for than it has. With 513 slots held, a request for a line not among them empties the cache, so
// a returned reference may dangle after a call for another line.
const LaidLine& TLinesView::laidOut(std::size_t i, qreal room) const
{
    // The lines in sight, and a few around them, are laid out once: a
    // repaint, or a line added at the end, lays out only what is new.
    if (laid_.size() > 512 && laid_.find(i) == laid_.end())
        laid_.clear();
    std::unique_ptr<LaidLine>& slot = laid_[i];
    if (slot == nullptr) {
        slot = std::make_unique<LaidLine>();
        slot->line = shownLine(i);
    } else if (slot->whole || slot->height >= room) {
        return *slot;
    }
    layOutLine(*slot, wrapWidth(), room, font(), palette());
    return *slot;
}

// Doubling the height keeps the number of new layouts small: 400, 800, 1600. It also asks for more
// than the slot has, without which laidOut() would return the same rows forever. A whole line may
// still have fewer than `rows` rows.
const LaidLine& TLinesView::laidRows(std::size_t i, int rows) const
{
    const LaidLine* laid = &laidOut(i, this->room());
    while (!laid->whole && laid->layout.lineCount() < rows)
        laid = &laidOut(i, std::max(laid->height * 2, this->room()));
    return *laid;
}

const LaidLine& TLinesView::laidThrough(std::size_t i, int at) const
{
    const LaidLine* laid = &laidOut(i, this->room());
    while (!laid->whole) {
        const int rows = laid->layout.lineCount();
        if (rows > 0) {
            const QTextLine last = laid->layout.lineAt(rows - 1);
            // Strictly before the end: a position where a wrapped row ends belongs to the next
            // row, which must then be laid out too.
            if (at < last.textStart() + last.textLength())
                break;
        }
        laid = &laidOut(i, std::max(laid->height * 2, this->room()));
    }
    return *laid;
}

void TLinesView::forgetLayouts(std::size_t from)
{
    if (from == 0) {
        laid_.clear();
        return;
    }
    // Lines before `from` keep their layouts, so an addition at the end costs nothing for them.
    std::erase_if(laid_, [from](const auto& entry) { return entry.first >= from; });
}

qreal TLinesView::topShift() const
{
    // A view that starts at a line's first row needs no layout here.
    if (top_.row == 0 || top_.line >= count_)
        return 0;
    const QTextLayout& layout = laidRows(top_.line, top_.row + 1).layout;
    return top_.row < layout.lineCount() ? layout.lineAt(top_.row).y() : 0;
}

void TLinesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const Place from = std::min(anchor_, cursor_);
    const Place to = std::max(anchor_, cursor_);
    QTextLayout::FormatRange selection;
    selection.format.setBackground(palette().brush(QPalette::Highlight));
    selection.format.setForeground(palette().brush(QPalette::HighlightedText));
    const bool focused = hasFocus();
    const int caretWidth = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));

    const qreal bottom = viewport()->height();
    // Negative when the top is inside a wrapped line: with rows 16 high and top_.row 3, y starts
    // at 4 - 48 = -44.
    qreal y = kMargin - topShift();
    for (std::size_t i = firstVisibleLine(); i < count_ && y < bottom; ++i) {
        // The room counts the rows hidden above too: from y = -44 in a view 300 high it is 344.
        const LaidLine& laid = laidOut(i, bottom - y);
        const ShownLine& line = laid.line;
        const QTextLayout& layout = laid.layout;
        QList<QTextLayout::FormatRange> ranges;
        if (hasSelection() && from.line <= i && i <= to.line) {
            selection.start = i == from.line ? line.toShown(from.column) : 0;
            // One past the text stands for the line break, so a selected empty line still gets a
            // length of 1.
            const int end = i == to.line ? line.toShown(to.column) : static_cast<int>(layout.text().size()) + 1;
            selection.length = end - selection.start;
            ranges << selection;
        }
        layout.draw(&painter, QPointF(kMargin, y), ranges);
        if (focused && i == cursor_.line) {
            // Drawn in the text colour: the layout's own caret inverts what
            // lies under it, which the palette does not choose.
            const int at = line.toShown(cursor_.column);
            // Not valid when the caret is in rows below the view that are not laid out yet.
            const QTextLine row = layout.lineForTextPosition(at);
            if (row.isValid())
                painter.fillRect(QRectF(kMargin + row.cursorToX(at), y + row.y(), caretWidth, row.height()),
                    palette().brush(QPalette::Text));
        }
        y += laid.height;
    }
    if (focused) {
        // With no lines the loop above draws nothing, so the caret is put at the first place.
        if (count_ == 0)
            painter.fillRect(
                QRectF(kMargin, kMargin, caretWidth, QFontMetricsF(font()).height()), palette().brush(QPalette::Text));
        // The focus mark: a frame in the selection colour inside the edge.
        painter.setPen(QPen(palette().brush(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and reaches 1 to either side of its path, so the inset of 1 keeps the
        // whole frame in the viewport.
        painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
}

void TLinesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Wrapping depends on the width alone. The old rows must go before the scroll range is
    // measured from them, and scrollTo() then needs the new range to limit the top.
    if (event->size().width() != event->oldSize().width())
        forgetLayouts(0);
    updateScrollRange();
    scrollTo(top_); // a narrower view has more rows, a wider one fewer
}

TLinesView::Place TLinesView::placeAt(const QPoint& point) const
{
    if (count_ == 0)
        return {};
    qreal y = kMargin - topShift();
    std::size_t i = firstVisibleLine();
    if (point.y() < kMargin) { // above the text: the first character in sight
        const LaidLine& laid = laidRows(i, top_.row + 1);
        const int row = std::min(top_.row, laid.layout.lineCount() - 1);
        return Place{i, row > 0 ? laid.line.toText(laid.layout.lineAt(row).textStart()) : 0};
    }
    const qreal bottom = viewport()->height();
    for (; i < count_; ++i) {
        // The 1 added makes the height asked for pass the point, so a long line is laid out just
        // far enough to contain it.
        const LaidLine& laid = laidOut(i, std::max<qreal>(point.y() - y + 1, 1));
        const QTextLayout& layout = laid.layout;
        if (point.y() < y + laid.height) {
            for (int l = 0; l < layout.lineCount(); ++l) {
                const QTextLine row = layout.lineAt(l);
                if (point.y() < y + row.y() + row.height() || l + 1 == layout.lineCount())
                    return Place{i, laid.line.toText(row.xToCursor(point.x() - kMargin))};
            }
        }
        y += laid.height;
        if (y >= bottom)
            break;
    }
    // Below the last line, or past the view's bottom, the end of the last line reached is taken.
    const std::size_t last = std::min(i, count_ - 1);
    return Place{last, lineLength(last)};
}

QRectF TLinesView::placeRect(Place place) const
{
    const qreal bottom = viewport()->height();
    qreal y = kMargin - topShift();
    for (std::size_t i = firstVisibleLine(); i < count_ && y < bottom; ++i) {
        if (i == place.line) {
            // Room 0 accepts whatever is laid out already, as only the line's text is needed to
            // find the positions.
            const ShownLine& line = laidOut(i, 0).line;
            const int at = line.toShown(place.column);
            const int next = line.toShown(place.column + 1);
            const QTextLayout& layout = laidThrough(i, next).layout;
            const QTextLine row = layout.lineForTextPosition(at);
            if (!row.isValid() || y + row.y() + row.height() <= 0 || y + row.y() >= bottom)
                return {};
            // In right-to-left text the next position lies to the left: 50 and 42 give a rectangle
            // from 42, 8 wide. At a line's end both may be equal, and the width is then 1.
            const qreal x = row.cursorToX(at);
            const qreal right = row.cursorToX(next);
            return QRectF(
                kMargin + std::min(x, right), y + row.y(), std::max<qreal>(std::abs(right - x), 1), row.height());
        }
        y += laidOut(i, bottom - y).height;
    }
    return {};
}

} // namespace tombolix
