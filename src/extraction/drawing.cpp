/*
 * Checks the counts of an extraction and writes its text, keeping no state between calls.
 * WinnerDraw draws only when the first check gives an empty view, and builds each accepted name's
 * line here.
 */
#include "extraction/drawing.h"

#include <charconv>

namespace tombolix {

namespace {

// Pads with leading zeros up to `width`: 7 in width 3 gives "007". A longer or negative value is
// written whole, unpadded.
void appendNumber(std::string& out, long long value, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<int>(end - digits);
    if (value >= 0 && length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits, end);
}

} // namespace

std::string_view extractionCountProblem(std::size_t n, long long size, bool allowDuplicates) noexcept
{
    if (allowDuplicates)
        return n == 0 ? kNoCompetitorsMessage : std::string_view();
    // The sign is tested first: cast to unsigned, -1 would become huge and be refused. With `n` at
    // 0, a size of 1 ends here too.
    if (size > 0 && static_cast<unsigned long long>(size) > n)
        return kTooManyWinnersMessage;
    return {};
}

std::string_view backupsCountProblem(std::size_t left, long long backups) noexcept
{
    if (backups > 0 && static_cast<unsigned long long>(backups) > left)
        return kTooManyBackupsMessage;
    return {};
}

std::string extractionHeading(const LocalDateTime& time, std::string_view separator)
{
    if (separator.empty())
        separator = ":";
    std::string heading = "Extraction : ";
    appendNumber(heading, time.year, 4);
    heading += '-';
    appendNumber(heading, time.month, 2);
    heading += '-';
    appendNumber(heading, time.day, 2);
    heading += ' ';
    appendNumber(heading, time.hour, 2);
    heading += separator;
    appendNumber(heading, time.minute, 2);
    heading += separator;
    appendNumber(heading, time.second, 2);
    heading += '.';
    appendNumber(heading, time.millisecond, 3);
    return heading;
}

// Overwrites `line` before reading `name`, so `name` must not view the bytes of `line`.
void formatWinnerLine(std::string& line, std::size_t k, std::string_view name)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, k).ptr;
    line.assign(digits, end);
    line += ' ';
    line += name;
}

} // namespace tombolix
