#pragma once

#include "runtime/showntext.h"

#include "competitors/players.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How names are shown on screen: the numbered lines of the competitor list,
// the cut of a name too long to lay out, the characters that are shown as a
// code, and the lines both lists show.
namespace tombolix {

// The longest name the shown list holds whole. Laying out one wrapped line
// of a megabyte takes the memo minutes, so a longer name (a binary file read
// with empty markers, say) is shown cut at a character boundary and followed
// by an ellipsis; the register itself keeps every byte.
inline constexpr std::size_t kLongestShownName = 10000;

// The part of `name` that is shown: all of it up to kLongestShownName bytes,
// else the bytes before the cut.
std::string_view shownPart(std::string_view name);

// Line i of the shown list: "i+1 name".
std::string numberedPlayerLine(const TPlayers& players, std::size_t i);
// The same line, appended to `text`.
void appendNumberedPlayerLine(std::string& text, const TPlayers& players, std::size_t i);

// "1 name", "2 name", ... for the first `count` entries, joined by LF,
// without a line break at the end.
std::string numberedPlayerList(const TPlayers& players, std::size_t count);
inline std::string numberedPlayerList(const TPlayers& players)
{
    return numberedPlayerList(players, players.size());
}

// The lines a list window shows, as bytes: whatever holds them, a list asks
// only for their number and for one line at a time.
class LineSource {
public:
    // Number of lines.
    virtual std::size_t lineCount() const = 0;
    // Appends line i as shown (a long line cut, see kLongestShownName).
    virtual void appendShownLine(std::string& text, std::size_t i) const = 0;
    // At least as many bytes as appendShownLine appends for line i, found
    // without making the line: what a copy of many lines reserves.
    virtual std::size_t shownSizeBound(std::size_t i) const = 0;

protected:
    ~LineSource() = default;
};

// The competitor list: the first count() entries of a register as "1 name",
// "2 name", ... The register must outlive it.
class NumberedPlayers final : public LineSource {
public:
    explicit NumberedPlayers(const TPlayers& players)
        : players_(players)
    {
    }
    // Shows the first `count` entries (at most as many as the register holds
    // when a line is asked for).
    void setCount(std::size_t count) { count_ = count; }
    std::size_t lineCount() const override { return count_; }
    void appendShownLine(std::string& text, std::size_t i) const override;
    std::size_t shownSizeBound(std::size_t i) const override;

private:
    const TPlayers& players_;
    std::size_t count_ = 0;
};

// Lines kept byte for byte as they were added, as a memo keeps the lines
// added to it; shown cut when long.
class LineList final : public LineSource {
public:
    void append(std::string_view line) { lines_.emplace_back(line); }
    void clear() { lines_.clear(); }
    std::string_view operator[](std::size_t i) const { return lines_[i]; }
    std::size_t lineCount() const override { return lines_.size(); }
    void appendShownLine(std::string& text, std::size_t i) const override;
    std::size_t shownSizeBound(std::size_t i) const override;

private:
    std::vector<std::string> lines_;
};

} // namespace tombolix
