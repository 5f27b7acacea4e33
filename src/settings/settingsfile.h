#pragma once

#include "runtime/fileio.h"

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

// What a load saw of its file, kept where saving the settings just loaded
// would write the file exactly as it is: a later save of the same settings
// to the same unchanged file need not read it again.
struct SettingsFileSeen {
    std::string path;
    FileStamp stamp;
    Settings settings; // as loaded, the exclusion lines left out
};

// Fills `loaded` from the settings or profile file at `path` (already
// resolved). No file there gives every default. Raises ESettingsFileError
// when the file is there but cannot be read, EConvertError at a bad value.
// `seen`, when given, is set as above after a whole load, and left empty
// where that does not hold.
void loadSettingsFile(
    const std::string& path, LoadedSettings& loaded, std::optional<SettingsFileSeen>* seen = nullptr);

// Writes the six settings into the file at `path` (already resolved): its
// other keys and sections stay, and it is replaced as a whole in one write,
// so a failure leaves the previous file as it was.
void saveSettingsFile(const std::string& path, const Settings& settings);

// The same with the exclusion lines given apart, in place of those of
// `settings`: a long list need not be copied to be saved.
//
// `seen`, when given, is what a load gave, and the caller vouches that
// `excludedCompetitors` are the very lines of that load. When `path` is
// the file of that load, still as it was then, and `settings` are the ones
// loaded, the save would leave the file as it is: it is not read again, and
// false is returned. Otherwise the save goes ahead, and returns true.
bool saveSettingsFile(const std::string& path, const Settings& settings,
    const std::vector<std::string>& excludedCompetitors, const SettingsFileSeen* seen = nullptr);

// Loads the settings files at `paths` on a thread of its own, so that they
// are read while the program does other things at its start. The first
// loadSettingsFile() after this takes what was loaded from its file,
// failure included, provided that the file is still the one read (see
// FileStamp), and drops the rest; a file that changed since is read again.
// Only regular files are touched.
void readSettingsAhead(std::vector<std::string> paths);

// The same on a file already opened, for callers that hold one.
class IniFile;
void readSettings(const IniFile& ini, LoadedSettings& loaded);
// True when writeSettings with `settings` and the first `lineCount`
// exclusion lines as readSettings reads them would leave the file that
// `ini` read byte for byte. It may say false where a save would in fact
// change nothing, never true where it would change something.
bool writingBackKeeps(const IniFile& ini, const Settings& settings, std::size_t lineCount);
void writeSettings(IniFile& ini, const Settings& settings);
void writeSettings(IniFile& ini, const Settings& settings, const std::vector<std::string>& excludedCompetitors);

} // namespace tombolix
