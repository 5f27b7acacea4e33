// The winner drawing of the main window: drawing, the flash, clearing and
// saving the winners list.
#include "app/unitmain.h"

#include "app/busyperiod.h"
#include "app/linesview.h"
#include "extraction/drawing.h"
#include "record/seed.h"
#include "runtime/platform.h"
#include "runtime/textfile.h"
#include "ui/qtbytes.h"
#include "ui/services.h"
#include "ui_unitmain.h"

#include <QApplication>
#include <QPalette>

namespace tombolix {

namespace {

void setBackground(QWidget* memo, const QPalette& from)
{
    QPalette palette = memo->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, from.color(group, QPalette::Base));
    memo->setPalette(palette);
}

} // namespace

void TFormMain::MakeExtractions(const DrawSeed* seed)
{
    TLinesView* memo = ui->MemoWinners;
    memo->clear();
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
    memo->appendLine(extractionHeading(platform_.now(), timeSeparator_));
    const DrawSeed used = seed ? *seed : tickCountSeed(platform_.tickCount());
    TRandomSource random = randomSourceFor(used);
    drawWinners(
        players, size, allowDuplicates, random, [&busy] { busy.pause(20); },
        [memo](std::string_view line) { memo->appendLine(line); });
    keepDraw(used);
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
    // The list keeps each line's bytes as the drawing added them: a name
    // shown cut or with marked codes is saved whole, and the lines are never
    // the wrapped rows on screen.
    const TLinesView* memo = ui->MemoWinners;
    TextFileWriter writer(fileName);
    for (std::size_t i = 0; i < memo->lineCount(); ++i)
        writer.writeLine(memo->line(i));
    writer.close();
}

} // namespace tombolix
