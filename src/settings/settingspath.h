#pragma once

#include <string>
#include <string_view>

namespace tombolix {

class Platform;

// True when a file could be created, written and closed in `folder`: the
// probe "chk.tmp" gets the 10 bytes "HelloWorld" and is deleted again. A
// probe that cannot be deleted stays and still counts. Never raises.
bool directoryIsWritable(const std::string& folder) noexcept;

// The folder of a program file, up to and including its last "/".
std::string programFolderOf(std::string_view programFile);

// `configFolder` + "/Tombolix/", or `programFolder` when the user has no
// configuration folder.
std::string perUserSettingsFolder(std::string_view configFolder, std::string_view programFolder);

// What follows the last "/" of a name (all of it when there is none).
std::string fileNamePart(std::string_view name);

// The path a settings load or save uses for `fileName`: the name as given
// when the program folder is writable (probed afresh on every call),
// otherwise its file-name part in the per-user settings folder.
std::string resolveSettingsPath(Platform& platform, std::string_view fileName);

} // namespace tombolix
