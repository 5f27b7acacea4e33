#pragma once

#include "competitors/players.h"
#include "extraction/drawing.h"
#include "extraction/randomsource.h"
#include "record/seed.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

class QWidget;

namespace tombolix {

class Platform;
class TLinesView;
class UiServices;

// One extraction as the window shows it, a step at a time from the event
// loop: the flash (four colours, 50 ms apart), the heading and the seed,
// then a pause of 20 ms before every draw, each winner's line appended as
// it is drawn, and the reveal pause, if any, between one winner's line and
// the next draw. The pauses come from the services, so the event loop runs
// in them and is never run from here; none takes a random number, so the
// same seed draws the same winners whatever the pauses.
class DrawRun : public QObject {
    Q_OBJECT

public:
    struct Setup {
        const TPlayers* players = nullptr; // left unchanged until finished()
        long long size = 0;
        bool allowDuplicates = false;
        bool flash = false;
        TLinesView* memo = nullptr;
        QWidget* window = nullptr; // repainted at each colour of the flash
        // An extra pause after each winner's line but the last (0: none).
        unsigned revealPauseMs = 0;
        std::string timeSeparator;
        // None: the tick count when the heading is shown.
        std::optional<DrawSeed> seed;
    };

    DrawRun(Platform& platform, UiServices& services, Setup setup, QObject* parent = nullptr);

    // Runs until the first pause, or to the end when the pauses end at once.
    void start();
    // Skips the pauses left: the rest of the extraction is made at once,
    // with the winners it would have drawn.
    void finishNow();
    bool isFinished() const noexcept { return step_ == Step::Finished; }
    // Once finished, the draw can go on with backups, as long as it is kept
    // and the register stays unchanged: the next names of the same random
    // sequence not yet drawn, one at a time, each with the flash and the
    // pauses of a draw; finished() comes again after each.
    std::size_t backupsLeft() const noexcept { return draw_ && isFinished() ? draw_->backupsLeft() : 0; }
    // Only when backupsLeft() > 0.
    void startBackup();
    // The seed the draw took, once the heading is shown.
    const DrawSeed& seed() const noexcept { return seed_; }
    // What stopped the extraction, if anything did.
    std::exception_ptr failure() const { return failure_; }

signals:
    // At the end of the extraction, and of each backup.
    void finished();
    // At each colour of the flash, before the window is repainted: red, or
    // the list's standard colour.
    void flashed(bool red);

private:
    enum class Step { Flash, Heading, Draw, Reveal, Backup, Finished };

    void run();
    // Makes the next step; returns the pause that comes before the one
    // after it (0 for none).
    unsigned makeStep();
    void resume(std::uint64_t ticket);

    Platform& platform_;
    UiServices& services_;
    Setup setup_;
    Step step_ = Step::Heading;
    int colour_ = 0;
    TRandomSource random_{0};
    DrawSeed seed_;
    std::optional<WinnerDraw<TPlayers>> draw_;
    std::string line_;
    std::uint64_t ticket_ = 0; // the pause whose end is awaited
    bool running_ = false;
    bool resumedAtOnce_ = false;
    bool skipping_ = false;
    bool backup_ = false; // the steps draw a backup
    bool backupPaused_ = false; // the pause before its first pick is made
    std::exception_ptr failure_;
};

} // namespace tombolix
