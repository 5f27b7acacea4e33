// The one rule for what is shown as a code wherever names are shown: the
// lists, the draw record, messages and a terminal.
#include "runtime/showntext.h"

#include <gtest/gtest.h>

#include <string>

using namespace tombolix;

namespace {

std::string utf8(char32_t c)
{
    std::string bytes;
    appendUtf8(bytes, c);
    return bytes;
}

// The escapes escapedText writes for these bytes: "\xHH" each.
std::string escapes(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

TEST(ShownText, ShowsEveryHiddenCharacterAsACode)
{
    // Each character inside a name ("Bo" c "b") and at its end ("Bob" c):
    // shown as a code or as itself.
    struct Case {
        char32_t c;
        bool codeInside;
        bool codeAtEdge;
    };
    const Case cases[] = {
        {U'x', false, false},
        {0x00E9, false, false}, // é
        {0x05D0, false, false}, // a Hebrew letter: right to left, but visible
        {0x1F389, false, false}, // an emoji
        {0xFFFD, false, false}, // the replacement character draws itself
        // Controls: C0, tab, line ends, escape, DEL, C1, next line.
        {0x0000, true, true},
        {0x0009, true, true},
        {0x000A, true, true},
        {0x000D, true, true},
        {0x001B, true, true},
        {0x007F, true, true},
        {0x0080, true, true},
        {0x0085, true, true},
        {0x009F, true, true},
        // Line and paragraph separators.
        {0x2028, true, true},
        {0x2029, true, true},
        // Bidi embeddings, overrides and isolates.
        {0x202A, true, true},
        {0x202B, true, true},
        {0x202C, true, true},
        {0x202D, true, true},
        {0x202E, true, true},
        {0x2066, true, true},
        {0x2067, true, true},
        {0x2068, true, true},
        {0x2069, true, true},
        // Zero-width and other format characters.
        {0x00AD, true, true},
        {0x034F, true, true},
        {0x061C, true, true},
        {0x180E, true, true},
        {0x200B, true, true},
        {0x200C, true, true},
        {0x200D, true, true},
        {0x200E, true, true},
        {0x200F, true, true},
        {0x2060, true, true},
        {0x2061, true, true},
        {0x2062, true, true},
        {0x2063, true, true},
        {0x2064, true, true},
        {0x206A, true, true},
        {0x206B, true, true},
        {0x206C, true, true},
        {0x206D, true, true},
        {0x206E, true, true},
        {0x206F, true, true},
        {0xFEFF, true, true},
        {0x1D173, true, true},
        {0x1D17A, true, true},
        // Variation selectors, Mongolian ones among them.
        {0x180B, true, true},
        {0x180D, true, true},
        {0x180F, true, true},
        {0xFE00, true, true},
        {0xFE0C, true, true},
        {0xFE0F, true, true},
        {0xE0100, true, true},
        {0xE01EF, true, true},
        // Tags.
        {0xE0000, true, true},
        {0xE0001, true, true},
        {0xE0020, true, true},
        {0xE007F, true, true},
        // Fillers that draw nothing.
        {0x115F, true, true},
        {0x1160, true, true},
        {0x17B4, true, true},
        {0x17B5, true, true},
        {0x2800, true, true},
        {0x3164, true, true},
        {0xFFA0, true, true},
        // Noncharacters.
        {0xFDD0, true, true},
        {0xFDEF, true, true},
        {0xFFFE, true, true},
        {0xFFFF, true, true},
        {0x1FFFE, true, true},
        {0x10FFFF, true, true},
        // Blanks other than the space: a code at an edge only.
        {0x00A0, false, true},
        {0x2003, false, true},
        {0x202F, false, true},
        {0x3000, false, true},
        // Neighbours of the ranges above stay themselves.
        {0x2010, false, false},
        {0x2027, false, false},
        {0x2070, false, false},
        {0xFDCF, false, false},
        {0xFDF0, false, false},
        {0xFE10, false, false},
        {0x1D172, false, false},
        {0x1D17B, false, false},
        {0xE1000, false, false},
    };
    for (const Case& c : cases) {
        const std::string character = utf8(c.c);
        const std::string shown = c.codeInside ? escapes(character) : character;
        const std::string shownAtEdge = c.codeAtEdge ? escapes(character) : character;
        EXPECT_EQ(shownAsCode(c.c, false), c.codeInside) << characterCode(c.c);
        EXPECT_EQ(shownAsCode(c.c, true), c.codeAtEdge) << characterCode(c.c);
        EXPECT_EQ(escapedText("Bo" + character + "b"), "Bo" + shown + "b") << characterCode(c.c);
        EXPECT_EQ(escapedText("Bob" + character), "Bob" + shownAtEdge) << characterCode(c.c);
        EXPECT_EQ(escapedText(character + "Bob"), shownAtEdge + "Bob") << characterCode(c.c);
    }
}

TEST(ShownText, EscapesBytesBlanksAndBackslashesAndReadsThemBack)
{
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"Alice", "Alice"}, // a plain name stays itself
        {"", ""},
        {"Zo\xc3\xab", "Zo\xc3\xab"},
        {"Bob ", "Bob\\x20"}, // a blank at an end
        {" Bob", "\\x20Bob"},
        {"Bo b", "Bo b"},
        {"\tBob\t", "\\x09Bob\\x09"},
        {"a\\b", "a\\\\b"},
        {"\x1b[2Jx", "\\x1b[2Jx"}, // a terminal's escape sequence
        // Bytes that are not UTF-8: stray and cut sequences, overlong forms,
        // encoded surrogates, past U+10FFFF.
        {"Bob\xff", "Bob\\xff"},
        {"a\x80z", "a\\x80z"},
        {"a\xe2\x82z", "a\\xe2\\x82z"},
        {"a\xc0\x80z", "a\\xc0\\x80z"},
        {"a\xed\xa0\x80z", "a\\xed\\xa0\\x80z"},
        {"a\xf4\x90\x80\x80z", "a\\xf4\\x90\\x80\\x80z"},
        {"a\xf0\x9f\x98", "a\\xf0\\x9f\\x98"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapedText(c.bytes), c.shown) << c.shown;
        std::string back;
        EXPECT_TRUE(unescapeText(c.shown, back)) << c.shown;
        EXPECT_EQ(back, c.bytes) << c.shown;
    }
    std::string back;
    for (const char* broken : {"a\\", "\\x", "\\x4", "\\xZZ", "\\q"})
        EXPECT_FALSE(unescapeText(broken, back)) << broken;
}
