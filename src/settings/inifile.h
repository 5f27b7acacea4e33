#pragma once

#include "runtime/fileio.h"
#include "settings/nameindex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tombolix {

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
//   Lookups go through an index, so reading or writing n keys costs O(n).
// - A write changes the object only; save() puts it on disk in one go. What
//   it writes is exactly what a rewrite of the whole file after every single
//   write would leave in the end: each value written before the last one is
//   as a fresh opening of the file would have read it back (trimmed), and
//   the last one stands as it was written.
//
// No byte is converted: no encoding, no byte-order mark.
class IniFile {
public:
    // Reads `path` when a file is there; an absent file gives an empty
    // object and is never created here.
    explicit IniFile(std::string path);
    // Takes `bytes` as the file's contents without touching the disk.
    IniFile(std::string path, std::string_view bytes);

    const std::string& path() const noexcept { return path_; }

    // The value of `key` in `section` with one pair of enclosing double
    // quotes or apostrophes taken off, or `fallback` when either is missing.
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Sets the value, appending the section or the key when missing.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // Reads the keys `prefix`0, `prefix`1, ... `prefix`(values.size() - 1) of
    // `section` into `values` as readString would, in one pass over the
    // section; a value stays as it is where its key is missing.
    void readNumberedKeys(std::string_view section, std::string_view prefix, std::vector<std::string>& values) const;

    // As readNumberedKeys, for an object that is done with: a value that
    // holds most of the file takes the file's buffer rather than a copy of
    // it. The object is left empty.
    void takeNumberedKeys(std::string_view section, std::string_view prefix, std::vector<std::string>& values) &&;

    // Writes values[i] under `prefix`i for every i in order, exactly as that
    // many writeString calls would, in one pass over the section.
    void writeNumberedKeys(std::string_view section, std::string_view prefix, const std::vector<std::string>& values);

    // How many keys of `section` (the one readString would look in) are
    // `prefix` followed by a number in decimal (no leading zeros), repeats
    // included.
    std::int64_t numberedKeyCount(std::string_view section, std::string_view prefix) const;

    // True when save() would leave the file as it is: nothing was written,
    // or nothing that changes it, and the file is written as a save
    // writes it.
    bool savesAsRead() const;

    // The bytes a save would put in the file now.
    std::string text() const;

    // Writes text() to the path once, replacing the old file as a whole;
    // a file that was read here and already holds exactly that is left alone.
    void save() const;

    // The bytes the object holds now: the buffer and every list and index
    // (their reserved room included).
    std::size_t memoryUse() const noexcept;

private:
    // A section or an entry is only the place of its line (trimmed at its
    // start) in the file as read, or in the text of the lines that writes
    // have added: its name and value are read off that line when needed, by
    // the same rules as the file's. So a file of many tiny
    // lines costs a few bytes per line and no allocation per line.
    struct Section {
        std::uint64_t line = 0; // kCommentBlock set: the comment block's first line
        std::uint64_t first = 0; // its first entry in entries_
    };
    static constexpr std::uint64_t kCommentBlock = std::uint64_t{1} << 63;
    // Set in a place in addedText_ rather than in pool_.
    static constexpr std::uint64_t kAdded = std::uint64_t{1} << 62;
    struct EntryView {
        std::string_view name; // empty for a comment or a line without "="
        std::string_view value; // for a comment: the whole line
        bool comment = false;
    };
    // A write whose line may read back as other lines: rendered as if it
    // were done, and the result read again.
    struct Pending {
        std::size_t section = 0; // sections_.size(): a new section
        std::size_t entry = 0; // entryCount(section): a new entry
        std::string_view sectionName;
        std::string_view name;
        std::string_view value;
    };
    // What the file holds after the last write where that differs from a
    // rendering of the sections.
    struct RawValue {
        std::size_t section = 0;
        std::size_t entry = 0;
        std::string value;
    };

    void parse(std::string bytes);
    std::string_view lineAt(std::uint64_t at) const noexcept;
    EntryView entryView(std::uint64_t line) const noexcept;
    std::size_t entryCount(std::size_t section) const noexcept;
    std::size_t parsedCount(std::size_t section) const noexcept;
    std::uint64_t entryLine(std::size_t section, std::size_t entry) const noexcept;
    std::uint64_t& entryLine(std::size_t section, std::size_t entry) noexcept;
    // Appends "name=value" as a line of its own; its place.
    std::uint64_t addLine(std::string_view name, std::string_view value);
    std::size_t findSection(std::string_view name) const;
    std::size_t findEntry(std::size_t section, std::string_view name) const;
    // The names lookups go by; empty for what no lookup may find.
    std::string_view sectionName(std::size_t i) const noexcept;
    std::string_view entryName(std::size_t section, std::size_t entry) const noexcept;
    NameIndex& entryIndex(std::size_t section) const;
    std::string render(const Pending* pending) const;
    template <typename Emit>
    // `stop`, when given, ends the rendering early once it is set.
    void renderTo(const Emit& emit, const Pending* pending, const bool* stop = nullptr) const;
    // True when a rendering now gives back the very file that was read.
    bool rendersAsRead() const;
    // For each i < count, the entry of `section` that the key `prefix`i
    // names (the first one in file order), or NameIndex::kNone.
    std::vector<std::uint32_t> numberedEntries(std::size_t section, std::string_view prefix, std::size_t count) const;

    std::string path_;
    std::string pool_; // the file as read, never grown: its room stays its size
    // Where the lines of pool_ of at least kLongLine bytes end, by where
    // they start (trimmed), so that such a line is crossed once.
    static constexpr std::size_t kLongLine = std::size_t{64} << 10;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> longLines_;
    std::string addedText_; // the lines writes have added
    // The size of the file read at the start of pool_, while that is still
    // what the sections were read from.
    std::optional<std::size_t> fileRead_;
    std::vector<Section> sections_;
    std::vector<std::uint64_t> entries_; // the lines read, section by section
    // Entries that writes appended to a section, after those read.
    std::unordered_map<std::size_t, std::vector<std::uint64_t>> added_;
    // Built when first needed: a load reads one section of many.
    mutable NameIndex sectionIndex_;
    mutable std::unordered_map<std::size_t, NameIndex> entryIndexes_;
    std::optional<RawValue> raw_;
    // After a write whose line may read back as other lines: the file is
    // the first this many bytes of pool_, exactly as rendered then.
    std::optional<std::size_t> rawText_;
};

} // namespace tombolix
