#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tombolix {

// The six settings of the main window, as the settings file and the
// profiles keep them. Markers and exclusion lines are bytes.
struct Settings {
    std::string parseFrom;
    std::string parseTo;
    std::int32_t howManyWinners = 0;
    bool allowDuplicateWinners = false;
    bool enableVisualEffect = false;
    std::vector<std::string> excludedCompetitors;
};

// What a load has read so far. The values are read in the file's key order
// and a value that does not convert stops the load with its message: the
// ones before it are set here and should still be shown, the rest stay
// unset. `excludedCompetitors` is set (empty) as soon as the exclusion list
// is to be replaced, before its line count is read.
struct LoadedSettings {
    std::optional<std::string> parseFrom;
    std::optional<std::string> parseTo;
    std::optional<std::int32_t> howManyWinners;
    std::optional<bool> allowDuplicateWinners;
    std::optional<bool> enableVisualEffect;
    std::optional<std::vector<std::string>> excludedCompetitors;
};

// A hand-edited line count may ask for more lines than the file holds: no
// more lines are loaded than this many plus the number of exclusion line
// keys in the file (nor than the count).
inline constexpr std::int64_t kExcludedLinesAlwaysLoaded = 100000;

// Fills `loaded` from the settings or profile file at `path` (already
// resolved). No file there gives every default. Raises ESettingsFileError
// when the file is there but cannot be read, EConvertError at a bad value.
void loadSettingsFile(const std::string& path, LoadedSettings& loaded);

// Writes the six settings into the file at `path` (already resolved): its
// other keys and sections stay, and it is replaced as a whole in one write,
// so a failure leaves the previous file as it was. A file that already
// holds exactly what the save would write is left alone.
void saveSettingsFile(const std::string& path, const Settings& settings);

// The same with the exclusion lines given apart, in place of those of
// `settings`: a long list need not be copied to be saved.
void saveSettingsFile(const std::string& path, const Settings& settings,
    const std::vector<std::string>& excludedCompetitors);

// The same on a file already opened, for callers that hold one.
class IniFile;
void readSettings(const IniFile& ini, LoadedSettings& loaded);
void writeSettings(IniFile& ini, const Settings& settings);
void writeSettings(IniFile& ini, const Settings& settings, const std::vector<std::string>& excludedCompetitors);

} // namespace tombolix
