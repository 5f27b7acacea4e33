#include "app/memolines.h"

#include "competitors/shownlist.h"
#include "ui/qtbytes.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <memory>

namespace tombolix {

namespace {

// Lines put in the box at once, and then in each idle slice: enough to fill
// any screen, and little enough for a slice to pass unnoticed.
constexpr std::size_t kFirstLines = 300;
constexpr std::size_t kLinesPerSlice = 2000;

// A line whose text the box could not hold as it is. Its bytes stay in the
// store's list, at `index`, so that a line of megabytes is never copied;
// while the user has the line edited they wait here instead, for an undo.
class KeptLine : public QTextBlockUserData {
public:
    KeptLine(std::size_t lineIndex, QString shownText)
        : index(lineIndex)
        , shown(std::move(shownText))
    {
    }
    std::size_t index;
    const QString shown;
    bool parked = false;
    std::string parkedBytes;
};

bool breaksTheBlock(QChar c)
{
    // Line feed, carriage return, the paragraph separator and the frame
    // marks U+FDD0/U+FDD1 all end a block of the box's document.
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// The lines last given to the box. They stay its contents until the box
// changes, and the box receives them in slices.
class MemoStore : public QObject {
public:
    explicit MemoStore(QPlainTextEdit& memo)
        : QObject(&memo)
        , memo_(memo)
    {
        idle_.setInterval(0);
        connect(&idle_, &QTimer::timeout, this, [this] { putSlice(kLinesPerSlice); });
        connect(memo.document(), &QTextDocument::contentsChange, this, &MemoStore::changed);
        memo.installEventFilter(this);
        memo.viewport()->installEventFilter(this);
        memo.verticalScrollBar()->installEventFilter(this);
    }

    // The box's store, made on first use.
    static MemoStore& of(QPlainTextEdit& memo)
    {
        for (QObject* child : memo.children())
            if (auto* store = dynamic_cast<MemoStore*>(child))
                return *store;
        auto* store = new MemoStore(memo);
        store->edited_ = true; // whatever the box holds, it was not put there here
        return *store;
    }

    // The box's lines: those kept here while it has not changed, else
    // read from it (and kept until it changes again). The list itself is
    // never changed: a change gives a new one, so a copy of this pointer
    // is a snapshot that another thread may read.
    std::shared_ptr<const std::vector<std::string>> lines()
    {
        if (edited_) {
            finish();
            lines_ = std::make_shared<std::vector<std::string>>(linesInBox());
            put_ = lines_->size(); // all of them are in the box already
            edited_ = false;
        }
        return lines_;
    }

    void replace(std::vector<std::string> lines)
    {
        idle_.stop();
        lines_ = std::make_shared<std::vector<std::string>>(std::move(lines));
        put_ = 0;
        edited_ = false;
        const bool done = putSlice(kFirstLines);
        if (!done)
            idle_.start();
    }

    void finish()
    {
        if (put_ < lines_->size())
            putSlice(lines_->size() - put_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter: finish(); break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Adds up to `count` more lines to the box; true when all are there.
    bool putSlice(std::size_t count)
    {
        const std::vector<std::string>& lines = *lines_;
        const std::size_t first = put_;
        const std::size_t end = std::min(lines.size(), first + count);
        QString text;
        std::vector<std::pair<std::size_t, QString>> altered;
        for (std::size_t i = first; i < end; ++i) {
            // A line too long to lay out in good time is shown cut, as the
            // competitor list shows such a name.
            const std::string_view part = shownPart(lines[i]);
            QString shown = qStringFromBytes(part);
            bool changed = part.size() != lines[i].size();
            for (QChar& c : shown) {
                if (breaksTheBlock(c)) {
                    c = QChar::ReplacementCharacter;
                    changed = true;
                }
            }
            if (part.size() != lines[i].size())
                shown += QChar(0x2026);
            if (i > 0)
                text += u'\n';
            text += shown;
            if (changed)
                altered.emplace_back(i, std::move(shown));
        }
        // An empty last line needs a line break of its own to be there at all.
        if (end == lines.size() && !lines.empty() && lines.back().empty())
            text += u'\n';

        putting_ = true;
        QTextDocument* document = memo_.document();
        if (first == 0) {
            memo_.setPlainText(text);
        } else {
            // Not an edit of the user's: nothing to undo, and the view and
            // the cursor stay where they are.
            const bool undo = document->isUndoRedoEnabled();
            document->setUndoRedoEnabled(false);
            QTextCursor atEnd(document);
            atEnd.movePosition(QTextCursor::End);
            atEnd.insertText(text);
            document->setUndoRedoEnabled(undo);
        }
        putting_ = false;
        characters_ = document->characterCount();
        for (auto& [number, shown] : altered) {
            QTextBlock block = document->findBlockByNumber(static_cast<int>(number));
            block.setUserData(new KeptLine(number, std::move(shown)));
        }
        put_ = end;
        if (put_ == lines.size())
            idle_.stop();
        return put_ == lines.size();
    }

    // The box's lines as it now reads. A line still shown as it was put
    // there is the line kept, moved over from the old list, or copied
    // while a snapshot of that list is still being read.
    std::vector<std::string> linesInBox()
    {
        const QTextDocument& document = *memo_.document();
        std::vector<std::string>& old = *lines_;
        const bool shared = lines_.use_count() > 1;
        const auto take = [shared](std::string& line) -> std::string {
            if (shared)
                return line;
            return std::move(line);
        };
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(document.blockCount()));
        std::vector<bool> taken(old.size());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            if (!block.next().isValid() && text.isEmpty())
                break; // what follows a last line break is not a line
            auto* kept = dynamic_cast<KeptLine*>(block.userData());
            const bool inList = kept != nullptr && !kept->parked && kept->index < old.size() && !taken[kept->index];
            if (inList)
                taken[kept->index] = true;
            if (kept != nullptr && kept->shown == text && (inList || kept->parked)) {
                lines.push_back(kept->parked ? std::move(kept->parkedBytes) : take(old[kept->index]));
                kept->parked = false;
                kept->index = lines.size() - 1;
                continue;
            }
            if (inList) {
                // Edited: the text is the line now, until an undo.
                kept->parkedBytes = take(old[kept->index]);
                kept->parked = true;
            } else if (kept != nullptr && !kept->parked) {
                block.setUserData(nullptr); // its bytes went to another block
            }
            lines.push_back(bytesFromQString(text));
        }
        return lines;
    }

    void changed(int from, int removed, int)
    {
        if (putting_)
            return;
        edited_ = true;
        if (put_ == lines_->size())
            return;
        if (from == 0 && removed >= characters_ - 1) {
            // All that stood in the box was replaced, as by clear() or
            // setPlainText(): the lines not yet there are no longer wanted.
            put_ = lines_->size();
            idle_.stop();
            return;
        }
        // A change the user reached without touching the box (say, through
        // a screen reader): the lines not yet in the box follow it, once
        // the change is complete.
        QTimer::singleShot(0, this, [this] { finish(); });
    }

    QPlainTextEdit& memo_;
    QTimer idle_;
    // Never changed while another may hold it (see lines()).
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
    std::size_t put_ = 0;
    int characters_ = 0; // the document's length after the last slice
    bool edited_ = false;
    bool putting_ = false;
};

class PlainLineBreaks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !(key->modifiers() & Qt::ShiftModifier))
            return false;
        if (auto* memo = qobject_cast<QPlainTextEdit*>(watched); memo != nullptr && !memo->isReadOnly()) {
            memo->textCursor().insertBlock();
            memo->ensureCursorVisible();
            return true;
        }
        return false;
    }
};

} // namespace

std::shared_ptr<const std::vector<std::string>> memoLines(const QPlainTextEdit& memo)
{
    // The box is not changed here, but its store may be made or filled in.
    return MemoStore::of(const_cast<QPlainTextEdit&>(memo)).lines();
}

void setMemoLines(QPlainTextEdit& memo, std::vector<std::string> lines)
{
    MemoStore::of(memo).replace(std::move(lines));
}

void finishMemoLines(QPlainTextEdit& memo)
{
    MemoStore::of(memo).finish();
}

void makeLineBreaksPlain(QPlainTextEdit& memo)
{
    memo.installEventFilter(new PlainLineBreaks(&memo));
}

} // namespace tombolix
