/*
 * Lets screen readers read, select and scroll a TLinesView through Qt's text interface, by offsets
 * in UTF-16 units. It keeps no text or positions of its own: the view's lineAtOffset, lineStart,
 * placeOf and offsetOf turn offsets into lines and columns and back, and the answer comes from
 * what the view holds at that moment. The calls for the text at, before and after an offset get
 * their bounds from pieceAt and their characters from text(). Changes of caret and selection go
 * through the view's own methods, not its fields. The function at the end is the factory through
 * which Qt gets the object.
 */
#include "app/linesaccessible.h"

#include "app/linesview.h"

#include <QAccessibleWidget>
#include <QFontInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace tombolix {

// Everything is answered from the line that holds the offset: no question
// about one line builds the whole text.
class LinesViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LinesViewAccessible(TLinesView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the text methods only through this cast. The text interface is a second base
        // class, so the void pointer must be made from that base and not from `this` as it is.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The role is EditableText, so this flag is what tells a reader that nothing can be typed
        // here.
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The text: the shown lines joined by "\n".
    int characterCount() const override { return view()->characterCount(); }

    QString text(int startOffset, int endOffset) const override
    {
        const int count = characterCount();
        // Offsets out of range are pulled in, and an end before the start becomes the start, so a
        // reversed range gives an empty text.
        startOffset = std::clamp(startOffset, 0, count);
        endOffset = std::clamp(endOffset, startOffset, count);
        QString text;
        if (startOffset == endOffset)
            return text;
        // For the lines "ab" and "c", text(1, 4) takes units 1 to 3 of "ab\n", then, as the second
        // line starts at 3, units 0 to 1 of "c\n": "b\nc". The "\n" put after the last line is cut
        // off again, since endOffset is at most count.
        for (std::size_t line = view()->lineAtOffset(startOffset); line < view()->lineCount(); ++line) {
            const qint64 start = view()->lineStart(line);
            if (start >= endOffset)
                break;
            // The line and the "\n" after it, cut to the range asked for.
            const QString whole = view()->lineText(line) + QLatin1Char('\n');
            const auto from = static_cast<int>(std::max<qint64>(startOffset - start, 0));
            const auto to = static_cast<int>(std::min<qint64>(endOffset - start, whole.size()));
            text += whole.mid(from, to - from);
        }
        return text;
    }

    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        std::tie(*startOffset, *endOffset) = pieceAt(offset, boundary);
        return text(*startOffset, *endOffset);
    }

    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        // The piece before is the one that holds the unit just ahead of this piece. In "ab\nc",
        // offset 3 by lines lies in 3 to 4, so offset 2 is looked up and gives "ab\n".
        const int at = pieceAt(offset, boundary).first;
        if (at <= 0 || boundary == QAccessible::NoBoundary) {
            *startOffset = *endOffset = 0;
            return {};
        }
        std::tie(*startOffset, *endOffset) = pieceAt(at - 1, boundary);
        return text(*startOffset, *endOffset);
    }

    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        const int end = pieceAt(offset, boundary).second;
        const int count = characterCount();
        // Pieces end where the next begins, so the end found is itself an offset in the next
        // piece. At the end of the text there is none, and both offsets are set to count.
        if (end >= count || boundary == QAccessible::NoBoundary) {
            *startOffset = *endOffset = count;
            return {};
        }
        std::tie(*startOffset, *endOffset) = pieceAt(end, boundary);
        return text(*startOffset, *endOffset);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is one selection at most, with index 0. The anchor may stand after the caret, when
        // the selection was made backwards, so the two are put in order first.
        if (selectionIndex != 0 || !view()->hasSelection())
            return;
        *startOffset = view()->offsetOf(std::min(view()->anchor_, view()->cursor_));
        *endOffset = view()->offsetOf(std::max(view()->anchor_, view()->cursor_));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        // With the anchor and the caret on one place hasSelection is false; the caret stays where
        // it was.
        if (selectionIndex == 0)
            view()->setSelection(view()->cursor_, view()->cursor_);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // The start becomes the anchor and the end the caret, so the scrolling that follows brings
        // the end of the selection into sight.
        view()->setSelection(view()->placeOf(startOffset), view()->placeOf(endOffset));
        view()->ensureVisible(view()->cursor_);
    }
    int cursorPosition() const override { return view()->offsetOf(view()->cursor_); }
    void setCursorPosition(int position) override { view()->moveCursor(view()->placeOf(position), false); }

    // Where a character is on screen; nothing for one out of sight.
    QRect characterRect(int offset) const override
    {
        const QRectF rect = view()->placeRect(view()->placeOf(offset));
        if (rect.isEmpty())
            return {};
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize());
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        // Without this test a point outside the viewport would be given the offset of some place
        // in the text; -1 says that no character is there.
        if (!view()->viewport()->rect().contains(local))
            return -1;
        return view()->offsetOf(view()->placeAt(local));
    }

    void scrollToSubstring(int startIndex, int) override
    {
        // Only the start is brought into sight; the end of the substring is not looked at.
        view()->ensureVisible(view()->placeOf(std::max(startIndex, 0)));
    }

    // One run per line, each holding the list's font and colours, so that
    // the runs cover the whole text.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        const int count = characterCount();
        if (count == 0) {
            *startOffset = *endOffset = 0;
        } else {
            // An offset equal to count is let through, so that a caret after the last character
            // still gets a run.
            const std::size_t line = view()->lineAtOffset(std::clamp(offset, 0, count));
            *startOffset = static_cast<int>(view()->lineStart(line));
            *endOffset = static_cast<int>(std::min<qint64>(view()->lineStart(line + 1), count));
        }
        // QFontInfo gives the font really used: a QFont set in pixels has a point size of -1.
        const QFontInfo font(view()->font());
        const auto rgb = [](const QColor& colour) {
            return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
        };
        return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;color:%4;background-color:%5;")
            .arg(font.family())
            .arg(font.pointSizeF())
            .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"))
            .arg(rgb(view()->palette().color(QPalette::Text)))
            .arg(rgb(view()->palette().color(QPalette::Base)));
    }

