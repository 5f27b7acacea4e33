// The competitor register of the main window: loading, showing, saving and
// clearing the competitors.
#include "app/unitmain.h"

#include "ui_unitmain.h"

namespace tombolix {

void TFormMain::AddPlayer(std::string_view) {}
void TFormMain::ReadExcludedPlayers() {}
void TFormMain::LoadPlayersFile(const std::string&) {}
void TFormMain::ShowPlayers() {}
void TFormMain::RemoveAllPlayers() {}
void TFormMain::SavePlayersFile(const std::string&) {}

} // namespace tombolix
