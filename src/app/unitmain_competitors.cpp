// The competitor register of the main window: loading, showing, saving and
// clearing the competitors.
#include "app/unitmain.h"

#include "app/busywindow.h"
#include "app/linesview.h"
#include "app/memolines.h"
#include "competitors/competitorfile.h"
#include "ui/qtbytes.h"
#include "ui_unitmain.h"

#include <memory>

namespace tombolix {

void TFormMain::loadFilesInTurn(std::size_t count, std::function<std::string(std::size_t)> pathOf)
{
    if (count == 0 || isBusy())
        return;
    ReadExcludedPlayers();
    // Busy from the first file to the last, not only while each is read.
    busy_->begin();
    loadPlayersFrom(0, count, std::move(pathOf));
}

void TFormMain::loadPlayersFrom(std::size_t next, std::size_t count, std::function<std::string(std::size_t)> pathOf)
{
    // The load ends after the last file, or at the first failure.
    const auto end = [this](std::exception_ptr failure) {
        busy_->end();
        report(std::move(failure));
        announceCompetitors();
    };
    if (next == count)
        return end(nullptr);
    std::string path;
    try {
        path = pathOf(next);
    } catch (...) {
        return end(std::current_exception());
    }
    LoadPlayersFile(path, [this, next, count, end, pathOf = std::move(pathOf)](std::exception_ptr failure) mutable {
        ShowPlayers();
        if (failure)
            end(std::move(failure));
        else
            loadPlayersFrom(next + 1, count, std::move(pathOf));
    });
}

void TFormMain::ReadExcludedPlayers()
{
    ExcludedPlayers.clear();
    const auto lines = memoLines(*ui->MemoExcludedCompetitors);
    for (const std::string& line : *lines)
        ExcludedPlayers.append(line);
}

void TFormMain::LoadPlayersFile(const std::string& fileName, std::function<void(std::exception_ptr)> then)
{
    // Read once per file: the whole file is cut by the markers it began with.
    const std::string startMarker = bytesFromQString(ui->EditParseFrom->text());
    const std::string endMarker = bytesFromQString(ui->EditParseTo->text());
    // The worker only reads the register, which the list shows meanwhile;
    // the new names wait apart until the file has ended.
    auto added = std::make_shared<TPlayers>();
    inBackground(
        [this, fileName, startMarker, endMarker, added] {
            forEachPlayerNameInFile(fileName, startMarker, endMarker,
                [&](std::string_view name) { acceptPlayer(*added, Players, ExcludedPlayers, name); });
        },
        [this, added, then = std::move(then)](std::exception_ptr failure) {
            addAllPlayers(Players, std::move(*added));
            then(std::move(failure));
        });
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
    Players.clear();
}

void TFormMain::SavePlayersFile(const std::string& fileName)
{
    inBackground([this, fileName, startMarker = bytesFromQString(ui->EditParseFrom->text()),
                     endMarker = bytesFromQString(ui->EditParseTo->text())] {
        writePlayersFile(fileName, startMarker, endMarker, Players);
    });
}

} // namespace tombolix
