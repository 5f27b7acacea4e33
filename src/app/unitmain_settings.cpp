// Settings of the main window: the settings file, its location and profiles.
#include "app/unitmain.h"

#include "app/qtbytes.h"
#include "runtime/platform.h"
#include "settings/conversions.h"
#include "settings/inifile.h"
#include "settings/settingspath.h"
#include "ui_unitmain.h"

#include <algorithm>
#include <vector>

namespace tombolix {

namespace {

constexpr const char* kSection = "Settings";

// A hand-edited count could ask for two billion empty lines; no list the
// user types comes near this, and the memo would not survive the rest.
constexpr std::int32_t kMaxExcludedLines = 100000;

const char* tick(bool checked)
{
    return checked ? "-1" : "0";
}

} // namespace

bool TFormMain::DirectoryIsWritable(const std::string& folder)
{
    return directoryIsWritable(folder);
}

std::string TFormMain::ResolveSettingsPath(const std::string& fileName)
{
    return resolveSettingsPath(platform_, fileName);
}

void TFormMain::SaveSettings(const std::string& fileName)
{
    IniFile ini(ResolveSettingsPath(fileName));
    ini.writeString(kSection, "ParseFrom", wrapMarker(bytesFromQString(ui->EditParseFrom->text())));
    ini.writeString(kSection, "ParseTo", wrapMarker(bytesFromQString(ui->EditParseTo->text())));
    ini.writeString(kSection, "HowManyWinners", std::to_string(ui->SpinEditHowManyWinners->value()));
    ini.writeString(kSection, "AllowDuplicateWinners", tick(ui->CheckBoxAllowDuplicateWinners->isChecked()));
    ini.writeString(kSection, "EnableVisualEffect", tick(ui->CheckBoxEnableVisualEffect->isChecked()));
    const std::vector<std::string> lines = memoLines(bytesFromQString(ui->MemoExcludedCompetitors->toPlainText()));
    ini.writeString(kSection, "ExcludedCompetitorsTotalLines", std::to_string(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        ini.writeString(kSection, "ExcludedCompetitorsLine" + std::to_string(i), lines[i]);
}

void TFormMain::LoadSettings(const std::string& fileName)
{
    // Each control is set as soon as its value reads well, so a bad value
    // stops the load with the controls before it already changed.
    const IniFile ini(ResolveSettingsPath(fileName));
    const auto read = [&ini](const std::string& key, const char* fallback) {
        return ini.readString(kSection, key, fallback);
    };
    ui->EditParseFrom->setText(qStringFromBytes(StripMarkers(read("ParseFrom", ""))));
    ui->EditParseTo->setText(qStringFromBytes(StripMarkers(read("ParseTo", ""))));
    ui->SpinEditHowManyWinners->setValue(parseSettingInt(read("HowManyWinners", "0")));
    ui->CheckBoxAllowDuplicateWinners->setChecked(parseSettingBool(read("AllowDuplicateWinners", "0")));
    ui->CheckBoxEnableVisualEffect->setChecked(parseSettingBool(read("EnableVisualEffect", "0")));
    ui->MemoExcludedCompetitors->clear();
    const std::int32_t count = std::min(parseSettingInt(read("ExcludedCompetitorsTotalLines", "0")), kMaxExcludedLines);
    std::vector<std::string> lines;
    for (std::int32_t i = 0; i < count; ++i)
        lines.push_back(read("ExcludedCompetitorsLine" + std::to_string(i), ""));
    // A last line that is empty needs its own line break, or the memo would
    // hold one line fewer than it was given.
    std::string text = joinMemoLines(lines);
    if (!lines.empty() && lines.back().empty())
        text += '\n';
    ui->MemoExcludedCompetitors->setPlainText(qStringFromBytes(text));
}

} // namespace tombolix
