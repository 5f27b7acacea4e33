/*
 * Checks the contrast, dark scheme and readable text functions against known figures and against
 * sets of text and background colours. The readable colour cases go through one loop that tests
 * three properties of each result instead of an exact colour: enough contrast, the hue kept, and
 * no larger change than needed. The tests share only constant colours and the hue helper, so they
 * can run in any order.
 */
#include "runtime/textcolour.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tombolix;

namespace {

const Rgb black{0, 0, 0};
const Rgb white{255, 255, 255};
const Rgb red{255, 0, 0};
const Rgb blue{0, 0, 255};

// The hue of a colour in degrees, for colours that have one.
double hueOf(Rgb c)
{
    // Blue gives atan2(-441.7, -255) = -120 degrees and red atan2(0, 510) = 0. A grey gives
    // atan2(0, 0), which says nothing about hue, so greys must be compared channel by channel.
    // Results jump from 180 to -180 at cyan, so a cyan case would need a comparison that wraps.
    return std::atan2(std::sqrt(3.0) * (c.green - c.blue), 2.0 * c.red - c.green - c.blue) * 180 / M_PI;
}

} // namespace

TEST(TextColour, LuminanceAndContrastByTheRule)
{
    EXPECT_DOUBLE_EQ(relativeLuminance(black), 0);
    EXPECT_DOUBLE_EQ(relativeLuminance(white), 1);
    EXPECT_NEAR(relativeLuminance(red), 0.2126, 1e-9);
    // The lighter colour goes on top in either order: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(contrastRatio(black, white), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(white, black), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(blue, white), 8.59, 0.01);
    EXPECT_NEAR(contrastRatio(red, white), 4.00, 0.01);
    // The figures measured on a dark desktop: black captions on its grey.
    EXPECT_NEAR(contrastRatio(black, Rgb{0x35, 0x35, 0x35}), 1.71, 0.01);
    EXPECT_NEAR(contrastRatio(Rgb{0x76, 0x76, 0x76}, white), 4.54, 0.01);
}

TEST(TextColour, DarkSchemeIsLightTextOnDarkWindows)
{
    EXPECT_TRUE(isDarkScheme(Rgb{0xee, 0xee, 0xec}, Rgb{0x35, 0x35, 0x35}));
    EXPECT_FALSE(isDarkScheme(black, Rgb{0xef, 0xef, 0xef}));
    EXPECT_FALSE(isDarkScheme(black, white));
}

TEST(TextColour, ReadableColourKeepsTheHueAndMovesTheLeastItMust)
{
    struct Case {
        Rgb colour;
        Rgb background;
    };
    const Case cases[] = {
        {black, Rgb{0x35, 0x35, 0x35}}, // caption on a dark window
        {black, Rgb{0x2d, 0x2d, 0x2d}},
        {blue, Rgb{0x2d, 0x2d, 0x2d}}, // winners after the flash
        {red, Rgb{0x2d, 0x2d, 0x2d}}, // exclusions
        {red, Rgb{0x80, 0x80, 0x80}}, // a middle grey: darker or lighter
        {blue, Rgb{0x10, 0x00, 0x40}}, // a dark blue background
        {Rgb{0xee, 0xee, 0xec}, white}, // light text on a forced white
        {Rgb{0x20, 0x80, 0x20}, black},
    };
    for (const Case& c : cases) {
        const Rgb readable = readableColour(c.colour, c.background);
        EXPECT_GE(contrastRatio(readable, c.background), kReadableContrast);
        if (c.colour.red != c.colour.green || c.colour.green != c.colour.blue) {
            // Channels are whole numbers, so rounding can turn the hue slightly; two degrees allow
            // for that.
            EXPECT_NEAR(hueOf(readable), hueOf(c.colour), 2.0);
        } else {
            EXPECT_EQ(readable.red, readable.green);
            EXPECT_EQ(readable.green, readable.blue);
        }
        // The nearest: one step less in the same direction falls short.
        const bool lighter = relativeLuminance(readable) > relativeLuminance(c.colour);
        const int step = lighter ? -3 : 3;
        // The sum is an int and is clamped before the cast: 1 - 3 becomes 0, where a plain cast
        // would wrap to 254.
        const auto back = [step](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v + step, 0, 255)); };
        const Rgb lessMoved{back(readable.red), back(readable.green), back(readable.blue)};
        if (lessMoved != c.colour) {
            EXPECT_LT(contrastRatio(lessMoved, c.background), kReadableContrast);
        }
    }
}

TEST(TextColour, AReadableColourStaysAsItIs)
{
    EXPECT_EQ(readableColour(blue, white), blue);
    EXPECT_EQ(readableColour(black, white), black);
    EXPECT_EQ(readableColour(white, Rgb{0x2d, 0x2d, 0x2d}), white);
    // The parentheses round the expected colour keep the macro from splitting it at the commas
    // inside the braces.
    EXPECT_EQ(readableColour(Rgb{0x12, 0x34, 0x56}, Rgb{0xfe, 0xdc, 0xba}), (Rgb{0x12, 0x34, 0x56}));
}

TEST(TextColour, MatchingTextIsBlackOnLightAndWhiteOnDark)
{
    EXPECT_EQ(matchingTextColour(white), black);
    EXPECT_EQ(matchingTextColour(Rgb{0xef, 0xef, 0xef}), black);
    EXPECT_EQ(matchingTextColour(Rgb{0x2d, 0x2d, 0x2d}), white);
    // Black on red has (0.2126 + 0.05) / 0.05 = 5.25 against 4.00 for white; on blue it is 2.44
    // against 8.59.
    EXPECT_EQ(matchingTextColour(red), black);
    EXPECT_EQ(matchingTextColour(blue), white);
}
