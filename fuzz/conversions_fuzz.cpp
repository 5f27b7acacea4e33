// The integer and boolean conversions of stored settings, checked against
// the rules put another way: each accepted form as a POSIX regular
// expression, the number's value from std::from_chars and its range in
// 64-bit arithmetic, and the message built from the text. Then round trips:
// a 32-bit value written in every base, and a floating-point number written
// out, read back as what they were.
#include "settings/conversions.h"

#include <regex.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// A POSIX extended regular expression that must match the whole text.
class Pattern {
public:
    static constexpr std::size_t kGroups = 8;
    using Groups = std::array<std::string_view, kGroups>;

    explicit Pattern(const char* expression)
    {
        if (::regcomp(&compiled_, expression, REG_EXTENDED) != 0)
            std::abort();
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern() { ::regfree(&compiled_); }

    // The groups of the match, or nothing. No accepted form holds a NUL
    // byte, so a text with one never matches.
    std::optional<Groups> match(std::string_view text) const
    {
        if (text.find('\0') != std::string_view::npos)
            return std::nullopt;
        const std::string terminated(text);
        std::array<regmatch_t, kGroups> found{};
        if (::regexec(&compiled_, terminated.c_str(), found.size(), found.data(), 0) != 0)
            return std::nullopt;
        Groups groups;
        for (std::size_t i = 0; i < kGroups; ++i)
            if (found[i].rm_so >= 0)
                groups[i] = text.substr(std::size_t(found[i].rm_so), std::size_t(found[i].rm_eo - found[i].rm_so));
        return groups;
    }

private:
    regex_t compiled_{};
};

// Blanks and tabs, a sign, then hexadecimal digits after "$", "x", "X",
// "0x" or "0X", binary after "%", octal after "&", or decimal.
// Groups: 1 sign, 4 hexadecimal, 5 binary, 6 octal, 7 decimal digits.
const Pattern kInteger("^[ \t]*([-+]?)(([$xX]|0[xX])([0-9A-Fa-f]+)|%([01]+)|&([0-7]+)|([0-9]+))$");

// Blanks and tabs, a sign, digits with at most one point and at least one
// digit, then an exponent. Group 1: the digits and the point.
const Pattern kDecimalNumber("^[ \t]*[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$");
const Pattern kTrue("^[Tt][Rr][Uu][Ee]$");
const Pattern kFalse("^[Ff][Aa][Ll][Ss][Ee]$");

// What a conversion gives: a value, or the message of its failure.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string message;
};

template <typename T, typename Convert>
Outcome<T> outcomeOf(Convert convert)
{
    try {
        return {convert(), {}};
    } catch (const tombolix::EConvertError& e) {
        return {std::nullopt, e.what()};
    }
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether `message` quotes `text` and then says `what`: the whole text up to
// 200 bytes; longer, the longest start of at most 200 bytes that does not
// stop inside a UTF-8 sequence, then an ellipsis.
bool quotes(const std::string& message, std::string_view text, std::string_view what)
{
    // The message arrives as a C string: a NUL byte in the quote ends it.
    const std::size_t nul = text.find('\0');
    if (nul <= 200 && message == "\"" + std::string(text.substr(0, nul)))
        return true;
    if (text.size() <= 200)
        return message == "\"" + std::string(text) + "\"" + std::string(what);
    const std::string tail = "\xE2\x80\xA6\"" + std::string(what);
    if (message.size() < 1 + tail.size() || message.front() != '"' || !message.ends_with(tail))
        return false;
    const std::string_view start = std::string_view(message).substr(1, message.size() - 1 - tail.size());
    if (start.size() > 200 || !text.starts_with(start))
        return false;
    if (start.size() > 0 && isContinuationByte(text[start.size()]))
        return false;
    for (std::size_t i = start.size() + 1; i <= 200; ++i)
        if (!isContinuationByte(text[i]))
            return false;
    return true;
}

// The value of `digits` in `base`, or nothing beyond 64 bits.
std::optional<std::uint64_t> valueOf(std::string_view digits, int base)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos)
        return 0;
    digits.remove_prefix(first);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> expectedInteger(std::string_view text)
{
    if (text.size() >= 256)
        return std::nullopt;
    const auto groups = kInteger.match(text);
    if (!groups)
        return std::nullopt;
    const bool negative = (*groups)[1] == "-";
    const bool decimal = !(*groups)[7].empty();
    int base = 10;
    std::string_view digits = (*groups)[7];
    if (!(*groups)[4].empty()) {
        base = 16;
        digits = (*groups)[4];
    } else if (!(*groups)[5].empty()) {
        base = 2;
        digits = (*groups)[5];
    } else if (!(*groups)[6].empty()) {
        base = 8;
        digits = (*groups)[6];
    }
    const std::optional<std::uint64_t> magnitude = valueOf(digits, base);
    if (!magnitude || *magnitude > 0xFFFFFFFFull)
        return std::nullopt;
    const std::int64_t value = negative ? -std::int64_t(*magnitude) : std::int64_t(*magnitude);
    if (decimal)
        return value >= INT32_MIN && value <= INT32_MAX ? std::optional<std::int32_t>(std::int32_t(value))
                                                        : std::nullopt;
    // All 32 bits, as two's complement: the value modulo 2^32.
    const std::int64_t bits = ((value % 0x100000000LL) + 0x100000000LL) % 0x100000000LL;
    return std::int32_t(bits >= 0x80000000LL ? bits - 0x100000000LL : bits);
}

