#pragma once

#include <cstdint>
#include <initializer_list>

namespace tombolix {

// The colours of text and the backgrounds it stands on, as 8-bit sRGB.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

// The least contrast a text keeps against its background on a dark desktop:
// 4.5:1, the common rule for text of ordinary size.
inline constexpr double kReadableContrast = 4.5;

// The relative luminance of a colour, from 0 (black) to 1 (white), and the
// contrast ratio of two colours, from 1:1 to 21:1 (given as 1 to 21).
double relativeLuminance(Rgb colour);
double contrastRatio(Rgb first, Rgb second);

// True for a dark desktop: one whose text is lighter than its windows.
bool isDarkScheme(Rgb windowText, Rgb window);

// `colour` itself when it keeps `minimum` contrast against `background`,
// else the nearest colour of the same hue and saturation (only lighter or
// darker) that does. Black or white ends either way, and one of them always
// keeps 4.5:1 against any background.
Rgb readableColour(Rgb colour, Rgb background, double minimum = kReadableContrast);

// The same for a text that stands on several backgrounds at once (a group
// box's caption over its window, its list over the list's own background):
// readable on all of them when they are all dark or all light.
Rgb readableColour(Rgb colour, std::initializer_list<Rgb> backgrounds, double minimum = kReadableContrast);

// The text colour that goes with a background the program forces on a
// control: black on a light one, white on a dark one.
Rgb matchingTextColour(Rgb background);

} // namespace tombolix
