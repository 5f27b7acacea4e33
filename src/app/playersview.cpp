/*
 * Paints a numbered list on demand and handles its scrolling, selection and copying. The scroll
 * bar's value is the index of the top line, not a pixel offset; painting and hit testing both
 * start from it and lay lines out one after another with layOut(), so a click lands on the
 * character drawn there. The selection runs between anchor_ and cursor_, which may stand in either
 * order and are sorted before use. updateScrollRange() has to run after a change of the line
 * count, the wrap width or the font, since all three decide how many lines fit.
 */
#include "app/playersview.h"

#include "app/playersaccessible.h"
#include "competitors/players.h"
#include "competitors/shownlist.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace tombolix {

namespace {

constexpr int kMargin = 4;

} // namespace

TPlayersView::TPlayersView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    // A static initialiser runs once per process, so further views do not install the factory
    // again.
    static const bool readable = (QAccessible::installFactory(playersViewAccessible), true);
    Q_UNUSED(readable);
}

void TPlayersView::showPlayers(const TPlayers& players)
{
    players_ = &players;
    // The count is fixed here and used as the bound everywhere below, so entries added to the
    // register later stay out of sight. It has to be set before updateScrollRange(), which reads
    // it.
    count_ = players.size();
    ++generation_;
    // A new text, as a memo would take it: no selection, back at the top.
    anchor_ = cursor_ = Place{};
    selecting_ = false;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TPlayersView::clear()
{
    players_ = nullptr;
    count_ = 0;
    // The accessible adapter compares this number to decide whether its table of line starts still
    // holds, so each change of content has to raise it.
    ++generation_;
    anchor_ = cursor_ = Place{};
    selecting_ = false;
    updateScrollRange();
    viewport()->update();
}

QString TPlayersView::lineText(std::size_t i) const
{
    // The bound is the count taken by showPlayers(), not the register's present size.
    if (players_ == nullptr || i >= count_)
        return {};
    const std::string line = numberedPlayerLine(*players_, i);
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

QString TPlayersView::toPlainText() const
{
    if (players_ == nullptr)
        return {};
    // Built as UTF-8 first: one conversion is far cheaper than a million.
    const std::string text = numberedPlayerList(*players_, count_);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString TPlayersView::selectedText() const
{
    const QByteArray text = selectedUtf8();
    return QString::fromUtf8(text);
}

namespace {

// True when `bytes` are well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF): then decoding and encoding them again gives
// the same bytes.
bool isWellFormedUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p != end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // A set top bit in one of the eight bytes means a non-ASCII byte is near; the code
            // below then goes on byte by byte until the next full word of ASCII.
            if (word & 0x8080808080808080u)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more;
        // The second byte's range is narrowed for four lead bytes: after E0 it starts at A0 and
        // after F0 at 90, which rules out overlong forms; after ED it ends at 9F, which rules out
        // surrogates, and after F4 at 8F, which keeps to U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test comes first, so p[1] and the bytes after it are read only when the whole
        // sequence is there: E2 82 at the very end has 2 bytes left with more = 2 and is refused.
        if (end - p <= more || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += more + 1;
    }
    return true;
}

// Line i as UTF-8, exactly as the shown (decoded) line encodes: a line that
// is not well-formed UTF-8 goes through the decoder, which puts U+FFFD in
// place of the bytes it cannot read.
void appendLineUtf8(QByteArray& text, const TPlayers& players, std::size_t i, std::string& scratch)
{
    // The caller passes the same scratch string for line after line, so its memory is reused
    // instead of allocated each time.
    scratch.clear();
    appendNumberedPlayerLine(scratch, players, i);
    if (isWellFormedUtf8(scratch))
        text.append(scratch.data(), static_cast<qsizetype>(scratch.size()));
    else
        text.append(QString::fromUtf8(scratch.data(), static_cast<qsizetype>(scratch.size())).toUtf8());
}

} // namespace

QByteArray TPlayersView::selectedUtf8() const
{
    if (!hasSelection() || players_ == nullptr)
        return {};
    const Place from = std::min(anchor_, cursor_);
    const Place to = std::max(anchor_, cursor_);
    const std::size_t last = std::min(to.line, count_ - 1);
    // Whole lines go straight from the register into the buffer; only the
    // first and the last line may be cut inside, by their shown characters.
    std::size_t estimate = 0;
    // The estimate only sizes the buffer, to spare it from growing in steps; the text comes out
    // the same if it is off.
    for (std::size_t i = from.line; i <= last; ++i)
        estimate += shownPart((*players_)[i]).size() + 25; // number, blank, ellipsis, line break
    QByteArray text;
    text.reserve(static_cast<qsizetype>(std::min<std::size_t>(estimate, std::numeric_limits<qsizetype>::max())));
    std::string scratch;
    for (std::size_t i = from.line; i <= last; ++i) {
        const bool cutFront = i == from.line && from.column > 0;
        const bool cutBack = i == to.line;
        if (cutFront || cutBack) {
            const QString line = lineText(i);
            const int begin = i == from.line ? from.column : 0;
            const int end = static_cast<int>(cutBack ? std::min<qsizetype>(to.column, line.size()) : line.size());
            text.append(line.mid(begin, end - begin).toUtf8());
        } else {
            appendLineUtf8(text, *players_, i, scratch);
        }
        if (i != to.line)
            text.append('\n');
    }
    return text;
}

std::size_t TPlayersView::firstVisibleLine() const
{
    return static_cast<std::size_t>(verticalScrollBar()->value());
}

void TPlayersView::selectAll()
{
    // Without this, count_ - 1 would wrap round to a huge line number.
    if (count_ == 0)
        return;
    anchor_ = Place{0, 0};
    cursor_ = Place{count_ - 1, static_cast<int>(lineText(count_ - 1).size())};
    viewport()->update();
}

void TPlayersView::copy() const
{
    if (!hasSelection())
        return;
    // The clipboard takes the UTF-8 bytes as they are: a million lines are
    // held once, not once more as UTF-16 text.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), selectedUtf8());
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

int TPlayersView::wrapWidth() const
{
    // At least 1, so that a viewport narrower than its margins still gives the layout a positive
    // width.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

// The caller owns the layout and can go on to draw it or look up characters in it. The returned
// height is the sum of the wrapped rows, without margins.
qreal TPlayersView::layOut(QTextLayout& layout, std::size_t i) const
{
    layout.setText(lineText(i));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrapWidth());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

void TPlayersView::updateScrollRange()
{
    // The last value shows the list's end at the bottom: count the lines that
    // fit, laying out only as many as the window holds.
    const qreal room = viewport()->height() - 2 * kMargin;
    std::size_t fit = 0;
    qreal used = 0;
    while (fit < count_) {
        QTextLayout layout;
        const qreal height = layOut(layout, count_ - 1 - fit);
        // The last list line is counted even if it is taller than the room, so fit is at least 1
        // for a list that is not empty and the end can be reached.
        if (used + height > room && fit > 0)
            break;
        used += height;
        ++fit;
        if (used >= room)
            break;
    }
    // With room for 100 pixels, 50 lines of 20 each give fit = 5, so the top line goes up to 45
    // and a page is 5 lines. If all lines fit, the range is 0 to 0 and there is nothing to scroll.
    const auto last = static_cast<qlonglong>(count_ - fit);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<qlonglong>(last, std::numeric_limits<int>::max())));
    bar->setPageStep(std::max<int>(1, static_cast<int>(fit)));
}

void TPlayersView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QColor text = palette().color(QPalette::Text);
    painter.setPen(text);
    const Place from = std::min(anchor_, cursor_);
    const Place to = std::max(anchor_, cursor_);
    QTextLayout::FormatRange selection;
    selection.format.setBackground(palette().brush(QPalette::Highlight));
    selection.format.setForeground(palette().brush(QPalette::HighlightedText));

    qreal y = kMargin;
    for (std::size_t i = firstVisibleLine(); i < count_ && y < viewport()->height(); ++i) {
        QTextLayout layout;
        const qreal height = layOut(layout, i);
        QList<QTextLayout::FormatRange> ranges;
        if (hasSelection() && from.line <= i && i <= to.line) {
            selection.start = i == from.line ? from.column : 0;
            // On lines before the last selected one the range goes one past the text, so that it
            // takes in the line break.
            const int end = i == to.line ? to.column : static_cast<int>(layout.text().size()) + 1;
            selection.length = end - selection.start;
            ranges << selection;
        }
        layout.draw(&painter, QPointF(kMargin, y), ranges);
        y += height;
    }
}

void TPlayersView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps lines differently and a new height holds another number of them.
    updateScrollRange();
}