std::optional<bool> expectedBool(std::string_view text)
{
    if (const auto groups = kDecimalNumber.match(text))
        return (*groups)[1].find_first_of("123456789") != std::string_view::npos;
    if (kTrue.match(text))
        return true;
    if (kFalse.match(text))
        return false;
    return std::nullopt;
}

void checkInteger(std::string_view text)
{
    const auto got = outcomeOf<std::int32_t>([&] { return tombolix::parseSettingInt(text); });
    const std::optional<std::int32_t> expected = expectedInteger(text);
    if (got.value != expected)
        std::abort();
    if (!expected && !quotes(got.message, text, " is an invalid integer"))
        std::abort();
}

void checkBool(std::string_view text)
{
    const auto got = outcomeOf<bool>([&] { return tombolix::parseSettingBool(text); });
    const std::optional<bool> expected = expectedBool(text);
    if (got.value != expected)
        std::abort();
    if (!expected && !quotes(got.message, text, " is not a valid boolean."))
        std::abort();
}

std::string inBase(std::uint32_t bits, int base)
{
    std::array<char, 40> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), bits, base).ptr;
    return std::string(buffer.data(), end);
}

// Every 32-bit value reads back from the decimal text the settings file
// holds, and from its bits in each other base.
void checkIntegerRoundTrip(std::uint32_t bits)
{
    const auto value = std::int32_t(bits);
    const std::string hex = inBase(bits, 16);
    const std::string forms[] = {std::to_string(value),
        " \t" + std::string(value >= 0 ? "+" : "") + std::to_string(value), "$" + hex, "x" + hex, "0X" + hex,
        "%" + inBase(bits, 2), "&" + inBase(bits, 8)};
    for (const std::string& form : forms)
        if (tombolix::parseSettingInt(form) != value)
            std::abort();
}

// A finite number written out in either notation reads as ticked exactly
// when it is not zero.
void checkBoolRoundTrip(double number)
{
    if (!std::isfinite(number))
        return;
    for (const auto format : {std::chars_format::scientific, std::chars_format::general}) {
        std::array<char, 64> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, format).ptr;
        if (tombolix::parseSettingBool(std::string_view(buffer.data(), std::size_t(end - buffer.data())))
            != (number != 0))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkInteger(text);
    checkBool(text);

    std::uint32_t bits = 0;
    std::memcpy(&bits, data, std::min(size, sizeof bits));
    checkIntegerRoundTrip(bits);
    double number = 0;
    std::memcpy(&number, data, std::min(size, sizeof number));
    checkBoolRoundTrip(number);
    return 0;
}
