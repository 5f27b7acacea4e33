#include "runtime/showntext.h"

#include <charconv>
#include <cstdint>

namespace tombolix {

namespace {

bool isContinuation(unsigned char c) noexcept
{
    return (c & 0xC0) == 0x80;
}

bool inRange(char32_t c, char32_t from, char32_t to) noexcept
{
    return c >= from && c <= to;
}

// Blanks other than the ASCII space: they read as a space, or as nothing,
// at either end of a name.
bool isOtherBlank(char32_t c) noexcept
{
    return c == 0x00A0 || c == 0x1680 || inRange(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

void appendByteEscape(std::string& out, unsigned char byte)
{
    out += "\\x";
    appendHexByte(out, byte);
}

} // namespace

std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t& code) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    const std::size_t left = bytes.size() - at;
    const unsigned char c = p[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !isContinuation(p[1]))
            return 0;
        code = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
            return 0;
        code = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
            return 0;
        code = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
            | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool shownAsCode(char32_t c, bool atEdge) noexcept
{
    if (c < 0x20 || c == 0x7F)
        return true; // C0 controls, tab and line breaks among them, and DEL
    if (c < 0x80)
        return false;
    if (c <= 0x9F) // C1 controls, next line (U+0085) among them
        return true;
    if (atEdge && isOtherBlank(c))
        return true;
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x061C: // Arabic letter mark
    case 0x06DD: // Arabic end of ayah
    case 0x070F: // Syriac abbreviation mark
    case 0x08E2: // Arabic disputed end of ayah
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x17B4: // Khmer vowel inherent aq
    case 0x17B5: // Khmer vowel inherent aa
    case 0x2800: // Braille pattern blank
    case 0x3164: // Hangul filler
    case 0xFEFF: // zero-width no-break space, the byte-order mark
    case 0xFFA0: // halfwidth Hangul filler
    case 0x110BD: // Kaithi number sign
    case 0x110CD: // Kaithi number sign above
    case 0xE0001: // language tag
        return true;
    default: break;
    }
    return inRange(c, 0x0600, 0x0605) // Arabic number signs
        || inRange(c, 0x0890, 0x0891) // Arabic pound and piastre marks above
        || inRange(c, 0x180B, 0x180F) // Mongolian variation selectors and vowel separator
        || inRange(c, 0x200B, 0x200F) // zero-width space and joiners, left-to-right and right-to-left marks
        || inRange(c, 0x2028, 0x202E) // line and paragraph separators, embeddings and overrides
        || inRange(c, 0x2060, 0x206F) // word joiner, invisible operators, isolates, deprecated format characters
        || inRange(c, 0xFDD0, 0xFDEF) // noncharacters
        || inRange(c, 0xFE00, 0xFE0F) // variation selectors
        || inRange(c, 0xFFF0, 0xFFFB) // unassigned specials, interlinear annotation marks
        || inRange(c, 0x13430, 0x1343F) // Egyptian hieroglyph format controls
        || inRange(c, 0x1BCA0, 0x1BCA3) // shorthand format controls
        || inRange(c, 0x1D173, 0x1D17A) // musical symbol format controls
        || inRange(c, 0xE0000, 0xE0FFF) // tag characters, variation selectors 17 to 256 and the rest of the block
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

std::string escapedText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char byte = bytes[i];
        if (byte == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = decodeUtf8(bytes, i, code);
        const bool atEdge = i == 0 || i + (length == 0 ? 1 : length) == bytes.size();
        if (length == 0 || shownAsCode(code, atEdge) || (atEdge && code == U' ')) {
            const std::size_t end = i + (length == 0 ? 1 : length);
            for (; i < end; ++i)
                appendByteEscape(out, static_cast<unsigned char>(bytes[i]));
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

bool unescapeText(std::string_view text, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
            continue;
        }
        if (i + 3 >= text.size())
            return false;
        if (text[i + 1] != 'x' || hexDigitValue(text[i + 2]) < 0 || hexDigitValue(text[i + 3]) < 0)
            return false;
        bytes += static_cast<char>(hexDigitValue(text[i + 2]) * 16 + hexDigitValue(text[i + 3]));
        i += 3;
    }
    return true;
}

void appendHexByte(std::string& out, unsigned char byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace tombolix
