#include "app/linesview.h"

#include "app/linesaccessible.h"
#include "app/linesshown.h"

#include <QAccessible>

#include <algorithm>
#include <limits>
#include <string>

// What a screen reader hears of the line list: its text as one string of
// UTF-16 units, lines joined by "\n", and the events that tell of changes.

namespace tombolix {

namespace {

// Without a screen reader nobody listens, and the list keeps the cost of
// telling away.
void (*testEar)(QAccessibleEvent*) = nullptr;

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

bool TLinesView::screenReaderListens()
{
    return testEar != nullptr || QAccessible::isActive();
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
