/*
 * Runs a draw as a chain of steps on the event loop. makeStep() does one step and returns the
 * pause due before the next; run() loops over the steps, asks the services for each pause and
 * returns to the event loop until resume() comes back with the same ticket. A backup goes through
 * the same loop and carries on with the draw_ and random_ left by the draw.
 */
#include "app/drawrun.h"

#include "app/linesview.h"
#include "runtime/platform.h"
#include "ui/services.h"

#include <QApplication>
#include <QPalette>

namespace tombolix {

namespace {

constexpr unsigned kFlashPauseMs = 50;
constexpr unsigned kDrawPauseMs = 20;
// Even, so the last colour is the standard one and the list is not left red.
constexpr int kFlashColours = 4;

void setBackground(QWidget* memo, const QPalette& from)
{
    QPalette palette = memo->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, from.color(group, QPalette::Base));
    memo->setPalette(palette);
}

} // namespace

// step_ reads setup_, not the parameter, which has been moved from by then; this needs setup_
// declared before step_.
DrawRun::DrawRun(Platform& platform, UiServices& services, Setup setup, QObject* parent)
    : QObject(parent)
    , platform_(platform)
    , services_(services)
    , setup_(std::move(setup))
    , step_(setup_.flash ? Step::Flash : Step::Heading)
{
}

void DrawRun::start()
{
    run();
}

void DrawRun::startBackup()
{
    // Also 0 while the extraction is still running, so a backup cannot start in the middle of it.
    if (backupsLeft() == 0)
        return;
    backup_ = true;
    backupPaused_ = false;
    // A draw ended by finishNow() leaves this set, and the backup would lose its pauses.
    skipping_ = false;
    colour_ = 0;
    step_ = setup_.flash ? Step::Flash : Step::Backup;
    run();
}

void DrawRun::finishNow()
{
    if (step_ == Step::Finished)
        return;
    skipping_ = true;
    ++ticket_; // the pause under way is not waited for
    // When called from within run(), for instance by a slot of flashed(), the loop already under
    // way sees skipping_ and carries on by itself.
    if (!running_)
        run();
}

void DrawRun::resume(std::uint64_t ticket)
{
    // If pause 5 is under way and finishNow() raises ticket_ to 6, the late call with 5 is ignored
    // and the steps are not run twice.
    if (ticket != ticket_ || step_ == Step::Finished)
        return;
    if (running_) {
        // The pause ended before the services returned from it.
        resumedAtOnce_ = true;
        return;
    }
    run();
}

void DrawRun::run()
{
    running_ = true;
    try {
        while (step_ != Step::Finished) {
            const unsigned pauseMs = makeStep();
            if (pauseMs == 0 || skipping_)
                continue;
            const std::uint64_t ticket = ++ticket_;
            resumedAtOnce_ = false;
            services_.pause(pauseMs, this, [this, ticket] { resume(ticket); });
            if (!resumedAtOnce_ && !skipping_) {
                running_ = false;
                return; // the event loop brings the next step
            }
        }
    } catch (...) {
        // A line that cannot be added (memory) ends the extraction there.
        failure_ = std::current_exception();
        // finished() is emitted after a failure too, so its receiver has to look at failure() to
        // tell the two ends apart.
        step_ = Step::Finished;
    }
    running_ = false;
    emit finished();
}

unsigned DrawRun::makeStep()
{
    switch (step_) {
    case Step::Flash: {
        // Red, the memo's standard colour, red, standard; each shown at once.
        QPalette red;
        red.setColor(QPalette::Base, Qt::red);
        const bool isRed = colour_ % 2 == 0;
        setBackground(setup_.memo, isRed ? red : QApplication::palette(setup_.memo));
        emit flashed(isRed);
        setup_.window->repaint();
        // colour_ reaches 1, 2 and 3 with a pause after each, 150 ms in all; at 4 the next step
        // follows without one.
        if (++colour_ < kFlashColours)
            return kFlashPauseMs;
        step_ = backup_ ? Step::Backup : Step::Heading;
        return 0;
    }
    case Step::Heading:
        setup_.memo->appendLine(extractionHeading(platform_.now(), setup_.timeSeparator));
        seed_ = setup_.seed ? *setup_.seed : tickCountSeed(platform_.tickCount());
        random_ = randomSourceFor(seed_);
        draw_.emplace(*setup_.players, setup_.size, setup_.allowDuplicates, random_, Backups::Allowed);
        // A draw with nothing to pick is finished already, and the extraction ends with just its
        // heading.
        step_ = draw_->finished() ? Step::Finished : Step::Draw;
        return step_ == Step::Draw ? kDrawPauseMs : 0;
    case Step::Draw: {
        const bool accepted = draw_->drawOnce(line_);
        if (accepted)
            setup_.memo->appendLine(line_);
        // Tested before the reveal pause, so the last winner's line ends the extraction at once.
        if (draw_->finished()) {
            step_ = Step::Finished;
            return 0;
        }
        // With a reveal pause of 1000 ms the next pick comes after 1000 + 20 ms. A pick that was
        // not accepted adds no line and waits only the 20 ms.
        if (accepted && setup_.revealPauseMs > 0) {
            step_ = Step::Reveal;
            return setup_.revealPauseMs;
        }
        return kDrawPauseMs;
    }
    case Step::Reveal:
        // Only a pause: the next draw comes after its own.
        step_ = Step::Draw;
        return kDrawPauseMs;
    case Step::Backup:
        // A pause before every pick, as in the draw.
        if (!std::exchange(backupPaused_, true))
            return kDrawPauseMs;
        // A refused pick stays in this step and tries again after another pause; the first
        // accepted one ends the backup.
        if (draw_->drawOnce(line_)) {
            setup_.memo->appendLine(line_);
            step_ = Step::Finished;
            return 0;
        }
        return kDrawPauseMs;
    case Step::Finished: break;
    }
    return 0;
}

} // namespace tombolix
