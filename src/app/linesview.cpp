#include "app/linesview.h"

#include "app/linesaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace tombolix {

namespace {

constexpr int kMargin = 4;
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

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

QString decoded(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The length of the decoded bytes in UTF-16 units, without decoding them
// when they are well-formed: every byte but a continuation byte starts a
// character, and a four-byte one takes two units.
qint64 decodedLength(std::string_view bytes)
{
    if (!isWellFormedUtf8(bytes))
        return decoded(bytes).size();
    qint64 length = 0;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        length += (c & 0xC0) != 0x80;
        length += c >= 0xF0;
    }
    return length;
}

// Line i as UTF-8, exactly as the shown (decoded) line encodes: a line that
// is not well-formed UTF-8 goes through the decoder, which puts U+FFFD in
// place of the bytes it cannot read.
void appendLineUtf8(QByteArray& text, const LineSource& source, std::size_t i, std::string& scratch)
{
    scratch.clear();
    source.appendShownLine(scratch, i);
    if (isWellFormedUtf8(scratch))
        text.append(scratch.data(), static_cast<qsizetype>(scratch.size()));
    else
        text.append(decoded(scratch).toUtf8());
}

// Without a screen reader nobody listens, and the list keeps the cost of
// telling away.
void (*testEar)(QAccessibleEvent*) = nullptr;

bool screenReaderListens()
{
    return testEar != nullptr || QAccessible::isActive();
}

void tell(QAccessibleEvent& event)
{
    if (testEar != nullptr)
        testEar(&event);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void listenToLineLists(void (*ear)(QAccessibleEvent* event))
{
    testEar = ear;
}

// A line as the list draws it. `text` is the line itself; `shown` is what is
// laid out: the part after the number isolated between FSI and PDI, and
// each character that shownAsCode picks replaced by its code.
struct ShownLine {
    struct Code {
        int at; // where the character stands in `text`
        int shownAt; // where its code starts in `shown`
        int length; // the code's length
        int textLength; // the character's length in `text`
    };
    QString text;
    QString shown;
    int isolatedFrom = 0;
    std::vector<Code> codes;

    // A column of `text` as a column of `shown`, and back.
    int toShown(int column) const
    {
        if (column < isolatedFrom)
            return column;
        int at = column + 1;
        for (const Code& code : codes) {
            if (code.at >= column)
                break;
            at += code.length - code.textLength;
        }
        return at;
    }
    int toText(int column) const
    {
        if (column <= isolatedFrom)
            return column;
        int shift = 1;
        for (const Code& code : codes) {
            if (column < code.shownAt)
                break;
            if (column < code.shownAt + code.length) // inside a code: its nearer edge
                return code.at + (column - code.shownAt > code.length / 2 ? code.textLength : 0);
            shift += code.length - code.textLength;
        }
        return std::min(column - shift, static_cast<int>(text.size()));
    }
};

// A line laid out, as far down as it was asked for.
struct LaidLine {
    ShownLine line;
    QTextLayout layout;
    qreal height = 0;
    bool whole = false;
};

namespace {

ShownLine makeShownLine(QString text)
{
    ShownLine line;
    line.text = std::move(text);
    const QString& t = line.text;
    const auto size = static_cast<int>(t.size());
    int digits = 0;
    while (digits < size && t[digits] >= u'0' && t[digits] <= u'9')
        ++digits;
    line.isolatedFrom = digits > 0 && digits < size && t[digits] == u' ' ? digits + 1 : 0;
    line.shown.reserve(size + 2);
    line.shown.append(QStringView(t).left(line.isolatedFrom));
    line.shown.append(kFirstStrongIsolate);
    int plainFrom = line.isolatedFrom;
    for (int i = line.isolatedFrom; i < size;) {
        char32_t c = t[i].unicode();
        int length = 1;
        if (t[i].isHighSurrogate() && i + 1 < size && t[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(t[i], t[i + 1]);
            length = 2;
        }
        if (shownAsCode(c)) {
            line.shown.append(QStringView(t).mid(plainFrom, i - plainFrom));
            const std::string code = characterCode(c);
            line.codes.push_back({i, static_cast<int>(line.shown.size()), static_cast<int>(code.size()), length});
            line.shown.append(QLatin1StringView(code.data(), static_cast<qsizetype>(code.size())));
            plainFrom = i + length;
        }
        i += length;
    }
    line.shown.append(QStringView(t).mid(plainFrom));
    line.shown.append(kPopDirectionalIsolate);
    return line;
}

} // namespace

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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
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
    updateScrollRange();
    viewport()->update();
    linesChanged(0, 0, removed);
    tellCaret();
}

void TLinesView::appendLine(std::string_view bytes)
{
    if (source_ != &own_)
        clear();
    QScrollBar* bar = verticalScrollBar();
    const bool endInSight = bar->value() >= bar->maximum();
    own_.append(bytes);
    ++count_;
    updateScrollRange();
    if (endInSight)
        bar->setValue(bar->maximum());
    viewport()->update();
    linesChanged(count_ - 1, 0, 0);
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
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    linesChanged(unchanged, removedAt, removed);
    tellCaret();
}

void TLinesView::linesChanged(std::size_t from, int removedAt, int removed)
{
    forgetLayouts(from);
    if (starts_.size() > from + 1)
        starts_.resize(from + 1);
    if (!screenReaderListens())
        return;
    if (removed > 0) {
        // Qt's own text boxes send blanks of the right length, too.
        QAccessibleTextRemoveEvent event(this, removedAt, QString(removed, u' '));
        tell(event);
    }
    if (from < count_) {
        QString text;
        if (from > 0)
            text += u'\n';
        for (std::size_t i = from; i < count_; ++i) {
            if (i != from)
                text += u'\n';
            text += lineText(i);
        }
        QAccessibleTextInsertEvent event(this, joinOffset(from), text);
        tell(event);
    }
}

int TLinesView::joinOffset(std::size_t line) const
{
    if (line == 0)
        return 0;
    return static_cast<int>(std::min<qint64>(lineStart(line) - 1, characterCount()));
}

QString TLinesView::lineText(std::size_t i) const
{
    if (i >= count_)
        return {};
    std::string line;
    source_->appendShownLine(line, i);
    return decoded(line);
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
    return decoded(text);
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
            appendLineUtf8(text, *source_, i, scratch);
        }
        if (i != to.line)
            text.append('\n');
    }
    return text;
}

