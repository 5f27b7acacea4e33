#include "app/memolines.h"

#include "app/qtbytes.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace tombolix {

namespace {

// A line whose text the box could not hold as it is.
class KeptLine : public QTextBlockUserData {
public:
    KeptLine(std::string lineBytes, QString shownText)
        : bytes(std::move(lineBytes))
        , shown(std::move(shownText))
    {
    }
    const std::string bytes;
    const QString shown;
};

bool breaksTheBlock(QChar c)
{
    // Line feed, carriage return, the paragraph separator and the frame
    // marks U+FDD0/U+FDD1 all end a block of the box's document.
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

class PlainLineBreaks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || !(key->modifiers() & Qt::ShiftModifier))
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

std::vector<std::string> memoLines(const QPlainTextEdit& memo)
{
    std::vector<std::string> lines;
    const QTextDocument* document = memo.document();
    lines.reserve(static_cast<std::size_t>(document->blockCount()));
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!block.next().isValid() && text.isEmpty())
            break; // what follows a last line break is not a line
        const auto* kept = dynamic_cast<const KeptLine*>(block.userData());
        if (kept != nullptr && kept->shown == text)
            lines.push_back(kept->bytes);
        else
            lines.push_back(bytesFromQString(text));
    }
    return lines;
}

void setMemoLines(QPlainTextEdit& memo, const std::vector<std::string>& lines)
{
    QString text;
    std::vector<std::pair<int, QString>> altered;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QString shown = qStringFromBytes(lines[i]);
        bool changed = false;
        for (QChar& c : shown) {
            if (breaksTheBlock(c)) {
                c = QChar::ReplacementCharacter;
                changed = true;
            }
        }
        if (i > 0)
            text += u'\n';
        text += shown;
        if (changed)
            altered.emplace_back(static_cast<int>(i), std::move(shown));
    }
    // An empty last line needs a line break of its own to be there at all.
    if (!lines.empty() && lines.back().empty())
        text += u'\n';
    memo.setPlainText(text);
    for (auto& [number, shown] : altered) {
        QTextBlock block = memo.document()->findBlockByNumber(number);
        block.setUserData(new KeptLine(lines[static_cast<std::size_t>(number)], std::move(shown)));
    }
}

void makeLineBreaksPlain(QPlainTextEdit& memo)
{
    memo.installEventFilter(new PlainLineBreaks(&memo));
}

} // namespace tombolix
