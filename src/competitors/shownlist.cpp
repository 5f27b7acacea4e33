/*
 * Builds the text of shown lines: shownPart picks the bytes, appendShown adds the ellipsis, and
 * the numbered forms put a line number in front. The size bounds use the same shownPart, so what
 * is reserved matches what is appended.
 */
#include "competitors/shownlist.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace tombolix {

std::string_view shownPart(std::string_view name)
{
    if (name.size() <= kLongestShownName)
        return name;
    // name[cut] is the first byte left out, and it exists because the name is longer than the
    // limit. A character of three bytes starting at 9999 moves the cut from 10000 to 9999. Bytes
    // that are not UTF-8 lose at most three more.
    std::size_t cut = kLongestShownName;
    // Back over UTF-8 continuation bytes, so that no character is split.
    for (int i = 0; i < 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++i)
        --cut;
    return name.substr(0, cut);
}

namespace {

// `bytes` as shown: cut when too long, followed by an ellipsis then.
void appendShown(std::string& text, std::string_view bytes)
{
    constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
    const std::string_view shown = shownPart(bytes);
    text += shown;
    if (shown.size() != bytes.size())
        text += kEllipsis;
}

} // namespace

void appendNumberedPlayerLine(std::string& text, const TPlayers& players, std::size_t i)
{
    // Twenty digits hold the largest 64-bit number, and to_chars writes no terminator.
    char digits[20];
    const auto done = std::to_chars(digits, digits + sizeof digits, i + 1);
    text.append(digits, done.ptr);
    text += ' ';
    appendShown(text, players[i]);
}

std::string numberedPlayerLine(const TPlayers& players, std::size_t i)
{
    std::string line;
    appendNumberedPlayerLine(line, players, i);
    return line;
}

std::string numberedPlayerList(const TPlayers& players, std::size_t count)
{
    count = std::min(count, players.size());
    std::size_t total = 0;
    // 20 digits, 1 blank, 3 ellipsis bytes and 1 line break make 25.
    for (std::size_t i = 0; i < count; ++i)
        total += shownPart(players[i]).size() + 25; // number, blank, ellipsis, line break
    std::string text;
    text.reserve(total);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            text += '\n';
        appendNumberedPlayerLine(text, players, i);
    }
    return text;
}

void NumberedPlayers::appendShownLine(std::string& text, std::size_t i) const
{
    appendNumberedPlayerLine(text, players_, i);
}

std::size_t NumberedPlayers::shownSizeBound(std::size_t i) const
{
    return shownPart(players_[i]).size() + 24; // number, blank, ellipsis
}

std::size_t LineList::shownSizeBound(std::size_t i) const
{
    return shownPart(lines_[i]).size() + 3; // ellipsis
}

void LineList::appendShownLine(std::string& text, std::size_t i) const
{
    appendShown(text, lines_[i]);
}

} // namespace tombolix
