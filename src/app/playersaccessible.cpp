/*
 * Lets Qt's accessibility layer read a list that paints its own lines, by mapping character
 * offsets in one long text to list lines. The factory at the end wraps a TPlayersView in an
 * adapter; its text calls look an offset up in a cached table of line starts, then ask the view
 * for just the lines they need. The table is tied to the view's generation, so nobody has to tell
 * the adapter that the list changed.
 */
#include "app/playersaccessible.h"

#include "app/playersview.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <limits>
#include <vector>

namespace tombolix {

namespace {

class PlayersViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PlayersViewAccessible(TPlayersView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is the second base class, so its address differs from that of the
        // object as a whole. The cast has to happen here, before void* drops the type.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The text: the shown lines joined by "\n".
    int characterCount() const override
    {
        const std::vector<int>& starts = lineStarts();
        // For the lines "1 a" and "2 b" the table is 0, 4, 8. The last entry counts a line break
        // that the text does not end with, so the count is 7. An empty list has the single entry
        // 0.
        return starts.size() < 2 ? 0 : starts.back() - 1;
    }

    QString text(int startOffset, int endOffset) const override
    {
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        endOffset = std::clamp(endOffset, startOffset, count);
        const std::vector<int>& starts = lineStarts();
        QString text;
        for (std::size_t line = lineAt(startOffset); line + 1 < starts.size(); ++line) {
            if (starts[line] >= endOffset)
                break;
            // The line and the "\n" after it, cut to the range asked for.
            const QString whole = view()->lineText(line) + QLatin1Char('\n');
            // With the lines "1 a" and "2 b", text(2, 5) takes 2 to 4 of the first, "a\n", and 0
            // to 1 of the second, "2".
            const int from = std::max(startOffset - starts[line], 0);
            const int to = std::min(endOffset - starts[line], static_cast<int>(whole.size()));
            text += whole.mid(from, to - from);
        }
        return text;
    }

    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        // Lines straight from the table, without building the whole text.
        if (boundary != QAccessible::LineBoundary || lineStarts().size() < 2)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        // At least two table entries exist here, so line + 1 is a valid index. A line's range
        // includes its line break, except for the last line, where the end is held to
        // characterCount().
        const std::size_t line = lineAt(std::clamp(offset, 0, characterCount()));
        *startOffset = lineStarts()[line];
        *endOffset = std::min(lineStarts()[line + 1], characterCount());
        return text(*startOffset, *endOffset);
    }

    // Selection and caret stay the list's own business; a reader reads.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TPlayersView* view() const { return static_cast<TPlayersView*>(widget()); }

    // Where each line starts in the text, and one past the last line's "\n"
    // at the end; made again only when the list shows something new.
    const std::vector<int>& lineStarts() const
    {
        // Both generations start at 0, so the check for an empty table is what gets the first one
        // built.
        if (generation_ != view()->generation() || starts_.empty()) {
            starts_.assign(1, 0);
            for (std::size_t i = 0; i < view()->lineCount(); ++i) {
                const qsizetype next = starts_.back() + view()->lineText(i).size() + 1;
                // Offsets are ints: a list beyond that reads up to there.
                if (next > std::numeric_limits<int>::max())
                    break;
                starts_.push_back(static_cast<int>(next));
            }
            generation_ = view()->generation();
        }
        return starts_;
    }

    std::size_t lineAt(int offset) const
    {
        const std::vector<int>& starts = lineStarts();
        const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
        const auto line = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - starts.begin() - 1, 0));
        return std::min(line, starts.size() < 2 ? 0 : starts.size() - 2);
    }

    mutable std::vector<int> starts_;
    mutable unsigned long long generation_ = 0;
};

} // namespace

QAccessibleInterface* playersViewAccessible(const QString&, QObject* object)
{
    // Qt asks the factory about objects of other classes too; null leaves those to other
    // factories.
    if (auto* view = qobject_cast<TPlayersView*>(object))
        return new PlayersViewAccessible(view);
    return nullptr;
}

} // namespace tombolix