private:
    // The cast holds because the constructor takes nothing but a TLinesView. The view's private
    // members are open to this class through a friend declaration, which names it in this
    // namespace.
    TLinesView* view() const { return static_cast<TLinesView*>(widget()); }

    // The piece of text of the kind `boundary` that holds `offset`, found in
    // the offset's line.
    std::pair<int, int> pieceAt(int offset, QAccessible::TextBoundaryType boundary) const
    {
        const int count = characterCount();
        if (count == 0)
            return {0, 0};
        offset = std::clamp(offset, 0, count);
        const std::size_t line = view()->lineAtOffset(offset);
        const auto start = static_cast<int>(view()->lineStart(line));
        // A line's piece includes the "\n" after it, but the last line has none, so its end is
        // held to count. For "ab" and "c" the pieces are 0 to 3 and 3 to 4.
        const auto end = static_cast<int>(std::min<qint64>(view()->lineStart(line + 1), count));
        switch (boundary) {
        case QAccessible::NoBoundary: return {0, count};
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary: return {start, end};
        case QAccessible::CharBoundary:
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: break;
        }
        QString text = view()->lineText(line);
        // The line break belongs to the text searched, so that offsets on it find a piece too.
        if (end > start + text.size())
            text += QLatin1Char('\n');
        const int at = offset - start;
        // Only the very end of the text gets here, where no character follows: the piece is empty.
        if (at >= text.size())
            return {offset, offset};
        if (boundary == QAccessible::CharBoundary) {
            // A character outside the basic plane takes two units, and a piece from its first unit
            // must hold both, or half a character would be read out.
            const int length = at + 1 < text.size() && text[at].isHighSurrogate() ? 2 : 1;
            return {offset, offset + length};
        }
        QTextBoundaryFinder finder(
            boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, text);
        finder.setPosition(at);
        // In "ab cd" offset 1 is inside a word: back to 0, on to 2, giving "ab". Offset 2 is
        // itself a boundary and must not step back, so its piece is the blank, 2 to 3. The
        // position is set again afterwards because stepping back moved the finder.
        const qsizetype from = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
        finder.setPosition(at);
        const qsizetype to = finder.toNextBoundary();
        return {start + static_cast<int>(std::max<qsizetype>(from, 0)),
            start + static_cast<int>(to < 0 ? text.size() : to)};
    }
};

QAccessibleInterface* linesViewAccessible(const QString&, QObject* object)
{
    // Qt asks the factory about objects of other kinds as well; null leaves those to the other
    // factories.
    if (auto* view = qobject_cast<TLinesView*>(object))
        return new LinesViewAccessible(view);
    return nullptr;
}

} // namespace tombolix
