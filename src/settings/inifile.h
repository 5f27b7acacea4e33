#pragma once

#include "runtime/fileio.h"
#include "settings/nameindex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // The object is a list of lines, each trimmed: those read from the file
    // in read_, those that writes added in added_, each ended by "\n" (no
    // line holds one). A line is named by its offset in the two texts one
    // after the other; a section or an entry is only its line, and its name
    // and value are read off that line when needed, by the file's own rules.
    // So a file of many tiny lines costs a few bytes per line and no
    // allocation per line.
    using Line = std::uint64_t;
    struct Section {
        Line line = 0; // "[name]", or the first line of the comment block
        std::size_t first = 0; // its first entry read, in entries_
    };
    struct EntryView {
        std::string_view name; // empty for a comment or a line without "="
        std::string_view value; // for a comment: the whole line
        bool comment = false;
    };
    // A line that a save writes as it was written, not as read back: the
    // value written last when it has blanks at an end, or a write whose
    // line may read back as other lines (then rendered, and read again).
    struct Verbatim {
        std::size_t section = 0; // sections_.size(): a new section, `header`
        std::size_t entry = 0; // entryCount(section): a new entry
        std::string header;
        std::string name;
        std::string value;
    };

    // Reads `bytes` as the file's text; `fromFile`: they are the file on disk.
    void parse(std::string bytes, bool fromFile);
    std::string_view lineAt(Line line) const noexcept;
    EntryView entryView(Line line) const noexcept;
    bool isCommentBlock(std::size_t section) const noexcept;
    std::size_t readCount(std::size_t section) const noexcept;
    std::size_t entryCount(std::size_t section) const noexcept;
    Line& entryLine(std::size_t section, std::size_t entry);
    Line entryLine(std::size_t section, std::size_t entry) const;
    // The names lookups go by; empty for what no lookup may find.
    std::string_view sectionName(std::size_t i) const noexcept;
    std::string_view entryName(std::size_t section, std::size_t entry) const;
    std::size_t findSection(std::string_view name) const;
    std::size_t findEntry(std::size_t section, std::string_view name) const;
    // Adds the line first + between + last.
    Line addLine(std::string_view first, std::string_view between, std::string_view last);
    // Sets entry `entry` of `section` (entryCount: a new one) to `value`.
    void setEntry(std::size_t section, std::size_t entry, std::string_view name, std::string_view value);
    template <typename Emit>
    void renderTo(const Emit& emit) const;
    // For each i < count, the entry of `section` that the key `prefix`i
    // names (the first one in file order), or NameIndex::kNone.
    std::vector<std::uint32_t> numberedEntries(std::size_t section, std::string_view prefix, std::size_t count) const;

    std::string path_;
    std::string read_; // never grown, so that it takes no more room than the file
    std::string added_;
    std::vector<Section> sections_;
    std::vector<Line> entries_; // the entries read, section by section
    // Entries that writes appended to a section, after those read.
    std::unordered_map<std::size_t, std::vector<Line>> appended_;
    // Built when first needed: a load reads one section of many.
    mutable NameIndex sectionIndex_;
    mutable std::unordered_map<std::size_t, NameIndex> entryIndexes_;
    std::optional<Verbatim> verbatim_;
    // After a write whose line may read back as other lines: the file as it
    // was rendered then, which the lines were read from again.
    std::optional<std::string> rawText_;
    // The file on disk is what a save writes, and no write changed that.
    bool asRead_ = false;
};

} // namespace tombolix
