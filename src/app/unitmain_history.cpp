// "Draw history...": the draws this window kept, their records saved again
// or their winners put back.
#include "app/unitmain.h"

#include "app/checkabledraws.h"
#include "app/historywindow.h"
#include "app/linesview.h"
#include "app/memolines.h"
#include "record/drawhistory.h"
#include "record/drawrecord.h"
#include "ui/accessibility.h"
#include "ui/qtbytes.h"
#include "ui/services.h"
#include "ui_unitmain.h"

#include <memory>
#include <unordered_set>

namespace tombolix {

namespace {

// The competitors list a kept draw without a commitment names: the
// history's copy, which a record saved elsewhere takes beside it.
std::string historyListOf(const DrawRecord& record)
{
    return record.commitment.empty() && record.request.files.size() == 1 ? record.request.files.front() : std::string();
}

} // namespace

void TFormMain::DrawHistoryClick()
{
    if (isBusy())
        return;
    if (historyWindow_ == nullptr) {
        // The record is read again when a button acts, as it is now.
        const auto kept = [this](const std::string& path, const std::function<void(DrawRecord)>& act) {
            runGuarded(services_, historyWindow_, [&] { act(readKeptDraw(path)); });
        };
        historyWindow_ = new TFormDrawHistory(
            [this, kept](const std::string& path) {
                kept(path, [this](DrawRecord record) { saveDrawRecord(record, historyListOf(record)); });
            },
            [this, kept](
                const std::string& path) { kept(path, [this](DrawRecord record) { putWinnersBack(record); }); },
            this);
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
    // The folder is read on the worker: a thousand records take a moment.
    auto draws = std::make_shared<std::vector<TFormDrawHistory::Entry>>();
    auto problem = std::make_shared<std::string>();
    inBackground(
        [draws, problem] {
            const std::string folder = drawHistoryFolder();
            if (folder.empty()) {
                *problem = "There is no draw history: there is no home folder to keep it in.";
                return;
            }
            for (HistoryDraw& draw : listDrawHistory(folder))
                draws->push_back({std::move(draw.path), std::move(draw.summary), std::move(draw.problem)});
        },
        [this, draws, problem](std::exception_ptr failure) {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    *problem = std::string("The draw history cannot be read: ") + error.what();
                }
            }
            historyWindow_->showDraws(*draws, *problem);
        });
}

void TFormMain::ExcludeWinnersClick()
{
    if (isBusy())
        return;
    runGuarded(services_, this, [this] {
        QString file;
        if (!services_.askFileName(this, QStringLiteral("Exclude the winners of a draw record"), false, file))
            return;
        // A record is read on the worker, as every file is.
        auto names = std::make_shared<std::vector<std::string>>();
        inBackground([names, path = bytesFromQString(file)] { *names = readDrawnNames(path); },
            [this, names](std::exception_ptr failure) {
                if (failure)
                    return report(std::move(failure));
                // One name a line after those already there, each once; they
                // act at the next load, as every exclusion does.
                std::vector<std::string> lines = *memoLines(*ui->MemoExcludedCompetitors);
                std::unordered_set<std::string> there(lines.begin(), lines.end());
                std::size_t added = 0;
                for (std::string& name : *names)
                    if (there.insert(name).second) {
                        lines.push_back(std::move(name));
                        ++added;
                    }
                if (added > 0)
                    setMemoLines(*ui->MemoExcludedCompetitors, std::move(lines));
                announcer_->announce(QString::number(added)
                    + (added == 1 ? QStringLiteral(" winner excluded") : QStringLiteral(" winners excluded")));
            });
    });
}

void TFormMain::putWinnersBack(const DrawRecord& record)
{
    if (isBusy())
        return;
    ui->MemoWinners->clear();
    dropLastDraw();
    for (const std::string& line : record.outcome.lines)
        ui->MemoWinners->appendLine(line);
    // They are the last extractions now: "Save draw record..." saves them.
    checkable_->last = record;
    checkable_->listPath = historyListOf(record);
}

} // namespace tombolix
