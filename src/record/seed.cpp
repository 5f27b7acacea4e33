/*
 * Turns the text of a seed into the random source of a draw. A seed under the number or tick count
 * rule is parsed as a 32-bit number and used directly; one under the text rule is brought to the
 * form that hashed() gives, digested with SHA-256 and used as a key of 32-bit words. The other
 * functions check a seed's characters, compare it with what a commitment fixes, and translate
 * rules and forms to and from their names. The problem functions return an empty string when they
 * find nothing wrong.
 */
#include "record/seed.h"

#include "record/sha256.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"

#include <algorithm>

namespace tombolix {

std::string DrawSeed::hashed() const
{
    // `form` is optional, and an empty one equals none of the forms, so a seed without a form is
    // hashed exactly as given.
    if (form == SeedForm::Numbers)
        return canonicalNumbers(text);
    if (form == SeedForm::Hex) {
        std::string lower = text;
        // Hexadecimal seeds that differ only in case hash alike: "Ab3F" becomes "ab3f".
        for (char& c : lower)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    return text;
}

namespace {

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}

// A canonical value split at its point: "7654.32" is {"7654", "32"}.
struct Value {
    std::string_view whole;
    std::string_view fraction;
};

Value valueOf(std::string_view canonical)
{
    const auto point = canonical.find('.');
    if (point == std::string_view::npos)
        return {canonical, {}};
    return {canonical.substr(0, point), canonical.substr(point + 1)};
}

// By value: without leading zeros the shorter whole part is the smaller;
// fractions without trailing zeros compare as text.
bool smaller(std::string_view a, std::string_view b)
{
    const Value x = valueOf(a);
    const Value y = valueOf(b);
    // "9" comes before "10" here, although comparing them as text would put it after.
    if (x.whole.size() != y.whole.size())
        return x.whole.size() < y.whole.size();
    if (x.whole != y.whole)
        return x.whole < y.whole;
    // A missing fraction is empty and sorts first: "5", then "5.05", then "5.5".
    return x.fraction < y.fraction;
}

} // namespace

// Collects the numbers in the order they stand, with every other character acting as a separator,
// so "-5" gives "5". They stay text throughout, so their length has no limit.
std::vector<std::string> seedNumbers(std::string_view text)
{
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (!isDecimal(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isDecimal(text[end]))
            ++end;
        std::string_view whole = text.substr(i, end - i);
        std::string_view fraction;
        // A point joins two runs of digits only when a digit follows it at once: "3." gives "3",
        // and "1.2.3" gives "1.2" and "3".
        if (end + 1 < text.size() && text[end] == '.' && isDecimal(text[end + 1])) {
            std::size_t stop = end + 1;
            while (stop < text.size() && isDecimal(text[stop]))
                ++stop;
            fraction = text.substr(end + 1, stop - end - 1);
            end = stop;
        }
        // Keeps the last digit, so "000" becomes "0" and not an empty number.
        while (whole.size() > 1 && whole.front() == '0')
            whole.remove_prefix(1);
        // "1.50" becomes "1.5"; "2.00" loses its whole fraction and is written "2", without a
        // point.
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
        std::string number(whole);
        if (!fraction.empty())
            number.append(".").append(fraction);
        numbers.push_back(std::move(number));
        i = end;
    }
    return numbers;
}

std::size_t seedPinCount(std::string_view text, SeedForm form)
{
    // Counts numbers for the numbers form and bytes for the other two.
    return form == SeedForm::Numbers ? seedNumbers(text).size() : text.size();
}

std::string seedPinProblem(std::string_view text, const SeedPin& pin)
{
    if (pin.form == SeedForm::Numbers) {
        const std::size_t count = seedNumbers(text).size();
        if (count == pin.count)
            return {};
        return "the seed gives " + std::to_string(count) + (count == 1 ? " number" : " numbers")
            + ", and the commitment fixes " + std::to_string(pin.count);
    }
    if (pin.form == SeedForm::Hex) {
        // Characters are checked before the length, so a stray space is named with its position
        // instead of showing up as a wrong count. Positions start at 1.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (hexDigitValue(text[i]) < 0)
                return "the seed holds " + characterCode(static_cast<unsigned char>(text[i])) + " at position "
                    + std::to_string(i + 1) + "; the commitment fixes " + std::to_string(pin.count)
                    + " hexadecimal digits, with nothing before, after or inside them";
        if (text.size() != pin.count)
            return "the seed is " + std::to_string(text.size())
                + (text.size() == 1 ? " hexadecimal digit" : " hexadecimal digits") + ", and the commitment fixes "
                + std::to_string(pin.count);
    }
    // The text form gets here without any comparison with pin.count.
    return {};
}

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
        // Has to be handled before `code` is used, and a length of 0 would also keep the loop from
        // moving on.
        if (length == 0)
            return at("the byte " + escapedText(text.substr(i, 1)) + ", which is not UTF-8,");
        // A space may be neither first nor last nor followed by another: "a  b" is refused at
        // position 2. The end test comes before text[i + 1] is read.
        const bool blankMisplaced = code == U' ' && (i == 0 || i + 1 == text.size() || text[i + 1] == ' ');
        if (code < 0x20 || code > 0x7E || blankMisplaced)
            return at(characterCode(code));
        i += length;
    }
    return {};
}

