// The winner drawing of the main window: drawing, the flash, clearing and
// saving the winners list.
#include "app/unitmain.h"

#include "app/busyperiod.h"
#include "competitors/shownlist.h"
#include "extraction/drawing.h"
#include "runtime/platform.h"
#include "runtime/textfile.h"
#include "ui/qtbytes.h"
#include "ui/services.h"
#include "ui_unitmain.h"

#include <QApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>

namespace tombolix {

namespace {

// A winner line too long for the memo to lay out in reasonable time (a
// wrapped megabyte takes it minutes) is shown cut like the competitor list
// shows it; its block carries the whole line, and that is what a save writes.
class WholeLine : public QTextBlockUserData {
public:
    explicit WholeLine(std::string_view line)
        : bytes(line)
    {
    }
    const std::string bytes;
};

void appendWinnerLine(QPlainTextEdit* memo, std::string_view line)
{
    const std::string_view shown = shownPart(line);
    if (shown.size() == line.size()) {
        memo->appendPlainText(qStringFromBytes(line));
        return;
    }
    QString text = qStringFromBytes(shown) + QChar(0x2026);
    // A paragraph separator would split the line over two blocks.
    text.replace(QChar::ParagraphSeparator, u' ');
    memo->appendPlainText(text);
    memo->document()->lastBlock().setUserData(new WholeLine(line));
}

void setBackground(QPlainTextEdit* memo, const QPalette& from)
{
    QPalette palette = memo->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, from.color(group, QPalette::Base));
    memo->setPalette(palette);
}

} // namespace

void TFormMain::MakeExtractions()
{
    QPlainTextEdit* memo = ui->MemoWinners;
    memo->clear();
    // Nobody can undo in a read-only list, and an undo step per appended
    // line would make each draw slower than the one before.
    memo->setUndoRedoEnabled(false);
    const TPlayers& players = Players;
    const long long size = ui->SpinEditHowManyWinners->value();
    const bool allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();

    if (const auto problem = extractionCountProblem(players.size(), size, allowDuplicates); !problem.empty()) {
        services_.showMessage(this, qStringFromBytes(problem));
        return;
    }

    // The drawing runs to its end inside this handler on purpose. In its
    // pauses the window shows each line as it is drawn and answers the
    // desktop, while the user's clicks and keys are dropped: nothing the
    // user did during the drawing runs after it.
    BusyPeriod busy(platform_, BusyPeriod::Start::Now);
    FlashWinners();
    memo->appendPlainText(qStringFromBytes(extractionHeading(platform_.now(), timeSeparator_)));
    TRandomSource random(platform_.tickCount());
    drawWinners(
        players, size, allowDuplicates, random, [&busy] { busy.pause(20); },
        [memo](std::string_view line) { appendWinnerLine(memo, line); });
}

void TFormMain::FlashWinners()
{
    if (!ui->CheckBoxEnableVisualEffect->isChecked())
        return;
    QPalette red;
    red.setColor(QPalette::Base, Qt::red);
    const QPalette standard = QApplication::palette(ui->MemoWinners);
    const QPalette* colours[] = {&red, &standard, &red, &standard};
    BusyPeriod busy(platform_, BusyPeriod::Start::Now);
    for (std::size_t i = 0; i < std::size(colours); ++i) {
        if (i > 0)
            busy.pause(50);
        setBackground(ui->MemoWinners, *colours[i]);
        repaint();
    }
}

void TFormMain::ClearExtractions()
{
    ui->MemoWinners->clear();
}

void TFormMain::SaveWinnersFile(const std::string& fileName)
{
    // Each block's raw text keeps every character of a name as it was added
    // (the plain text would turn a no-break space into a blank), and a line
    // shown cut is saved whole. Lines are the ones the drawing added, never
    // the wrapped rows on screen.
    TextFileWriter writer(fileName);
    for (QTextBlock block = ui->MemoWinners->document()->begin(); block.isValid(); block = block.next()) {
        if (const auto* whole = dynamic_cast<const WholeLine*>(block.userData())) {
            writer.writeLine(whole->bytes);
            continue;
        }
        const std::string line = bytesFromQString(block.text());
        // An empty last block is where the text ends, not a line.
        if (line.empty() && !block.next().isValid())
            break;
        writer.writeLine(line);
    }
    writer.close();
}

} // namespace tombolix
