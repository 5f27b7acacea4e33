#pragma once

#include "runtime/ioerror.h"

#include <string>
#include <string_view>

namespace tombolix {

// A settings or profile file that cannot be opened, created or given its
// folder. The message names the path, as the user typed or picked it.
class ESettingsFileError : public Failure {
public:
    using Failure::Failure;
};

// The whole file at `path` in `bytes`, or false when nothing is there (no
// file, or a folder). A file that is there but cannot be read raises.
bool readWholeFile(const std::string& path, std::string& bytes);

// Replaces the file at `path` by `bytes` so that it is never seen empty or
// cut short: the bytes go to a new file in the same folder, which is synced
// and renamed over the old one. Missing folders are made first. Failures:
// ESettingsFileError for the folder or a file we may not create or write,
// EInOutError (e.g. "Disk Full") once the new file exists.
void replaceFileContents(const std::string& path, std::string_view bytes);

} // namespace tombolix
