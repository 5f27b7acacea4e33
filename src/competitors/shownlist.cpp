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

bool shownAsCode(char32_t c)
{
    if (c < 0x20)
        return c != U'\t';
    if (c < 0x7F)
        return false;
    if (c <= 0x9F) // DEL and the C1 controls, next line (U+0085) among them
        return true;
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x061C: // Arabic letter mark
    case 0x180E: // Mongolian vowel separator
    case 0xFEFF: // zero-width no-break space, the byte-order mark
        return true;
    default: break;
    }
    return (c >= 0x200B && c <= 0x200F) // zero-width space and joiners, left-to-right and right-to-left marks
        || (c >= 0x2028 && c <= 0x202E) // line and paragraph separators, embeddings and overrides
        || (c >= 0x2060 && c <= 0x206F) // word joiner, invisible operators, isolates, deprecated format characters
        || (c >= 0xFDD0 && c <= 0xFDEF) // noncharacters (the text layout takes two of them for frame marks)
        || (c >= 0xFFF9 && c <= 0xFFFB) // interlinear annotation marks
        || (c & 0xFFFE) == 0xFFFE; // the last two code points of every plane
}

std::string characterCode(char32_t c)
{
    char digits[8];
    const auto done = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16);
    std::string code = "U+";
    if (done.ptr - digits < 4)
        code.append(static_cast<std::size_t>(4 - (done.ptr - digits)), '0');
    for (const char* p = digits; p != done.ptr; ++p)
        code += static_cast<char>(*p >= 'a' ? *p - 'a' + 'A' : *p);
    return code;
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
