#pragma once

#include "runtime/ioerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// A settings or profile file that cannot be opened, created or given its
// folder. The message names the path, as the user typed or picked it.
class ESettingsFileError : public Failure {
public:
    using Failure::Failure;
};

// The INI files of the settings and the profiles. The rules below are the
// file format itself (what a hand-edited file yields and what a save makes
// of it), which is why no library does the job:
//
// - Opening reads the whole file, if there is one, into ordered sections of
//   ordered entries. Lines are trimmed of bytes 0..32 at both ends, blank
//   lines vanish, ";" starts a comment, "[name]" opens a section (repeats
//   included). A comment before the first header opens a comment block that
//   keeps the lines up to that header; any other line before the first
//   header is dropped. Inside a section a line splits at its first "="
//   (both halves trimmed); a line without "=" is an entry with an empty name.
// - Names match ignoring the case of A..Z only; the first match in file
//   order wins; an empty name or one starting with ";" never matches.
// - Every write rewrites the whole file at once and reads the written lines
//   back, so the object always holds what a fresh opening would give.
//
// No byte is converted: no encoding, no byte-order mark.
class IniFile {
public:
    // Reads `path` when a file is there; an absent file (or a folder) gives
    // an empty object and is never created here.
    explicit IniFile(std::string path);

    const std::string& path() const noexcept { return path_; }

    // The value of `key` in `section` with one pair of enclosing double
    // quotes or apostrophes taken off, or `fallback` when either is missing.
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Sets the value (appending the section or the key when missing) and
    // rewrites the file in full before returning.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // The bytes a rewrite would put in the file now.
    std::string text() const;

private:
    struct Entry {
        std::string name;
        std::string value;
        bool comment = false;
    };
    struct Section {
        std::string name; // for a comment block: its comment line
        bool commentBlock = false;
        std::vector<Entry> entries;
    };

    void parse(std::string_view bytes);
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    void rewrite();

    std::string path_;
    std::vector<Section> sections_;
};

// True when two names match by the rules above.
bool iniNamesMatch(std::string_view stored, std::string_view wanted) noexcept;

// Replaces the file at `path` by `bytes` so that it is never seen empty or
// cut short: the bytes go to a new file in the same folder, which is synced
// and renamed over the old one. Missing folders are made first. Failures:
// ESettingsFileError for the folder or a file we may not create or write,
// EInOutError (e.g. "Disk Full") once the new file exists.
void replaceFileContents(const std::string& path, std::string_view bytes);

} // namespace tombolix
