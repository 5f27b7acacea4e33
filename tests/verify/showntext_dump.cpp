// Prints the program's escaped form of many small texts, one per line: the
// text's bytes in hexadecimal, a tab, then escapedText of them. The
// verifiers' own copies of the display rule are compared with it.
//   showntext_dump
#include "runtime/showntext.h"

#include <cstdio>
#include <string>

namespace {

void print(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string line;
    for (const unsigned char b : bytes) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    line += '\t';
    line += tombolix::escapedText(bytes);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace

int main()
{
    // Every character of the first three planes and of plane 14, and the
    // last two of every plane: alone (at both edges) and inside a name.
    const auto each = [](char32_t c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return;
        std::string character;
        tombolix::appendUtf8(character, c);
        print(character);
        print("a" + character + "b");
    };
    for (char32_t c = 0; c < 0x30000; ++c)
        each(c);
    for (char32_t c = 0xE0000; c < 0xE1000; ++c)
        each(c);
    for (char32_t plane = 3; plane <= 0x10; ++plane) {
        each(plane << 16 | 0xFFFE);
        each(plane << 16 | 0xFFFF);
    }
    // Bytes that are not UTF-8, or not all of it: every single byte, and
    // cut, overlong, surrogate and too large sequences, inside a name too.
    for (int b = 0x80; b < 0x100; ++b) {
        print(std::string(1, static_cast<char>(b)));
        print("a" + std::string(1, static_cast<char>(b)) + "b");
    }
    for (const char* bad : {"\xe2\x82", "\xe2\x82" "A", "\xf0\x9f\x98", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
             "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xc2", "\xe2\x80\x8b\xe2", " a ", "\\", "\\x41", " ", "\t"}) {
        print(bad);
        print(std::string("x") + bad + "y");
    }
    return 0;
}
