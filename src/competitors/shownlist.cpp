#include "competitors/shownlist.h"

#include <algorithm>
#include <charconv>

namespace tombolix {

std::string_view shownPart(std::string_view name)
{
    if (name.size() <= kLongestShownName)
        return name;
    std::size_t cut = kLongestShownName;
    // Back over UTF-8 continuation bytes, so that no character is split.
    for (int i = 0; i < 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++i)
        --cut;
    return name.substr(0, cut);
}

void appendNumberedPlayerLine(std::string& text, const TPlayers& players, std::size_t i)
{
    constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
    char digits[20];
    const auto done = std::to_chars(digits, digits + sizeof digits, i + 1);
    text.append(digits, done.ptr);
    text += ' ';
    const std::string_view shown = shownPart(players[i]);
    text += shown;
    if (shown.size() != players[i].size())
        text += kEllipsis;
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

} // namespace tombolix
