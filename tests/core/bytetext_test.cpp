/*
 * Pins down a conversion between bytes and UTF-16 that loses no byte: one that is not part of
 * valid UTF-8 becomes the lone surrogate 0xDC00 plus its value, so 0xE9 becomes 0xDCE9, and
 * encoding turns it back.
 */
#include "runtime/bytetext.h"

#include <gtest/gtest.h>

#include <random>

using namespace tombolix;

TEST(ByteText, DecodesUtf8AndEscapesEveryOtherByte)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"Ann", u"Ann"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {"caf\xe9", u"caf\xdce9"}, // Latin-1 byte
        {"\xc2\xa0|\xe2\x80\xa8", u"\u00a0|\u2028"}, // no-break space, line separator
        {"\xf0\x9f\x8e\x89", u"\U0001F389"}, // outside the BMP: a pair
        {"\xc0\xaf", u"\xdcc0\xdcaf"}, // overlong "/"
        {"\xed\xb2\x80", u"\xdced\xdcb2\xdc80"}, // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"}, // past U+10FFFF
        {"\xe2\x82", u"\xdce2\xdc82"}, // cut short
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeBytes(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(encodeBytes(c.text), c.bytes) << c.bytes;
    }
}

TEST(ByteText, AnyBytesComeBackUnchanged)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 24, '\0');
        // About a quarter of the bytes are forced into 0xE0 to 0xFF, so that broken and cut
        // multi-byte sequences turn up often.
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? 0xE0 + random() % 32 : random() % 256);
        ASSERT_EQ(encodeBytes(decodeBytes(bytes)), bytes);
    }
}

TEST(ByteText, LoneSurrogatesThatNoByteMadeBecomeReplacementCharacters)
{
    EXPECT_EQ(encodeBytes(u"a\xd800"
                          u"b"),
        "a\xef\xbf\xbd"
        "b");
    // 0xDC41 would stand for byte 0x41, but that is ASCII and is never escaped.
    EXPECT_EQ(encodeBytes(u"\xdc41"), "\xef\xbf\xbd");
}
