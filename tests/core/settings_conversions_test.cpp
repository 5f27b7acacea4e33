/*
 * Pins down how setting texts turn into integers and booleans, how a marker is wrapped for storage
 * and unwrapped again, and where a marker's text is cut at a line break. The two conversion tables
 * run through expectConversions, which compares the value on success and the full message on
 * failure. Long values have a test of their own, since their messages quote only the start of the
 * text. The tests work on strings alone, with no file and no shared state.
 */
#include "settings/conversions.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace tombolix;

namespace {

template <typename T>
struct Case {
    std::string text;
    std::optional<T> value; // none: the text must fail
};

// Each text converts to its value, or fails with the text quoted as read
// followed by `failureTail`.
template <typename T>
void expectConversions(const std::vector<Case<T>>& cases, T (*convert)(std::string_view), const char* failureTail)
{
    for (const Case<T>& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        try {
            const T value = convert(c.text);
            // Comparing as optionals also catches a conversion that should have failed, because a
            // value never equals nullopt.
            EXPECT_EQ(std::optional<T>(value), c.value);
        } catch (const EConvertError& failure) {
            EXPECT_FALSE(c.value.has_value());
            EXPECT_EQ(failure.what(), "\"" + c.text + "\"" + failureTail);
        }
    }
}

} // namespace

TEST(SettingConversions, Integers)
{
    // Digits after $ or % are taken as a 32-bit pattern, so $FFFFFFFF is -1 and a minus in front
    // of it gives 1, whereas the decimal 2147483648 is out of range. Blanks may lead but not
    // trail, and the sign goes before the prefix: -$10 is -16, but $-1 fails.
    expectConversions<std::int32_t>(
        {
            {"0", 0},
            {"42", 42},
            {"+7", 7},
            {"-3", -3},
            {" \t 12", 12},
            {"0007", 7},
            {"2147483647", 2147483647},
            {"-2147483648", INT32_MIN},
            {"$1f", 31},
            {"x1F", 31},
            {"X10", 16},
            {"0x10", 16},
            {"0XfF", 255},
            {"%101", 5},
            {"&17", 15},
            {"-$10", -16},
            {"$FFFFFFFF", -1},
            {"$80000000", INT32_MIN},
            {"%11111111111111111111111111111111", -1},
            {"-$FFFFFFFF", 1},
            {std::string(255, '0'), 0},
            {"", std::nullopt},
            {"   ", std::nullopt},
            {"-", std::nullopt},
            {"$", std::nullopt},
            {"0x", std::nullopt},
            {"12 ", std::nullopt},
            {"1.0", std::nullopt},
            {"1e3", std::nullopt},
            {"abc", std::nullopt},
            {"$1G", std::nullopt},
            {"%102", std::nullopt},
            {"&8", std::nullopt},
            {"$-1", std::nullopt},
            {"--1", std::nullopt},
            {"\n5", std::nullopt},
            {"2147483648", std::nullopt},
            {"-2147483649", std::nullopt},
            {"$100000000", std::nullopt},
            {"99999999999999999999", std::nullopt},
        },
        parseSettingInt, " is an invalid integer");
}

// A number is true unless it is zero, and 0e99999 is still zero despite its exponent. Blanks may
// lead a number but not a word: " \t+3" converts and " true" fails.
TEST(SettingConversions, Booleans)
{
    // The message quotes the text as read, not upper-cased.
    expectConversions<bool>(
        {
            {"-1", true},
            {"0", false},
            {"1", true},
            {"2.5", true},
            {"0.0", false},
            {".5", true},
            {"5.", true},
            {"-0", false},
            {" \t+3", true},
            {"1E3", true},
            {"1e-3", true},
            {"0e99999", false},
            {"true", true},
            {"TrUe", true},
            {"FALSE", false},
            {"false", false},
            {"", std::nullopt},
            {"yes", std::nullopt},
            {" true", std::nullopt},
            {"true ", std::nullopt},
            {"1 ", std::nullopt},
            {".", std::nullopt},
            {"1.2.3", std::nullopt},
            {"1e", std::nullopt},
            {"1e+", std::nullopt},
            {"$1", std::nullopt},
            {"--1", std::nullopt},
            {"TrUeX", std::nullopt},
        },
        parseSettingBool, " is not a valid boolean.");
}

TEST(SettingConversions, MarkersKeepEveryByteInside)
{
    // One byte goes from each end whatever it is, so "abcd" gives "bc", and a text shorter than
    // two bytes gives an empty marker.
    const std::pair<std::string, std::string> cases[] = {
        {"## ", "#"},
        {"#>by *#", ">by *"},
        {"# a #", " a "},
        {"###", "#"},
        {"##", ""},
        {"#", ""},
        {"", ""},
        {"abcd", "bc"},
    };
    for (const auto& [stored, marker] : cases)
        EXPECT_EQ(StripMarkers(stored), marker) << stored;
    for (const std::string marker : {"", " x ", "#", "\"q\""})
        EXPECT_EQ(StripMarkers(wrapMarker(marker)), marker);
}

TEST(SettingConversions, LongValuesAreQuotedCutShort)
{
    // The fixed text returned after a conversion that succeeds makes an unexpected success show up
    // as a mismatch in the comparison.
    const auto messageOf = [](auto convert, const std::string& text) {
        try {
            convert(text);
        } catch (const EConvertError& failure) {
            return std::string(failure.what());
        }
        return std::string("(no failure)");
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    // One zero more than the 255 that still convert to 0 in the Integers test. The message keeps
    // 200 bytes of the text and then the ellipsis, whose three bytes come on top.
    EXPECT_EQ(messageOf(parseSettingInt, std::string(256, '0')),
        "\"" + std::string(200, '0') + ellipsis + "\" is an invalid integer");
    EXPECT_EQ(messageOf(parseSettingBool, std::string(2'000'000, 'x')),
        "\"" + std::string(200, 'x') + ellipsis + "\" is not a valid boolean.");
    // The cut never splits a character.
    EXPECT_EQ(messageOf(parseSettingBool, std::string(199, 'a') + "\xC3\xA9" + std::string(50, 'b')),
        "\"" + std::string(199, 'a') + ellipsis + "\" is not a valid boolean.");
    // Exactly 200 bytes still fit, so no ellipsis is added.
    EXPECT_EQ(messageOf(parseSettingBool, std::string(200, 'a')),
        "\"" + std::string(200, 'a') + "\" is not a valid boolean.");
}

TEST(Markers, KeepOnlyTheirFirstLine)
{
    // U+2028 and U+2029 end a line just as CR and LF do. They are matched as whole three-byte
    // sequences, so U+2027, U+202A and an incomplete sequence stay, and an invalid byte in front
    // does not hide the separator.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {">by ", ">by "},
        {">by \n", ">by "},
        {">by \r\nx", ">by "},
        {"a\rb", "a"},
        {"a\xE2\x80\xA8z", "a"},
        {"\xE2\x80\xA9z", ""},
        {"a\xE2\x80\xA7\xE2\x80\xAA\xE2\x80", "a\xE2\x80\xA7\xE2\x80\xAA\xE2\x80"}, // neighbours and a cut tail
        {"\xFF\xE2\x80\xA8", "\xFF"},
    };
    for (const auto& [text, kept] : cases)
        EXPECT_EQ(firstLineOf(text), kept) << text;
}
