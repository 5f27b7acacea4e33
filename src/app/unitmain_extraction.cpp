// The winner drawing of the main window: drawing, clearing and saving the
// winners list.
#include "app/unitmain.h"

#include "app/busywindow.h"
#include "app/drawrun.h"
#include "app/linesview.h"
#include "extraction/drawing.h"
#include "record/seed.h"
#include "runtime/textfile.h"
#include "ui/accessibility.h"
#include "ui/qtbytes.h"
#include "ui/services.h"
#include "ui_unitmain.h"

namespace tombolix {

void TFormMain::MakeExtractions(const DrawSeed* seed)
{
    if (isBusy())
        return;
    TLinesView* memo = ui->MemoWinners;
    memo->clear();
    dropLastDraw();
    DrawRun::Setup setup;
    setup.players = &Players;
    setup.size = ui->SpinEditHowManyWinners->value();
    setup.allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();
    setup.flash = ui->CheckBoxEnableVisualEffect->isChecked();
    setup.memo = memo;
    setup.window = this;
    setup.timeSeparator = timeSeparator_;
    setup.revealPauseMs = revealPauseMs();
    if (seed)
        setup.seed = *seed;

    if (const auto problem = extractionCountProblem(Players.size(), setup.size, setup.allowDuplicates);
        !problem.empty()) {
        services_.showMessage(this, qStringFromBytes(problem));
        return;
    }

    // The draw runs from the event loop, which shows each line as it is
    // drawn and answers the desktop, while the window drops the user's
    // clicks and keys: nothing the user did during the draw runs after it.
    draw_ = new DrawRun(platform_, services_, std::move(setup), this);
    presentDraw(*draw_);
    busy_->begin();
    connect(draw_, &DrawRun::finished, this, &TFormMain::drawEnded);
    draw_->start();
}

void TFormMain::drawEnded()
{
    DrawRun* draw = std::exchange(draw_, nullptr);
    disconnect(draw, &DrawRun::finished, this, &TFormMain::drawEnded);
    busy_->end();
    if (draw->failure()) {
        draw->deleteLater();
        report(draw->failure());
    } else {
        // Kept for its backups.
        lastDraw_ = draw;
        keepDraw(draw->seed());
        announceDraw();
    }
}

void TFormMain::DrawBackupClick()
{
    if (isBusy())
        return;
    if (lastDraw_ == nullptr) {
        services_.showMessage(this,
            QStringLiteral("A backup winner goes on from the last extractions, from the same competitors: make "
                           "extractions first."));
        return;
    }
    if (lastDraw_->backupsLeft() == 0) {
        services_.showMessage(this, qStringFromBytes(kTooManyBackupsMessage));
        return;
    }
    draw_ = lastDraw_;
    busy_->begin();
    connect(draw_, &DrawRun::finished, this, &TFormMain::backupEnded, Qt::SingleShotConnection);
    draw_->startBackup();
}

void TFormMain::backupEnded()
{
    DrawRun* draw = std::exchange(draw_, nullptr);
    busy_->end();
    if (draw->failure()) {
        report(draw->failure());
        dropLastDraw();
        return;
    }
    keepBackup();
    announcer_->announce(QStringLiteral("Backup winner drawn"));
}

void TFormMain::dropLastDraw()
{
    // It reads the register: once that or the winners list changes, there
    // is no same draw to go on with.
    if (lastDraw_ != nullptr)
        std::exchange(lastDraw_, nullptr)->deleteLater();
}

void TFormMain::ClearExtractions()
{
    ui->MemoWinners->clear();
    dropLastDraw();
}

void TFormMain::SaveWinnersFile(const std::string& fileName)
{
    // The list keeps each line's bytes as the drawing added them: a name
    // shown cut or with marked codes is saved whole, and the lines are never
    // the wrapped rows on screen. The worker writes a copy, so that the list
    // is never read by two threads.
    const TLinesView* memo = ui->MemoWinners;
    std::vector<std::string> lines;
    lines.reserve(memo->lineCount());
    for (std::size_t i = 0; i < memo->lineCount(); ++i)
        lines.emplace_back(memo->line(i));
    inBackground([fileName, lines = std::move(lines)] {
        TextFileWriter writer(fileName);
        for (const std::string& line : lines)
            writer.writeLine(line);
        writer.close();
    });
}

} // namespace tombolix
