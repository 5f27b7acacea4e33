/*
 * Measures how far two sRGB colours stand apart in luminance and, where a text is too close to its
 * background, moves its lightness until it can be read. The two-colour readableColour hands back a
 * colour that already passes; otherwise it goes to HSL, searches towards white and towards black,
 * and converts the result back. Each trial is measured after rounding to 8 bits, so the colour
 * found by the search is exactly one that passed.
 */
#include "runtime/textcolour.h"

#include <algorithm>
#include <cmath>

namespace tombolix {

namespace {

double linear(std::uint8_t channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Hsl {
    double hue = 0; // in turns, 0 to 1
    double saturation = 0;
    double lightness = 0;
};

Hsl toHsl(Rgb colour)
{
    const double r = colour.red / 255.0;
    const double g = colour.green / 255.0;
    const double b = colour.blue / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    Hsl hsl;
    hsl.lightness = (high + low) / 2;
    const double span = high - low;
    // A grey has no hue, and dividing by a zero span would fail below.
    if (span <= 0)
        return hsl;
    hsl.saturation = span / (1 - std::abs(2 * hsl.lightness - 1));
    // Counted in sixths of a turn. Adding 6 before fmod keeps a red with more blue than green from
    // going negative: (255, 0, 128) gives about 5.5, not -0.5.
    double hue = 0;
    if (high == r)
        hue = std::fmod((g - b) / span + 6, 6);
    else if (high == g)
        hue = (b - r) / span + 2;
    else
        hue = (r - g) / span + 4;
    hsl.hue = hue / 6;
    return hsl;
}

std::uint8_t channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// Every channel grows with the lightness, so luminance does too.
Rgb fromHsl(double hue, double saturation, double lightness)
{
    const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double h = hue * 6;
    const double x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1)
        r = chroma, g = x;
    else if (h < 2)
        r = x, g = chroma;
    else if (h < 3)
        g = chroma, b = x;
    else if (h < 4)
        g = x, b = chroma;
    else if (h < 5)
        r = x, b = chroma;
    else
        r = chroma, b = x;
    const double m = lightness - chroma / 2;
    return {channel(r + m), channel(g + m), channel(b + m)};
}

} // namespace

double relativeLuminance(Rgb colour)
{
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrastRatio(Rgb first, Rgb second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The 0.05 keeps black from dividing by zero; white on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool isDarkScheme(Rgb windowText, Rgb window)
{
    return relativeLuminance(windowText) > relativeLuminance(window);
}

Rgb readableColour(Rgb colour, Rgb background, double minimum)
{
    if (contrastRatio(colour, background) >= minimum)
        return colour;
    const Hsl hsl = toHsl(colour);
    const auto reaches = [&](double lightness) {
        return contrastRatio(fromHsl(hsl.hue, hsl.saturation, lightness), background) >= minimum;
    };
    // Lighter or darker from here, contrast only grows once it has begun to:
    // the least step that reaches the minimum is found by halving.
    const auto search = [&](double from, double to) {
        // `to` passes at every step and `from` does not, so `to` is the one returned. Grey 100 on
        // black has a contrast of about 3.5 and ends at grey 117, about 4.56.
        for (int i = 0; i < 40; ++i) {
            const double middle = (from + to) / 2;
            (reaches(middle) ? to : from) = middle;
        }
        return to;
    };
    // Lightness 1 is white and 0 is black whatever the hue, so these two tests show which searches
    // can succeed.
    const bool lighter = reaches(1);
    const bool darker = reaches(0);
    double chosen = 0;
    if (lighter && darker) {
        const double up = search(hsl.lightness, 1);
        const double down = search(hsl.lightness, 0);
        chosen = up - hsl.lightness <= hsl.lightness - down ? up : down;
    } else if (lighter) {
        chosen = search(hsl.lightness, 1);
    } else if (darker) {
        chosen = search(hsl.lightness, 0);
    } else {
        return matchingTextColour(background); // only for minimums above 4.58
    }
    return fromHsl(hsl.hue, hsl.saturation, chosen);
}

Rgb readableColour(Rgb colour, std::initializer_list<Rgb> backgrounds, double minimum)
{
    // Each step only moves as far as one background needs; a few rounds
    // settle on the one that needs the most.
    for (int round = 0; round < 3; ++round)
        for (const Rgb background : backgrounds)
            colour = readableColour(colour, background, minimum);
    return colour;
}

Rgb matchingTextColour(Rgb background)
{
    const Rgb black{0, 0, 0};
    const Rgb white{255, 255, 255};
    // The choice flips near luminance 0.179: grey 117 gets white, grey 118 black.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

} // namespace tombolix
