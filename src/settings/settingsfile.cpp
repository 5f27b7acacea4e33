#include "settings/settingsfile.h"

#include "runtime/freshmemory.h"
#include "settings/conversions.h"
#include "settings/inifile.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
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
    // A hand-edited count can ask for many empty lines: their room is
    // mapped in at once.
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
    std::vector<std::string> lines;
    lines.reserve(size);
    prefaultFreshMemory(lines.data(), size * sizeof(std::string));
    lines.resize(size);
    readLines(lines);
    loaded.excludedCompetitors = std::move(lines);
}

// Fills `loaded` from `ini`, read from `path`, as loadSettingsFile does.
void loadFrom(IniFile ini, const std::string& path, LoadedSettings& loaded, std::optional<SettingsFileSeen>* seen)
{
    std::optional<SettingsFileSeen> saw;
    // The file is read for these settings only, so a long line may take
    // its buffer rather than a copy.
    readSettingsFrom(ini, loaded, [&](auto& lines) {
        if (seen != nullptr && ini.stamp()) {
            Settings settings;
            settings.parseFrom = *loaded.parseFrom;
            settings.parseTo = *loaded.parseTo;
            settings.howManyWinners = *loaded.howManyWinners;
            settings.allowDuplicateWinners = *loaded.allowDuplicateWinners;
            settings.enableVisualEffect = *loaded.enableVisualEffect;
            if (writingBackKeeps(ini, settings, lines.size()))
                saw = SettingsFileSeen{path, *ini.stamp(), std::move(settings)};
        }
        std::move(ini).takeNumberedKeys(kSection, kExcludedLine, lines);
    });
    if (seen != nullptr)
        *seen = std::move(saw);
}

// A settings file loaded ahead of its use, with what its load raised.
struct LoadedAhead {
    std::string path;
    FileStamp stamp;
    LoadedSettings loaded;
    std::optional<SettingsFileSeen> seen;
    std::exception_ptr failure;
};

// Settings files loaded ahead, and the thread that loads them.
class ReadAhead {
public:
    ~ReadAhead() { wait(); }

    void start(std::vector<std::string> paths)
    {
        wait();
        files_.clear();
        try {
            reader_ = std::thread([this, paths = std::move(paths)] {
                for (const std::string& path : paths) {
                    try {
                        std::optional<IniFile> ini = IniFile::readAhead(path);
                        if (!ini)
                            continue;
                        LoadedAhead file{path, *ini->stamp(), {}, {}, {}};
                        try {
                            loadFrom(std::move(*ini), path, file.loaded, &file.seen);
                        } catch (...) {
                            file.failure = std::current_exception();
                        }
                        files_.push_back(std::move(file));
                    } catch (...) {
                        // Memory ran out: the real load will say so.
                    }
                }
            });
        } catch (const std::system_error&) {
            // No thread: the files are read when they are loaded.
        }
    }

    // What was loaded ahead from `path`, where the file is still the one
    // read; all that was loaded ahead is dropped.
    std::optional<LoadedAhead> take(const std::string& path)
    {
        wait();
        std::optional<LoadedAhead> taken;
        for (LoadedAhead& file : files_)
            if (!taken && file.path == path && currentStamp(path) == file.stamp)
                taken = std::move(file);
        files_.clear();
        return taken;
    }

private:
    void wait()
    {
        if (reader_.joinable())
            reader_.join();
    }

    std::thread reader_;
    std::vector<LoadedAhead> files_;
};

ReadAhead& readAhead()
{
    static ReadAhead files;
    return files;
}

// The settings apart from the exclusion lines.
bool sameSettings(const Settings& a, const Settings& b)
{
    return a.parseFrom == b.parseFrom && a.parseTo == b.parseTo && a.howManyWinners == b.howManyWinners
        && a.allowDuplicateWinners == b.allowDuplicateWinners && a.enableVisualEffect == b.enableVisualEffect;
}

} // namespace

void readSettingsAhead(std::vector<std::string> paths)
{
    readAhead().start(std::move(paths));
}

bool writingBackKeeps(const IniFile& ini, const Settings& settings, std::size_t lineCount)
{
    // Every value writeSettings would write is the file's own, and the file
    // is laid out as a save lays it out. Each line read is the value its key
    // holds, so only quotes could change it.
    const auto keeps = [&ini](const char* key, const std::string& value) { return ini.keeps(kSection, key, value); };
    return keeps("ParseFrom", wrapMarker(settings.parseFrom)) && keeps("ParseTo", wrapMarker(settings.parseTo))
        && keeps("HowManyWinners", std::to_string(settings.howManyWinners))
        && keeps("AllowDuplicateWinners", tick(settings.allowDuplicateWinners))
        && keeps("EnableVisualEffect", tick(settings.enableVisualEffect))
        && keeps("ExcludedCompetitorsTotalLines", std::to_string(lineCount))
        && ini.keepsNumberedKeys(kSection, kExcludedLine, lineCount) && ini.savesAsRead();
}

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

void loadSettingsFile(const std::string& path, LoadedSettings& loaded, std::optional<SettingsFileSeen>* seen)
{
    if (seen != nullptr)
        seen->reset();
    if (std::optional<LoadedAhead> ahead = readAhead().take(path)) {
        loaded = std::move(ahead->loaded);
        if (ahead->failure)
            std::rethrow_exception(ahead->failure);
        if (seen != nullptr)
            *seen = std::move(ahead->seen);
        return;
    }
    loadFrom(IniFile(path), path, loaded, seen);
}

void saveSettingsFile(const std::string& path, const Settings& settings)
{
    saveSettingsFile(path, settings, settings.excludedCompetitors);
}

bool saveSettingsFile(const std::string& path, const Settings& settings,
    const std::vector<std::string>& excludedCompetitors, const SettingsFileSeen* seen)
{
    if (seen != nullptr && seen->path == path && sameSettings(seen->settings, settings)
        && currentStamp(path) == seen->stamp)
        return false;
    IniFile ini(path);
    writeSettings(ini, settings, excludedCompetitors);
    ini.save();
    return true;
}

} // namespace tombolix
