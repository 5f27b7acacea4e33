#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// What became of one line of a competitor file.
enum class LineFate : unsigned char {
    Competitor, // its name is a new competitor
    NoName, // the markers cut no name out of it
    Repeat, // its name is a competitor already
    Excluded, // its name equals an exclusion
};

// Why the markers cut no name out of a line: its start marker is missing,
// or no end marker follows it.
enum class NoNameReason : unsigned char { NoStartMarker, NoEndMarker };
NoNameReason noNameReason(std::string_view line, std::string_view startMarker);

struct LineCounts {
    std::uint64_t lines = 0;
    std::uint64_t noName = 0;
    std::uint64_t repeats = 0;
    std::uint64_t excluded = 0;
    std::uint64_t competitors = 0;

    void add(LineFate fate) noexcept;
    LineCounts& operator+=(const LineCounts& other) noexcept;
};

// A competitor file as a load read it: its name as given, the markers it
// was cut with, and what became of its lines.
struct LoadedFile {
    std::string name;
    std::string startMarker;
    std::string endMarker;
    LineCounts counts;
};

// A line that gave no competitor and no repeat, kept for the host to see:
// the line as shown (a long one cut), and for an excluded one its name.
struct DroppedLine {
    std::uint32_t file = 0;
    std::uint64_t line = 0; // from 1
    LineFate fate = LineFate::NoName;
    NoNameReason reason = NoNameReason::NoStartMarker;
    std::string text;
    std::string name;
};

// What the loads of a register learned, beside the register itself: the
// counts per file and in all, where each competitor came from, the empty
// name, and the first lines that gave nobody. It is filled while the lines
// are read, without a second pass over the files.
class LoadReport {
public:
    // The most dropped lines kept; the rest are only counted.
    static constexpr std::size_t kDroppedLinesKept = 1000;

    // A file begins: the lines noted next are its own.
    void beginFile(std::string name, std::string_view startMarker, std::string_view endMarker);
    // The fate of the next line of the current file: a new competitor and
    // its name, or a dropped line and its text.
    void noteCompetitor(std::string_view name);
    void noteRepeat() noexcept { note(LineFate::Repeat); }
    void noteNoName(std::string_view line, NoNameReason reason);
    void noteExcluded(std::string_view line, std::string_view name);

    // Appends what `later` learned, read apart on top of this report's
    // register: its files follow these, its competitors these.
    void append(LoadReport&& later);
    void clear();

    const std::vector<LoadedFile>& files() const noexcept { return files_; }
    LineCounts total() const noexcept;
    std::size_t competitors() const noexcept { return competitors_; }
    // The file competitor i came from (its index in files()). The line is
    // not kept for every competitor: at a million names it would take a
    // tenth of the register's memory again; the finder reads it again.
    std::size_t fileOf(std::size_t competitor) const noexcept;
    // The competitor whose name is empty, if one is, and its line (from 1).
    const std::optional<std::size_t>& emptyName() const noexcept { return emptyName_; }
    std::uint64_t emptyNameLine() const noexcept { return emptyNameLine_; }
    const std::vector<DroppedLine>& dropped() const noexcept { return dropped_; }
    // Dropped lines past the ones kept.
    std::uint64_t droppedBeyond() const noexcept { return droppedBeyond_; }

private:
    void note(LineFate fate) noexcept;
    bool keepsDropped() noexcept;
    DroppedLine& dropHere(LineFate fate, std::string_view line);

    std::vector<LoadedFile> files_;
    // The competitors before each file: files_'s counts summed.
    std::vector<std::size_t> firstCompetitor_;
    std::size_t competitors_ = 0;
    std::optional<std::size_t> emptyName_;
    std::uint64_t emptyNameLine_ = 0;
    std::vector<DroppedLine> dropped_;
    std::uint64_t droppedBeyond_ = 0;
};

} // namespace tombolix
