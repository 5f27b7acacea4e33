#pragma once

#include "runtime/fileio.h"
#include "settings/nameindex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

    // Writes values[i] under `prefix`i for every i in order, exactly as that
    // many writeString calls would, in one pass over the section.
    void writeNumberedKeys(std::string_view section, std::string_view prefix, const std::vector<std::string>& values);

    // How many keys of `section` (the one readString would look in) are
    // `prefix` followed by a number in decimal (no leading zeros), repeats
    // included.
    std::int64_t numberedKeyCount(std::string_view section, std::string_view prefix) const;

    // The bytes a save would put in the file now.
    std::string text() const;

    // Writes text() to the path once, replacing the old file as a whole;
    // a file that was read here and already holds exactly that is left alone.
    void save() const;

private:
    // Names and values are pieces of one buffer that holds the file as read
    // and, after it, what writes have added: a list of many thousand keys
    // costs no allocation per key.
    struct Span {
        std::size_t at = 0;
        std::size_t size = 0;
    };
    struct Entry {
        Span name;
        Span value;
        bool comment = false;
    };
    struct Section {
        std::string name; // for a comment block: its comment line
        bool commentBlock = false;
        std::vector<Entry> entries;
    };
    // What the file holds after the last write where that differs from a
    // rendering of the sections.
    struct RawValue {
        std::size_t section = 0;
        std::size_t entry = 0;
        std::string value;
    };

    void parse(std::string bytes);
    std::string_view view(Span span) const noexcept { return std::string_view(pool_).substr(span.at, span.size); }
    Span add(std::string_view text);
    void setValue(Entry& entry, std::string_view value);
    std::size_t findSection(std::string_view name) const;
    std::size_t findEntry(std::size_t section, std::string_view name) const;
    // The names lookups go by; empty for what no lookup may find.
    std::string_view sectionName(std::size_t i) const noexcept;
    std::string_view entryName(const Entry& entry) const noexcept;
    void render(std::string& bytes) const;
    template <typename Emit>
    void renderTo(const Emit& emit) const;
    // True when a rendering now gives back the very file that was read.
    bool rendersAsRead() const;
    // For each i < count, the entry of `section` that the key `prefix`i
    // names (the first one in file order), or NameIndex::kNone.
    std::vector<std::uint32_t> numberedEntries(std::size_t section, std::string_view prefix, std::size_t count) const;

    std::string path_;
    std::string pool_;
    // The size of the file read at the start of pool_, while that is still
    // what the sections were read from.
    std::optional<std::size_t> fileRead_;
    std::vector<Section> sections_;
    // Built when first needed: a load reads one section of many.
    mutable NameIndex sectionIndex_;
    mutable std::vector<NameIndex> entryIndexes_;
    std::optional<RawValue> raw_;
    std::optional<std::string> rawText_;
};

} // namespace tombolix
