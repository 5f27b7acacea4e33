/*
 * Decides how a seed's text becomes the state of the random generator. A caller checks the text
 * with seedProblem, builds a DrawSeed with the function that fits its origin, and passes it to
 * randomSourceFor, which reads the rule and either seeds with a number or hashes the text into a
 * key. The rule is fixed when the seed is built, so the same digits can give different draws.
 */
#include "record/seed.h"

#include "record/sha256.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"

#include <algorithm>

namespace tombolix {

std::string DrawSeed::hashed() const
{
    if (form == SeedForm::Numbers)
        return canonicalNumbers(text);
    return text;
}

// Positions count characters from 1, not bytes, and only the first problem is reported. In "a  b"
// that is the first of the two blanks, at position 2.
std::string seedProblem(std::string_view text)
{
    if (text.empty())
        return "the seed is empty";
    std::size_t position = 0;
    for (std::size_t i = 0; i < text.size();) {
        ++position;
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        const auto at = [&](const std::string& what) {
            return "the seed holds " + what + " at position " + std::to_string(position)
                + "; a seed is printable ASCII words separated by single spaces";
        };
        if (length == 0)
            return at("the byte \\x" + std::string(1, "0123456789abcdef"[static_cast<unsigned char>(text[i]) >> 4])
                + std::string(1, "0123456789abcdef"[static_cast<unsigned char>(text[i]) & 15])
                + ", which is not UTF-8,");
        // The test for the last character must precede the look at text[i + 1], which would
        // otherwise lie past the end.
        const bool blankMisplaced = code == U' ' && (i == 0 || i + 1 == text.size() || text[i + 1] == ' ');
        if (code < 0x20 || code > 0x7E || blankMisplaced)
            return at(characterCode(code));
        i += length;
    }
    return {};
}

// "22, 03 and 17" becomes "3.17.22./". Repeated numbers stay, and since the digits are never
// converted, a number may have any length.
std::string canonicalNumbers(std::string_view text)
{
    std::vector<std::string_view> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        std::size_t start = i;
        // Stops before the last digit, so "000" keeps one zero instead of vanishing.
        while (start + 1 < end && text[start] == '0')
            ++start;
        numbers.push_back(text.substr(start, end - start));
        i = end;
    }
    if (numbers.empty())
        return {};
    // Without leading zeros, the shorter number is the smaller.
    std::sort(numbers.begin(), numbers.end(),
        [](std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    std::string out;
    for (const std::string_view number : numbers) {
        out += number;
        out += '.';
    }
    out += '/';
    return out;
}

bool seedNumber(std::string_view text, std::uint32_t& number)
{
    if (text.empty())
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked at each digit, so value stays far below the 64-bit limit however long the text
        // is.
        if (value > 0xFFFFFFFFu)
            return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

// "4294967295" is a Number, while "4294967296" is too large and becomes Text.
DrawSeed givenSeed(std::string text)
{
    std::uint32_t number = 0;
    const SeedRule rule = seedNumber(text, number) ? SeedRule::Number : SeedRule::Text;
    return {std::move(text), rule, std::nullopt};
}

// Even "42" is hashed here, where givenSeed would use it as a number.
DrawSeed committedSeed(std::string text, SeedForm form)
{
    return {std::move(text), SeedRule::Text, form};
}

DrawSeed tickCountSeed(std::uint32_t tick)
{
    return {std::to_string(tick), SeedRule::TickCount, std::nullopt};
}

std::string_view seedRuleName(SeedRule rule)
{
    switch (rule) {
    case SeedRule::Number: return "number";
    case SeedRule::Text: return "text";
    case SeedRule::TickCount: return "tick count";
    }
    return {};
}

std::string_view seedFormName(SeedForm form)
{
    return form == SeedForm::Numbers ? "numbers" : "text";
}

std::optional<SeedForm> seedFormNamed(std::string_view name)
{
    if (name == "numbers")
        return SeedForm::Numbers;
    if (name == "text")
        return SeedForm::Text;
    return std::nullopt;
}

std::vector<std::uint32_t> textSeedKey(std::string_view text)
{
    const Sha256::Digest digest = Sha256::of(text);
    std::vector<std::uint32_t> key(8);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t* b = digest.data() + 4 * i;
        // The first byte is the lowest: 01 02 03 04 gives 0x04030201.
        key[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    // The key's length also enters init_by_array, so dropping zero words changes the state. One
    // word stays, so the key is never empty.
    while (key.size() > 1 && key.back() == 0)
        key.pop_back();
    return key;
}

TRandomSource randomSourceFor(const DrawSeed& seed)
{
    std::uint32_t number = 0;
    if (seed.rule != SeedRule::Text && seedNumber(seed.text, number))
        return TRandomSource(number);
    // Number and tick count seeds get here only when their text is not a valid number.
    if (seed.rule != SeedRule::Text)
        throw Failure("The seed \"" + escapedText(seed.text) + "\" is not a number from 0 to 4294967295");
    const std::vector<std::uint32_t> key = textSeedKey(seed.hashed());
    return TRandomSource::fromKey(key);
}

} // namespace tombolix
