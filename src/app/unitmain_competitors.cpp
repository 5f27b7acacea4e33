// The competitor register of the main window: loading, showing, saving and
// clearing the competitors.
#include "app/unitmain.h"

#include "app/busyperiod.h"
#include "app/linesview.h"
#include "app/memolines.h"
#include "competitors/competitorfile.h"
#include "runtime/platform.h"
#include "ui/qtbytes.h"
#include "ui_unitmain.h"

namespace tombolix {

void TFormMain::AddPlayer(std::string_view name)
{
    acceptPlayer(Players, ExcludedPlayers, name);
}

void TFormMain::ReadExcludedPlayers()
{
    ExcludedPlayers.clear();
    for (const std::string& line : memoLines(*ui->MemoExcludedCompetitors))
        ExcludedPlayers.append(line);
}

void TFormMain::LoadPlayersFile(const std::string& fileName)
{
    // Read once per file: the whole file is cut by the markers it began with.
    const std::string startMarker = bytesFromQString(ui->EditParseFrom->text());
    const std::string endMarker = bytesFromQString(ui->EditParseTo->text());
    forEachPlayerNameInFile(
        fileName, startMarker, endMarker, [this](std::string_view name) { AddPlayer(name); }, &BusyPeriod::keepAlive);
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
    const BusyPeriod busy(platform_, BusyPeriod::Start::AfterDelay);
    writePlayersFile(fileName, bytesFromQString(ui->EditParseFrom->text()), bytesFromQString(ui->EditParseTo->text()),
        Players, &BusyPeriod::keepAlive);
}

} // namespace tombolix
