// Settings of the main window: the settings file, its location and profiles.
#include "app/unitmain.h"

#include "ui_unitmain.h"

namespace tombolix {

bool TFormMain::DirectoryIsWritable(const std::string&) { return true; }
std::string TFormMain::ResolveSettingsPath(const std::string& fileName) { return fileName; }
void TFormMain::SaveSettings(const std::string&) {}
void TFormMain::LoadSettings(const std::string&) {}

} // namespace tombolix