// Gives one text for the same numbers in any order or spacing: "12, 7.50 and 03" becomes
// "3.7.5.12./". Repeated numbers are kept, so "4 4" gives "4.4./"; text without numbers gives an
// empty string, without the slash.
std::string canonicalNumbers(std::string_view text)
{
    std::vector<std::string> numbers = seedNumbers(text);
    if (numbers.empty())
        return {};
    std::sort(numbers.begin(), numbers.end(), smaller);
    std::string out;
    for (const std::string& number : numbers) {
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
        // Tested after each digit, so `value` never grows far enough to overflow 64 bits, however
        // long the text. 4294967295 is accepted, 4294967296 is not.
        if (value > 0xFFFFFFFFu)
            return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

DrawSeed givenSeed(std::string text)
{
    std::uint32_t number = 0;
    // "12345" falls under the number rule, while "4294967296" is too large for it and becomes a
    // text seed. The text is read here, before it is moved below.
    const SeedRule rule = seedNumber(text, number) ? SeedRule::Number : SeedRule::Text;
    return {std::move(text), rule, std::nullopt};
}

DrawSeed committedSeed(std::string text, SeedForm form)
{
    // The text rule holds even for digits alone, so a committed "12345" is hashed, where givenSeed
    // would use it as a number.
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
    switch (form) {
    case SeedForm::Numbers: return "numbers";
    case SeedForm::Text: return "text";
    case SeedForm::Hex: return "hex";
    }
    return {};
}

// The reverse of seedFormName; the match is exact, so "Hex" gives nullopt.
std::optional<SeedForm> seedFormNamed(std::string_view name)
{
    if (name == "numbers")
        return SeedForm::Numbers;
    if (name == "text")
        return SeedForm::Text;
    if (name == "hex")
        return SeedForm::Hex;
    return std::nullopt;
}

std::vector<std::uint32_t> textSeedKey(std::string_view text)
{
    const Sha256::Digest digest = Sha256::of(text);
    std::vector<std::uint32_t> key(8);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t* b = digest.data() + 4 * i;
        // Builds each word with the lowest byte first, whatever the machine's byte order: bytes 1,
        // 2, 0, 0 give 513. Widening before the shift keeps the top byte out of the sign bit of an
        // int.
        key[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    // Zero words at the end are dropped, but one word stays even when all are zero, so the key is
    // never empty.
    while (key.size() > 1 && key.back() == 0)
        key.pop_back();
    return key;
}

TRandomSource randomSourceFor(const DrawSeed& seed)
{
    std::uint32_t number = 0;
    if (seed.rule != SeedRule::Text && seedNumber(seed.text, number))
        return TRandomSource(number);
    // A seed whose rule promises a number is refused when its text is not one, and never falls
    // back to hashing, which would give a different draw.
    if (seed.rule != SeedRule::Text)
        throw Failure("The seed \"" + escapedText(seed.text) + "\" is not a number from 0 to 4294967295");
    const std::vector<std::uint32_t> key = textSeedKey(seed.hashed());
    return TRandomSource::fromKey(key);
}

} // namespace tombolix
