#pragma once

#include "extraction/randomsource.h"
#include "runtime/platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tombolix {

inline constexpr std::string_view kNoCompetitorsMessage = "Please add some competitors";
inline constexpr std::string_view kTooManyWinnersMessage = "The winners are more than the partecipant players";

// The message that stops an extraction before anything is drawn, or an
// empty view when `size` winners can be drawn from `n` competitors. A size
// below 1 passes: such an extraction writes its heading and draws nothing.
std::string_view extractionCountProblem(std::size_t n, long long size, bool allowDuplicates) noexcept;

// "Extraction : yyyy-mm-dd hh:nn:ss.zzz" with `separator` between hour,
// minute and second (a colon when the locale gives none).
std::string extractionHeading(const LocalDateTime& time, std::string_view separator);

// Line k of the winners: "k name".
void formatWinnerLine(std::string& line, std::size_t k, std::string_view name);

// Draws `size` winners from `players` (anything with size() and operator[]
// yielding a string_view) and hands each winner's line to `appendLine` as it
// is drawn. `pauseBeforeDraw` runs before every draw, rejected ones too.
// Without duplicates a draw that hits a name already accepted is rejected
// and drawn again; every draw takes one output of `random`. Counts that
// extractionCountProblem refuses draw nothing.
template <typename List, typename PauseBeforeDraw, typename AppendLine>
void drawWinners(const List& players, long long size, bool allowDuplicates, TRandomSource& random,
    PauseBeforeDraw&& pauseBeforeDraw, AppendLine&& appendLine)
{
    const std::size_t n = players.size();
    if (size < 1 || !extractionCountProblem(n, size, allowDuplicates).empty())
        return;
    const auto wanted = static_cast<std::size_t>(size);
    std::string line;

    if (allowDuplicates) {
        for (std::size_t k = 1; k <= wanted; ++k) {
            pauseBeforeDraw();
            formatWinnerLine(line, k, players[random.drawIndex(n)]);
            appendLine(std::string_view(line));
        }
        return;
    }

    // The accepted names, for the duplicate test: one lookup per draw however
    // many winners are already out. Their order lives in the lines already
    // handed out, so nothing else is kept.
    std::unordered_set<std::string_view> accepted;
    accepted.reserve(wanted);
    std::size_t count = 0;
    while (count < wanted) {
        pauseBeforeDraw();
        const std::string_view name = players[random.drawIndex(n)];
        if (!accepted.insert(name).second)
            continue;
        ++count;
        formatWinnerLine(line, count, name);
        appendLine(std::string_view(line));
    }
}

} // namespace tombolix