std::size_t TLinesView::firstVisibleLine() const
{
    return static_cast<std::size_t>(verticalScrollBar()->value());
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

int TLinesView::wrapWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

ShownLine TLinesView::shownLine(std::size_t i) const
{
    return makeShownLine(lineText(i));
}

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
    slot->height = layOut(slot->layout, slot->line, room, slot->whole);
    return *slot;
}

void TLinesView::forgetLayouts(std::size_t from)
{
    if (from == 0) {
        laid_.clear();
        return;
    }
    std::erase_if(laid_, [from](const auto& entry) { return entry.first >= from; });
}

qreal TLinesView::layOut(QTextLayout& layout, const ShownLine& line, qreal room, bool& whole) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setFont(font());
    layout.setTextOption(option);
    const int width = wrapWidth();
    // A long line is laid out only as far down as `room`: a part of it that
    // surely fills that much, and a larger part when it did not. Rows that
    // end before the part does are the rows of the whole line.
    const auto total = static_cast<int>(line.shown.size());
    const QFontMetricsF metrics(font());
    const auto rows = static_cast<int>(std::max<qreal>(room, 0) / std::max<qreal>(metrics.lineSpacing(), 1)) + 2;
    int part = rows * (width / std::max(1, static_cast<int>(metrics.averageCharWidth())) + 1);
    if (part >= total)
        part = total;
    QTextCharFormat codeFormat;
    {
        QFont small = font();
        if (small.pixelSize() > 0)
            small.setPixelSize(std::max(1, small.pixelSize() * 4 / 5));
        else
            small.setPointSizeF(small.pointSizeF() * 0.8);
        codeFormat.setFont(small);
        codeFormat.setForeground(palette().brush(QPalette::Base));
        codeFormat.setBackground(palette().brush(QPalette::Text));
    }
    for (;;) {
        whole = part >= total;
        layout.setText(whole ? line.shown : line.shown.left(part));
        QList<QTextLayout::FormatRange> codes;
        for (const ShownLine::Code& code : line.codes) {
            if (code.shownAt + code.length <= part)
                codes.append({code.shownAt, code.length, codeFormat});
        }
        layout.setFormats(codes);
        layout.beginLayout();
        qreal height = 0;
        for (;;) {
            QTextLine row = layout.createLine();
            if (!row.isValid())
                break;
            row.setLineWidth(width);
            row.setPosition(QPointF(0, height));
            height += row.height();
            if (!whole && height >= room)
                break;
        }
        layout.endLayout();
        if (whole)
            return height;
        if (height >= room && layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            if (last.textStart() + last.textLength() < part)
                return height;
        }
        part = part > total / 2 ? total : part * 2;
    }
}

