// The winner drawing of the main window.
#include "app/unitmain.h"

#include "ui_unitmain.h"

namespace tombolix {

void TFormMain::MakeExtractions() {}
void TFormMain::ClearExtractions() {}
void TFormMain::FlashWinners() {}
void TFormMain::SaveWinnersFile(const std::string&) {}

} // namespace tombolix
