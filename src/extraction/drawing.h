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
inline constexpr std::string_view kTooManyBackupsMessage = "The backups are more than the partecipant players left";

// The message that stops an extraction before anything is drawn, or an
// empty view when `size` winners can be drawn from `n` competitors. A size
// below 1 passes: such an extraction writes its heading and draws nothing.
std::string_view extractionCountProblem(std::size_t n, long long size, bool allowDuplicates) noexcept;

// The message that stops `backups` backups when `left` competitors are not
// yet drawn, or an empty view when they can be drawn.
std::string_view backupsCountProblem(std::size_t left, long long backups) noexcept;

// "Extraction : yyyy-mm-dd hh:nn:ss.zzz" with `separator` between hour,
// minute and second (a colon when the locale gives none).
std::string extractionHeading(const LocalDateTime& time, std::string_view separator);

// Line k of the winners: "k name".
void formatWinnerLine(std::string& line, std::size_t k, std::string_view name);

// Whether a draw may go on, once its winners are out, with backups: the
// next names of the same random sequence that are not yet drawn.
enum class Backups : bool { No, Allowed };

// One extraction, a draw at a time, for a caller that paces the draws
// itself (the window pauses before each one from its event loop). `players`
// is anything with size() and operator[] yielding a string_view, and must
// outlive the draw and stay unchanged meanwhile, as must `random`. Without
// duplicates a draw that hits a name already accepted is rejected; every
// draw, rejected or not, takes one output of `random`. Counts that
// extractionCountProblem refuses, and a size below 1, draw nothing: the
// draw is finished at once.
//
// With Backups::Allowed the draw can go on after its winners, one backup at
// a time and as long as its owner keeps it: each backup is the next pick
// that is not among the names drawn so far (winners and earlier backups),
// with or without repetition, and its line goes on with the winners'
// numbering. So the k-th backup follows from the seed alone, however many
// are asked for.
template <typename List>
class WinnerDraw {
public:
    WinnerDraw(
        const List& players, long long size, bool allowDuplicates, TRandomSource& random, Backups backups = Backups::No)
        : players_(players)
        , random_(random)
        , allowDuplicates_(allowDuplicates)
        , backups_(backups == Backups::Allowed)
    {
        if (size >= 1 && extractionCountProblem(players.size(), size, allowDuplicates).empty())
            wanted_ = static_cast<std::size_t>(size);
        // The names drawn, for the duplicate test: one lookup per draw
        // however many are already out. Their order lives in the lines
        // already handed out, so nothing else is kept. With repetition they
        // are kept only for the backups.
        if (keepsDrawn())
            drawn_.reserve(wanted_);
    }

    // True once the winners are out.
    bool finished() const noexcept { return count_ >= wanted_; }
    // Lines handed out so far: the winners, then the backups.
    std::size_t count() const noexcept { return count_; }
    // How many backups can still be drawn: the competitors not yet drawn,
    // once the winners are out; 0 without Backups::Allowed or when the
    // extraction drew nothing.
    std::size_t backupsLeft() const noexcept
    {
        return backups_ && wanted_ > 0 && finished() ? players_.size() - drawn_.size() : 0;
    }

    // Makes one draw: a winner's while !finished(), then a backup's, only
    // while backupsLeft() > 0. True when it accepted a name, whose line ("k
    // name") is then in `line`; false for a rejected draw.
    bool drawOnce(std::string& line)
    {
        const std::string_view name = players_[random_.drawIndex(players_.size())];
        if (keepsDrawn() && !drawn_.insert(name).second && (!allowDuplicates_ || finished()))
            return false;
        formatWinnerLine(line, ++count_, name);
        return true;
    }

    // Draws the next backup, its rejected draws included, into `line`.
    // False, with nothing drawn, when backupsLeft() is 0.
    bool drawBackup(std::string& line)
    {
        if (backupsLeft() == 0)
            return false;
        while (!drawOnce(line)) { }
        return true;
    }

private:
    bool keepsDrawn() const noexcept { return backups_ || !allowDuplicates_; }

    const List& players_;
    TRandomSource& random_;
    bool allowDuplicates_;
    bool backups_;
    std::size_t wanted_ = 0;
    std::size_t count_ = 0;
    std::unordered_set<std::string_view> drawn_;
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