// Turns a viewport point into a line and column by walking down from the top line with the same
// layouts paintEvent() uses. A point above the text gives the start of the top line; one below it
// gives the end of the last line reached.
TPlayersView::Place TPlayersView::placeAt(const QPoint& point) const
{
    if (count_ == 0)
        return {};
    qreal y = kMargin;
    std::size_t i = firstVisibleLine();
    if (point.y() < kMargin)
        return Place{i, 0};
    for (; i < count_; ++i) {
        QTextLayout layout;
        const qreal height = layOut(layout, i);
        if (point.y() < y + height) {
            for (int l = 0; l < layout.lineCount(); ++l) {
                const QTextLine line = layout.lineAt(l);
                // The last row takes whatever the rows above did not, so a line that contains the
                // point yields a place even if heights do not add up exactly.
                if (point.y() < y + line.y() + line.height() || l + 1 == layout.lineCount())
                    return Place{i, line.xToCursor(point.x() - kMargin)};
            }
        }
        y += height;
        if (y >= viewport()->height())
            break;
    }
    // The loop leaves i at count_ when the list ends above the point, hence the clamp.
    const std::size_t last = std::min(i, count_ - 1);
    return Place{last, static_cast<int>(lineText(last).size())};
}

void TPlayersView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Place place = placeAt(event->position().toPoint());
    cursor_ = place;
    // With Shift the old anchor stays and the selection stretches to the new place. Without it
    // both ends coincide, which counts as no selection until the mouse moves.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = place;
    selecting_ = true;
    viewport()->update();
}