void TLinesView::updateScrollRange()
{
    // The last value shows the list's end at the bottom: count the lines that
    // fit, laying out only as many as the window holds.
    const std::size_t top = count_ == 0 ? 0 : topShowingAtBottom(count_ - 1);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<std::size_t>(top, std::numeric_limits<int>::max())));
    bar->setPageStep(std::max<int>(1, static_cast<int>(count_ - top)));
}

std::size_t TLinesView::topShowingAtBottom(std::size_t i) const
{
    const qreal room = viewport()->height() - 2 * kMargin;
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

void TLinesView::ensureVisible(std::size_t line)
{
    QScrollBar* bar = verticalScrollBar();
    const std::size_t first = firstVisibleLine();
    if (line < first) {
        bar->setValue(static_cast<int>(line));
    } else if (line > first) {
        const std::size_t top = topShowingAtBottom(line);
        if (top > first)
            bar->setValue(static_cast<int>(std::min<std::size_t>(top, std::numeric_limits<int>::max())));
    }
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
    qreal y = kMargin;
    for (std::size_t i = firstVisibleLine(); i < count_ && y < bottom; ++i) {
        const LaidLine& laid = laidOut(i, bottom - y);
        const ShownLine& line = laid.line;
        const QTextLayout& layout = laid.layout;
        const qreal height = laid.height;
        QList<QTextLayout::FormatRange> ranges;
        if (hasSelection() && from.line <= i && i <= to.line) {
            selection.start = i == from.line ? line.toShown(from.column) : 0;
            const int end = i == to.line ? line.toShown(to.column) : static_cast<int>(layout.text().size()) + 1;
            selection.length = end - selection.start;
            ranges << selection;
        }
        layout.draw(&painter, QPointF(kMargin, y), ranges);
        if (focused && i == cursor_.line) {
            // Drawn in the text colour: the layout's own caret inverts what
            // lies under it, which the palette does not choose.
            const int at = line.toShown(cursor_.column);
            const QTextLine row = layout.lineForTextPosition(at);
            if (row.isValid())
                painter.fillRect(QRectF(kMargin + row.cursorToX(at), y + row.y(), caretWidth, row.height()),
                    palette().brush(QPalette::Text));
        }
        y += height;
    }
    if (focused) {
        if (count_ == 0)
            painter.fillRect(
                QRectF(kMargin, kMargin, caretWidth, QFontMetricsF(font()).height()), palette().brush(QPalette::Text));
        // The focus mark: a frame in the selection colour inside the edge.
        painter.setPen(QPen(palette().brush(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
}

void TLinesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        forgetLayouts(0);
    updateScrollRange();
}

TLinesView::Place TLinesView::placeAt(const QPoint& point) const
{
    if (count_ == 0)
        return {};
    qreal y = kMargin;
    std::size_t i = firstVisibleLine();
    if (point.y() < kMargin)
        return Place{i, 0};
    const qreal bottom = viewport()->height();
    for (; i < count_; ++i) {
        const LaidLine& laid = laidOut(i, std::max<qreal>(point.y() - y + 1, 1));
        const ShownLine& line = laid.line;
        const QTextLayout& layout = laid.layout;
        const qreal height = laid.height;
        if (point.y() < y + height) {
            for (int l = 0; l < layout.lineCount(); ++l) {
                const QTextLine row = layout.lineAt(l);
                if (point.y() < y + row.y() + row.height() || l + 1 == layout.lineCount())
                    return Place{i, line.toText(row.xToCursor(point.x() - kMargin))};
            }
        }
        y += height;
        if (y >= bottom)
            break;
    }
    const std::size_t last = std::min(i, count_ - 1);
    return Place{last, lineLength(last)};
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
    ensureVisible(to.line);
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
    // Dragging past an edge scrolls on, a line at a time.
    if (point.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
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
    const auto page = static_cast<std::size_t>(std::max(1, verticalScrollBar()->pageStep()));
    Place to = cursor_;
    const auto onLine = [this](std::size_t line, int column) {
        return Place{line, std::min(column, lineLength(line))};
    };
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
    case Qt::Key_Up:
        if (to.line > 0)
            to = onLine(to.line - 1, to.column);
        break;
    case Qt::Key_Down:
        if (to.line < last)
            to = onLine(to.line + 1, to.column);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        to = onLine(to.line > page ? to.line - page : 0, to.column);
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        to = onLine(std::min(to.line + page, last), to.column);
        break;
    case Qt::Key_Home: to = toEnd ? Place{} : Place{to.line, 0}; break;
    case Qt::Key_End: to = toEnd ? endPlace() : Place{to.line, lineLength(to.line)}; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (count_ == 0)
        to = Place{};
    moveCursor(to, select);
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

QRectF TLinesView::placeRect(Place place) const
{
    const qreal bottom = viewport()->height();
    qreal y = kMargin;
    for (std::size_t i = firstVisibleLine(); i < count_ && y < bottom; ++i) {
        const LaidLine& laid = laidOut(i, bottom - y);
        const ShownLine& line = laid.line;
        const QTextLayout& layout = laid.layout;
        const qreal height = laid.height;
        if (i == place.line) {
            const int at = line.toShown(place.column);
            const QTextLine row = layout.lineForTextPosition(at);
            if (!row.isValid())
                return {};
            const qreal x = row.cursorToX(at);
            const qreal next = row.cursorToX(line.toShown(place.column + 1));
            return QRectF(
                kMargin + std::min(x, next), y + row.y(), std::max<qreal>(std::abs(next - x), 1), row.height());
        }
        y += height;
    }
    return {};
}

qint64 TLinesView::lineStart(std::size_t line) const
{
    line = std::min(line, count_);
    if (starts_.empty())
        starts_.push_back(0);
    std::string scratch;
    while (starts_.size() <= line) {
        scratch.clear();
        source_->appendShownLine(scratch, starts_.size() - 1);
        starts_.push_back(starts_.back() + decodedLength(scratch) + 1);
    }
    return starts_[line];
}

int TLinesView::characterCount() const
{
    if (count_ == 0)
        return 0;
    // Offsets are ints: a text beyond that reads up to there.
    return static_cast<int>(std::min<qint64>(lineStart(count_) - 1, std::numeric_limits<int>::max()));
}

std::size_t TLinesView::lineAtOffset(int offset) const
{
    if (count_ == 0)
        return 0;
    // Lines are measured only as far as the offset.
    if (starts_.empty())
        lineStart(0);
    while (starts_.size() <= count_ && starts_.back() <= offset)
        lineStart(starts_.size());
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), static_cast<qint64>(offset));
    const auto line = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - starts_.begin() - 1, 0));
    return std::min(line, count_ - 1);
}

int TLinesView::offsetOf(Place place) const
{
    if (count_ == 0)
        return 0;
    const qint64 offset = lineStart(std::min(place.line, count_ - 1)) + place.column;
    return static_cast<int>(std::min<qint64>(offset, characterCount()));
}

TLinesView::Place TLinesView::placeOf(int offset) const
{
    if (count_ == 0)
        return {};
    const std::size_t line = lineAtOffset(offset);
    const qint64 column = std::clamp<qint64>(offset - lineStart(line), 0, lineLength(line));
    return Place{line, static_cast<int>(column)};
}

void TLinesView::tellCaret() const
{
    if (!screenReaderListens())
        return;
    QAccessibleTextCursorEvent event(const_cast<TLinesView*>(this), offsetOf(cursor_));
    tell(event);
}

void TLinesView::tellSelection() const
{
    if (!screenReaderListens())
        return;
    const int from = offsetOf(std::min(anchor_, cursor_));
    const int to = offsetOf(std::max(anchor_, cursor_));
    QAccessibleTextSelectionEvent event(const_cast<TLinesView*>(this), from, to);
    tell(event);
}

} // namespace tombolix
