// File bytes through the settings load, a save and a second load: whatever
// the first load made of the file (up to a bad value, which stops it), the
// save must bring back. Markers and numbers come back exactly; an exclusion
// line comes back as the INI layer reads any value, trimmed of bytes 0..32
// and of one pair of enclosing quotes, since those lines are stored bare.
// Where the load finds that writing its settings back keeps the file byte
// for byte (a close then leaves the file unread), the write does keep it.
#include "settings/conversions.h"
#include "settings/inifile.h"
#include "settings/settingsfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string asReadBack(std::string value)
{
    std::size_t begin = 0, end = value.size();
    while (begin < end && static_cast<unsigned char>(value[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 32)
        --end;
    value = value.substr(begin, end - begin);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Where writing the settings a load read back leaves nothing to save (a
// close then leaves the file alone), the file does hold exactly that.
void checkWritingBack(const std::string& path)
{
    const tombolix::IniFile ini(path);
    tombolix::LoadedSettings loaded;
    try {
        tombolix::readSettings(ini, loaded);
    } catch (const tombolix::EConvertError&) {
        return;
    }
    tombolix::Settings settings;
    settings.parseFrom = *loaded.parseFrom;
    settings.parseTo = *loaded.parseTo;
    settings.howManyWinners = *loaded.howManyWinners;
    settings.allowDuplicateWinners = *loaded.allowDuplicateWinners;
    settings.enableVisualEffect = *loaded.enableVisualEffect;
    tombolix::IniFile written(path);
    tombolix::writeSettings(written, settings, *loaded.excludedCompetitors);
    if (!written.savesAsRead())
        return;
    std::ifstream file(path, std::ios::binary);
    check(written.text() == std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Saves sync the file: on tmpfs that costs nothing, so runs stay fast.
    const std::string folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")
        + "/tombolix-fuzz-settings-" + std::to_string(::getpid());
    static const bool made = std::system(("mkdir -p " + folder).c_str()) == 0;
    check(made);
    const std::string path = folder + "/Settings.ini";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        check(f != nullptr);
        check(std::fwrite(data, 1, size, f) == size);
        check(std::fclose(f) == 0);
    }

    checkWritingBack(path);

    tombolix::LoadedSettings first;
    try {
        tombolix::loadSettingsFile(path, first);
    } catch (const tombolix::EConvertError&) {
        // The load stopped at a bad value; what it read before stays.
    }
    tombolix::Settings shown;
    shown.parseFrom = first.parseFrom.value_or("");
    shown.parseTo = first.parseTo.value_or("");
    shown.howManyWinners = first.howManyWinners.value_or(1);
    shown.allowDuplicateWinners = first.allowDuplicateWinners.value_or(false);
    shown.enableVisualEffect = first.enableVisualEffect.value_or(true);
    shown.excludedCompetitors = first.excludedCompetitors.value_or(std::vector<std::string>{"kept"});
    // Markers typed in the window hold no line break.
    for (std::string* marker : {&shown.parseFrom, &shown.parseTo})
        check(marker->find_first_of("\r\n") == std::string::npos);

    tombolix::saveSettingsFile(path, shown);
    // A saved file is laid out as a save lays it out: most of them are
    // found to stay as they are.
    checkWritingBack(path);
    tombolix::LoadedSettings second;
    tombolix::loadSettingsFile(path, second); // a saved file always loads
    check(second.parseFrom == shown.parseFrom);
    check(second.parseTo == shown.parseTo);
    check(second.howManyWinners == shown.howManyWinners);
    check(second.allowDuplicateWinners == shown.allowDuplicateWinners);
    check(second.enableVisualEffect == shown.enableVisualEffect);
    check(second.excludedCompetitors.has_value());
    check(second.excludedCompetitors->size() == shown.excludedCompetitors.size());
    for (std::size_t i = 0; i < shown.excludedCompetitors.size(); ++i)
        check((*second.excludedCompetitors)[i] == asReadBack(shown.excludedCompetitors[i]));
    return 0;
}