void TPlayersView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on, a line at a time.
    if (point.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    // Looked up after the scrolling, because placeAt() starts from the top line and would
    // otherwise answer for the lines shown before.
    cursor_ = placeAt(point);
    viewport()->update();
}

void TPlayersView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selecting_ = false;
}

void TPlayersView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click takes the whole line under the pointer.
    if (event->button() != Qt::LeftButton || count_ == 0)
        return;
    const Place place = placeAt(event->position().toPoint());
    // selecting_ is not set here, and the release of the first click has cleared it, so moving the
    // mouse afterwards does not disturb the selected line.
    anchor_ = Place{place.line, 0};
    cursor_ = Place{place.line, static_cast<int>(lineText(place.line).size())};
    viewport()->update();
}

void TPlayersView::keyPressEvent(QKeyEvent* event)
{
    // The movement keys scroll the list and leave the selection alone. A single step is one list
    // line, and a page is the number of lines updateScrollRange() last counted.
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->setValue(bar->minimum());
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->setValue(bar->maximum());
    } else if (event->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_PageUp) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->key() == Qt::Key_PageDown) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else {
        // Other keys go to the base class, which leaves those it has no use for to the parent
        // widget.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TPlayersView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TPlayersView::copy);
    // Both entries are enabled by the state at opening time; exec() then blocks until the menu
    // closes, so the menu can live on the stack.
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(tr("Select All"), this, &TPlayersView::selectAll);
    selectAllAction->setEnabled(count_ > 0);
    menu.exec(event->globalPos());
}

void TPlayersView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Another font changes row heights and wrapping, so the number of lines that fit has to be
    // counted anew.
    if (event->type() == QEvent::FontChange)
        updateScrollRange();
}

} // namespace tombolix
