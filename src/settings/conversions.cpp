#include "settings/conversions.h"

namespace tombolix {

namespace {

// The value as a message quotes it: a hand-edited value may be megabytes
// long, and the error box has to fit on the screen.
std::string quoted(std::string_view text)
{
    constexpr std::size_t kLongestQuote = 200;
    if (text.size() <= kLongestQuote)
        return "\"" + std::string(text) + "\"";
    std::size_t cut = kLongestQuote;
    // Never end inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "\"" + std::string(text.substr(0, cut)) + "\xE2\x80\xA6\"";
}

[[noreturn]] void invalidInteger(std::string_view text)
{
    throw EConvertError(quoted(text) + " is an invalid integer");
}

int digitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Leading blanks and tabs, a sign, digits with at most one point and at
// least one digit, then an optional exponent with its own sign and digits.
// `nonZero` tells whether any digit before the exponent is not 0.
bool readsAsDecimalNumber(std::string_view text, bool& nonZero) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    nonZero = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            digits = true;
            nonZero = nonZero || text[i] != '0';
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i == text.size() || !isDigit(text[i]))
            return false;
        while (i < text.size() && isDigit(text[i]))
            ++i;
    }
    return i == text.size();
}

} // namespace

std::int32_t parseSettingInt(std::string_view text)
{
    if (text.size() >= 256)
        invalidInteger(text);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        i += 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        ++i;
    } else if (!rest.empty() && rest[0] == '%') {
        base = 2;
        ++i;
    } else if (!rest.empty() && rest[0] == '&') {
        base = 8;
        ++i;
    }
    if (i == text.size())
        invalidInteger(text);

    // Decimal may reach 2^31 for the negative end; other bases fill 32 bits.
    const std::uint64_t limit = base == 10 ? (negative ? 2147483648ull : 2147483647ull) : 0xFFFFFFFFull;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base)
            invalidInteger(text);
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            invalidInteger(text);
    }
    // Two's complement in 32 bits, for the sign as for the other bases.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = ~bits + 1u;
    return static_cast<std::int32_t>(bits);
}

bool parseSettingBool(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    bool nonZero = false;
    if (readsAsDecimalNumber(upper, nonZero))
        return nonZero;
    if (upper == "TRUE")
        return true;
    if (upper == "FALSE")
        return false;
    throw EConvertError(quoted(text) + " is not a valid boolean.");
}

std::string StripMarkers(std::string_view value)
{
    if (value.size() <= 2)
        return {};
    return std::string(value.substr(1, value.size() - 2));
}

std::string_view firstLineOf(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n')
            return text.substr(0, i);
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80'
            && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
            return text.substr(0, i);
    }
    return text;
}

std::string wrapMarker(std::string_view marker)
{
    return "#" + std::string(marker) + "#";
}

} // namespace tombolix
