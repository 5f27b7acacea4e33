#include "settings/conversions.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tombolix;

namespace {

template <typename Convert>
std::string failureOf(Convert convert, const std::string& text)
{
    try {
        convert(text);
    } catch (const EConvertError& failure) {
        return failure.what();
    }
    return "(no failure)";
}

} // namespace

TEST(SettingConversions, Integers)
{
    struct Case {
        std::string text;
        std::optional<std::int32_t> value; // none: the text must fail
    };
    const Case cases[] = {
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
        {std::string(256, '0'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        if (c.value) {
            EXPECT_EQ(parseSettingInt(c.text), *c.value);
        } else {
            EXPECT_EQ(failureOf(parseSettingInt, c.text), "\"" + c.text + "\" is an invalid integer");
        }
    }
}

TEST(SettingConversions, Booleans)
{
    struct Case {
        std::string text;
        std::optional<bool> value; // none: the text must fail
    };
    const Case cases[] = {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        if (c.value) {
            EXPECT_EQ(parseSettingBool(c.text), *c.value);
        } else {
            // The message quotes the text as read, not upper-cased.
            EXPECT_EQ(failureOf(parseSettingBool, c.text), "\"" + c.text + "\" is not a valid boolean.");
        }
    }
}

TEST(SettingConversions, MarkersKeepEveryByteInside)
{
    const std::pair<std::string, std::string> cases[] = {
        {"## ", "#"}, {"#>by *#", ">by *"}, {"# a #", " a "}, {"###", "#"}, {"##", ""}, {"#", ""}, {"", ""},
        {"abcd", "bc"},
    };
    for (const auto& [stored, marker] : cases)
        EXPECT_EQ(StripMarkers(stored), marker) << stored;
    for (const std::string marker : {"", " x ", "#", "\"q\""})
        EXPECT_EQ(StripMarkers(wrapMarker(marker)), marker);
}
