#include "settings/settingsfile.h"

#include "settings/conversions.h"
#include "settings/inifile.h"

#include <algorithm>

namespace tombolix {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kExcludedLine = "ExcludedCompetitorsLine";

const char* tick(bool checked)
{
    return checked ? "-1" : "0";
}

} // namespace

void readSettings(const IniFile& ini, LoadedSettings& loaded)
{
    const auto read = [&ini](const char* key, const char* fallback) { return ini.readString(kSection, key, fallback); };
    // A hand-edited marker keeps only its first line, as a pasted one does.
    const auto marker = [&read](const char* key) { return std::string(firstLineOf(StripMarkers(read(key, "")))); };
    loaded.parseFrom = marker("ParseFrom");
    loaded.parseTo = marker("ParseTo");
    loaded.howManyWinners = parseSettingInt(read("HowManyWinners", "0"));
    loaded.allowDuplicateWinners = parseSettingBool(read("AllowDuplicateWinners", "0"));
    loaded.enableVisualEffect = parseSettingBool(read("EnableVisualEffect", "0"));
    loaded.excludedCompetitors.emplace();
    std::int64_t count = parseSettingInt(read("ExcludedCompetitorsTotalLines", "0"));
    // A count far beyond any list typed by hand would fill memory with empty
    // lines, and so would one far-off key: no more lines are loaded than the
    // keys the file holds, plus a margin for the gaps of a hand-edited list.
    // A key beyond that stays in the file, which a save leaves alone.
    if (count > kExcludedLinesAlwaysLoaded)
        count = std::min(count, kExcludedLinesAlwaysLoaded + ini.numberedKeyCount(kSection, kExcludedLine));
    std::vector<std::string> lines(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    ini.readNumberedKeys(kSection, kExcludedLine, lines);
    loaded.excludedCompetitors = std::move(lines);
}

void writeSettings(IniFile& ini, const Settings& settings)
{
    writeSettings(ini, settings, settings.excludedCompetitors);
}

void writeSettings(IniFile& ini, const Settings& settings, const std::vector<std::string>& lines)
{
    ini.writeString(kSection, "ParseFrom", wrapMarker(settings.parseFrom));
    ini.writeString(kSection, "ParseTo", wrapMarker(settings.parseTo));
    ini.writeString(kSection, "HowManyWinners", std::to_string(settings.howManyWinners));
    ini.writeString(kSection, "AllowDuplicateWinners", tick(settings.allowDuplicateWinners));
    ini.writeString(kSection, "EnableVisualEffect", tick(settings.enableVisualEffect));
    ini.writeString(kSection, "ExcludedCompetitorsTotalLines", std::to_string(lines.size()));
    ini.writeNumberedKeys(kSection, kExcludedLine, lines);
}

void loadSettingsFile(const std::string& path, LoadedSettings& loaded, const std::function<void()>& progress)
{
    const IniFile ini(path);
    if (progress)
        progress();
    readSettings(ini, loaded);
}

void saveSettingsFile(const std::string& path, const Settings& settings)
{
    saveSettingsFile(path, settings, settings.excludedCompetitors);
}

void saveSettingsFile(const std::string& path, const Settings& settings,
    const std::vector<std::string>& excludedCompetitors, const std::function<void()>& progress)
{
    IniFile ini(path);
    if (progress)
        progress();
    writeSettings(ini, settings, excludedCompetitors);
    if (progress)
        progress();
    ini.save();
}

} // namespace tombolix
