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

// One extraction, a draw at a time, for a caller that paces the draws
// itself (the window pauses before each one from its event loop). `players`
// is anything with size() and operator[] yielding a string_view, and must
// outlive the draw and stay unchanged meanwhile. Without duplicates a draw
// that hits a name already accepted is rejected; every draw, rejected or
// not, takes one output of `random`. Counts that extractionCountProblem
// refuses, and a size below 1, draw nothing: the draw is finished at once.
template <typename List>
class WinnerDraw {
public:
    WinnerDraw(const List& players, long long size, bool allowDuplicates, TRandomSource& random)
        : players_(players)
        , random_(random)
        , allowDuplicates_(allowDuplicates)
    {
        if (size >= 1 && extractionCountProblem(players.size(), size, allowDuplicates).empty())
            wanted_ = static_cast<std::size_t>(size);
        // The accepted names, for the duplicate test: one lookup per draw
        // however many winners are already out. Their order lives in the
        // lines already handed out, so nothing else is kept.
        if (!allowDuplicates_)
            accepted_.reserve(wanted_);
    }

    bool finished() const noexcept { return count_ >= wanted_; }
    // Winners accepted so far.
    std::size_t count() const noexcept { return count_; }

    // Makes one draw. True when it accepted a winner, whose line ("k name")
    // is then in `line`; false for a rejected draw. Only while !finished().
    bool drawOnce(std::string& line)
    {
        const std::string_view name = players_[random_.drawIndex(players_.size())];
        if (!allowDuplicates_ && !accepted_.insert(name).second)
            return false;
        formatWinnerLine(line, ++count_, name);
        return true;
    }

private:
    const List& players_;
    TRandomSource& random_;
    bool allowDuplicates_;
    std::size_t wanted_ = 0;
    std::size_t count_ = 0;
    std::unordered_set<std::string_view> accepted_;
};

// Draws `size` winners from `players` as WinnerDraw does, all at once, and
// hands each winner's line to `appendLine` as it is drawn.
// `pauseBeforeDraw` runs before every draw, rejected ones too.
template <typename List, typename PauseBeforeDraw, typename AppendLine>
void drawWinners(const List& players, long long size, bool allowDuplicates, TRandomSource& random,
    PauseBeforeDraw&& pauseBeforeDraw, AppendLine&& appendLine)
{
    WinnerDraw<List> draw(players, size, allowDuplicates, random);
    std::string line;
    while (!draw.finished()) {
        pauseBeforeDraw();
        if (draw.drawOnce(line))
            appendLine(std::string_view(line));
    }
}

} // namespace tombolix
