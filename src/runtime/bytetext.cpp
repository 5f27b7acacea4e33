/*
 * Both directions walk their input once, left to right, and share one escape base, so the unit
 * that decoding makes from a stray byte is the one encoding turns back.
 */
#include "runtime/bytetext.h"

#include "runtime/showntext.h"

namespace tombolix {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

} // namespace

std::u16string decodeBytes(std::string_view bytes)
{
    std::u16string text;
    // Enough for any input: a stray byte or a short sequence gives one unit, and a four-byte
    // sequence gives two.
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* begin = p;
    const auto* end = p + bytes.size();
    while (p != end) {
        if (*p < 0x80) {
            text += static_cast<char16_t>(*p++);
            continue;
        }
        char32_t code = 0;
        const std::size_t length = decodeUtf8(bytes, static_cast<std::size_t>(p - begin), code);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the very next one; 0xE9 becomes
            // U+DCE9.
            text += static_cast<char16_t>(kEscapeBase + *p++);
            continue;
        }
        p += length;
        if (code < 0x10000) {
            text += static_cast<char16_t>(code);
        } else {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            code -= 0x10000;
            text += static_cast<char16_t>(0xD800 + (code >> 10));
            text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        }
    }
    return text;
}

std::string encodeBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            bytes += static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            appendUtf8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            // Tested before the general surrogate range below, which would turn the escaped byte
            // into U+FFFD.
            bytes += static_cast<char>(unit - kEscapeBase);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(bytes, 0xFFFD);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

} // namespace tombolix
