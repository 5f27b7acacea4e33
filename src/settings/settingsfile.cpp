#include "settings/settingsfile.h"

#include "settings/conversions.h"
#include "settings/inifile.h"

#include <algorithm>
#include <utility>

namespace tombolix {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kExcludedLine = "ExcludedCompetitorsLine";

const char* tick(bool checked)
{
    return checked ? "-1" : "0";
}

// `readLines` fills the exclusion lines, sized to the count, from `ini`.
template <typename ReadLines>
void readSettingsFrom(const IniFile& ini, LoadedSettings& loaded, const ReadLines& readLines)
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
    readLines(lines);
    loaded.excludedCompetitors = std::move(lines);
}

} // namespace

void readSettings(const IniFile& ini, LoadedSettings& loaded)
{
    readSettingsFrom(ini, loaded, [&ini](auto& lines) { ini.readNumberedKeys(kSection, kExcludedLine, lines); });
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

void loadSettingsFile(const std::string& path, LoadedSettings& loaded)
{
    IniFile ini(path);
    // The file is read for these settings only, so a long line may take
    // its buffer rather than a copy.
    readSettingsFrom(
        ini, loaded, [&ini](auto& lines) { std::move(ini).takeNumberedKeys(kSection, kExcludedLine, lines); });
}

void saveSettingsFile(const std::string& path, const Settings& settings)
{
    saveSettingsFile(path, settings, settings.excludedCompetitors);
}

void saveSettingsFile(const std::string& path, const Settings& settings,
    const std::vector<std::string>& excludedCompetitors)
{
    // The file is read again: a close that changed nothing finds that the
    // save would write it as it is, and leaves it alone (IniFile::save).
    IniFile ini(path);
    writeSettings(ini, settings, excludedCompetitors);
    ini.save();
}

} // namespace tombolix
