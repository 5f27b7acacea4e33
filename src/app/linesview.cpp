#include "app/linesview.h"

#include "app/linesaccessible.h"
#include "app/linesshown.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <string>

// The list's text: its lines, what a copy takes, and the menu. How a line
// is laid out and drawn is in linesview_paint.cpp, how the list scrolls and
// the caret moves in linesview_scroll.cpp, and what a screen reader hears
// in linesview_reader.cpp.

namespace tombolix {

TLinesView::TLinesView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , source_(&own_)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // The scroll bar counts whole lines: moved by the user, it puts the top
    // of a line at the top of the view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!movingBar_)
            scrollTo(value >= verticalScrollBar()->maximum() ? lastTop() : Row{static_cast<std::size_t>(value), 0});
    });
    static const bool readable = (QAccessible::installFactory(linesViewAccessible), true);
    Q_UNUSED(readable);
}

TLinesView::~TLinesView() = default;

void TLinesView::clear()
{
    const int removed = screenReaderListens() ? characterCount() : 0;
    own_.clear();
    source_ = &own_;
    count_ = 0;
    anchor_ = cursor_ = Place{};
    selecting_ = false;
    top_ = Row{};
    updateScrollRange();
    viewport()->update();
    linesChanged(0, 0, removed);
    tellCaret();
    emit cleared();
}

void TLinesView::appendLine(std::string_view bytes)
{
    if (source_ != &own_)
        clear();
    const bool endInSight = top_.line >= static_cast<std::size_t>(verticalScrollBar()->maximum());
    own_.append(bytes);
    ++count_;
    updateScrollRange();
    // The new line is shown from its start, even when it is taller than the
    // view.
    if (endInSight)
        scrollTo(Row{static_cast<std::size_t>(verticalScrollBar()->maximum()), 0});
    viewport()->update();
    linesChanged(count_ - 1, 0, 0);
    emit lineAppended(count_ - 1);
}

std::string_view TLinesView::line(std::size_t i) const
{
    return i < own_.lineCount() ? own_[i] : std::string_view();
}

void TLinesView::showLines(const LineSource& source, std::size_t unchanged)
{
    if (&source != source_)
        unchanged = 0;
    unchanged = std::min({unchanged, count_, source.lineCount()});
    int removedAt = 0;
    int removed = 0;
    if (unchanged < count_ && screenReaderListens()) {
        removedAt = joinOffset(unchanged);
        removed = characterCount() - removedAt;
    }
    source_ = &source;
    count_ = source.lineCount();
    // A new text, as a memo would take it: no selection, back at the top.
    anchor_ = cursor_ = Place{};
    selecting_ = false;
    top_ = Row{};
    updateScrollRange();
    viewport()->update();
    linesChanged(unchanged, removedAt, removed);
    tellCaret();
}

QString TLinesView::lineText(std::size_t i) const
{
    if (i >= count_)
        return {};
    std::string line;
    source_->appendShownLine(line, i);
    return decodedText(line);
}

ShownLine TLinesView::shownLine(std::size_t i) const
{
    std::string line;
    if (i < count_)
        source_->appendShownLine(line, i);
    return makeShownLine(line);
}

QString TLinesView::toPlainText() const
{
    // Built as UTF-8 first: one conversion is far cheaper than a million.
    std::string text;
    for (std::size_t i = 0; i < count_; ++i) {
        if (i != 0)
            text += '\n';
        source_->appendShownLine(text, i);
    }
    return decodedText(text);
}

QString TLinesView::selectedText() const
{
    return QString::fromUtf8(selectedUtf8());
}

QByteArray TLinesView::selectedUtf8() const
{
    if (!hasSelection() || count_ == 0)
        return {};
    const Place from = std::min(anchor_, cursor_);
    const Place to = std::max(anchor_, cursor_);
    const std::size_t last = std::min(to.line, count_ - 1);
    // Whole lines go straight from the source into the buffer; only the
    // first and the last line may be cut inside, by their characters.
    std::size_t estimate = 0;
    for (std::size_t i = from.line; i <= last; ++i)
        estimate += source_->shownSizeBound(i) + 1;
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
            scratch.clear();
            source_->appendShownLine(scratch, i);
            appendDecodedUtf8(text, scratch);
        }
        if (i != to.line)
            text.append('\n');
    }
    return text;
}

TLinesView::Place TLinesView::endPlace() const
{
    if (count_ == 0)
        return {};
    return Place{count_ - 1, lineLength(count_ - 1)};
}

void TLinesView::selectAll()
{
    if (count_ == 0)
        return;
    setSelection(Place{0, 0}, endPlace());
}

void TLinesView::copy() const
{
    if (!hasSelection())
        return;
    // The clipboard takes the UTF-8 bytes as they are: a million lines are
    // held once, not once more as UTF-16 text.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), selectedUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TLinesView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TLinesView::copy);
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(tr("Select All"), this, &TLinesView::selectAll);
    selectAllAction->setEnabled(count_ > 0);
    menu.exec(event->globalPos());
}

void TLinesView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        forgetLayouts(0);
        updateScrollRange();
        break;
    case QEvent::PaletteChange: // the codes are drawn in the palette's colours
        forgetLayouts(0);
        break;
    default: break;
    }
}

void TLinesView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TLinesView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace tombolix
