// The competitor register of the main window: loading, showing, saving and
// clearing the competitors.
#include "app/unitmain.h"

#include "app/busywindow.h"
#include "app/linesview.h"
#include "app/memolines.h"
#include "competitors/competitorfile.h"
#include "ui/qtbytes.h"
#include "ui_unitmain.h"

#include <chrono>
#include <memory>

namespace tombolix {

void TFormMain::loadFilesInTurn(std::size_t count, std::function<std::string(std::size_t)> pathOf)
{
    if (count == 0 || isBusy())
        return;
    ReadExcludedPlayers();
    // Busy from the first file to the last, not only while each is read.
    busy_->begin();
    loadFirstFile_ = PlayersReport.files().size();
    loadPlayersFrom(0, count, std::move(pathOf));
}

// What one turn of a load reads apart from the register.
struct TFormMain::LoadTurn {
    std::string startMarker;
    std::string endMarker;
    std::shared_ptr<const TPlayers> excluded;
    TPlayers added;
    LoadReport report;
    std::size_t files = 0; // read to their end
};

void TFormMain::loadPlayersFrom(std::size_t next, std::size_t count, std::function<std::string(std::size_t)> pathOf)
{
    // The load ends after the last file, or at the first failure.
    const auto end = [this](std::exception_ptr failure) {
        busy_->end();
        report(std::move(failure));
        announceCompetitors(loadFirstFile_);
        showCompetitorsReport();
    };
    if (next == count)
        return end(nullptr);
    // The markers as the turn's files begin: they cannot change while the
    // window is busy.
    auto turn = std::make_shared<LoadTurn>();
    turn->startMarker = bytesFromQString(ui->EditParseFrom->text());
    turn->endMarker = bytesFromQString(ui->EditParseTo->text());
    turn->excluded = ExcludedPlayers;
    // The worker only reads the register, which the list shows meanwhile;
    // the new names wait apart until the turn has ended. A turn takes
    // files until a moment has passed, so that many small files cost what
    // their lines cost, and the list still follows the load.
    // The worker and the turn's end each hold the paths (the order in
    // which arguments are made is not fixed: no move).
    auto paths = std::make_shared<std::function<std::string(std::size_t)>>(std::move(pathOf));
    inBackground(
        [this, turn, next, count, paths] {
            const auto began = std::chrono::steady_clock::now();
            for (std::size_t i = next; i < count; ++i) {
                LoadPlayersFile((*paths)(i), *turn);
                ++turn->files;
                if (std::chrono::steady_clock::now() - began > std::chrono::milliseconds(30))
                    break;
            }
        },
        [this, turn, next, count, end, paths](std::exception_ptr failure) {
            // The last draw read the register as it was.
            dropLastDraw();
            addAllPlayers(Players, std::move(turn->added));
            fileExclusions_.resize(fileExclusions_.size() + turn->report.files().size(), turn->excluded);
            PlayersReport.append(std::move(turn->report));
            ShowPlayers();
            if (failure)
                end(std::move(failure));
            else
                loadPlayersFrom(next + turn->files, count, std::move(*paths));
        });
}

void TFormMain::ReadExcludedPlayers()
{
    auto excluded = std::make_shared<TPlayers>();
    const auto lines = memoLines(*ui->MemoExcludedCompetitors);
    for (const std::string& line : *lines)
        excluded->append(line);
    ExcludedPlayers = std::move(excluded);
}

void TFormMain::LoadPlayersFile(const std::string& fileName, LoadTurn& turn) const
{
    loadCompetitorFile(fileName, turn.startMarker, turn.endMarker, turn.added, &Players, *turn.excluded, turn.report);
}

void TFormMain::ShowPlayers()
{
    // The list draws the lines in sight straight from the register, so
    // showing costs the same for ten names or a million. The register only
    // grows until it is cleared: the lines shown before stay as they were.
    const std::size_t shown = PlayersShown.lineCount();
    PlayersShown.setCount(Players.size());
    ui->MemoPlayers->showLines(PlayersShown, shown);
}

void TFormMain::RemoveAllPlayers()
{
    ui->MemoPlayers->clear();
    PlayersShown.setCount(0);
    dropLastDraw();
    Players.clear();
    PlayersReport.clear();
    fileExclusions_.clear();
    showCompetitorsReport();
}

void TFormMain::SavePlayersFile(const std::string& fileName)
{
    inBackground([this, fileName, startMarker = bytesFromQString(ui->EditParseFrom->text()),
                     endMarker = bytesFromQString(ui->EditParseTo->text())] {
        writePlayersFile(fileName, startMarker, endMarker, Players);
    });
}

} // namespace tombolix
