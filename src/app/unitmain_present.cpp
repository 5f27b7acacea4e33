// "Present the draw": the winners list full screen for a stream or a
// projector, which takes the draw's keys while it covers this window.
#include "app/unitmain.h"

#include "app/drawrun.h"
#include "app/presentation.h"
#include "ui_unitmain.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

namespace tombolix {

namespace {

// A screen other than the one `window` stands on, when there is one; else
// that one.
QScreen* presentationScreen(const QWidget& window)
{
    QScreen* own = window.screen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != own)
            return screen;
    }
    return own;
}

} // namespace

void TFormMain::PresentClick()
{
    if (presentation_ == nullptr) {
        // The presentation window is not this window: the busy filter lets
        // its keys through, and they come here. While this window is busy
        // (a draw, a load, a save) Escape alone does anything: during a
        // draw it skips the pauses, as it does here, else it closes the
        // presentation. The other keys are then dropped, as this window
        // drops its own input.
        TFormPresentation::Keys keys;
        keys.extract = [this] {
            // The button's click, so that its every rule applies.
            if (!isBusy())
                ui->BitBtnMakeExtractions->click();
        };
        keys.backup = [this] {
            // Looked for at each key: an action of this window's, if there is one.
            auto* action = findChild<QAction*>(QStringLiteral("ActionDrawBackup"), Qt::FindDirectChildrenOnly);
            if (action != nullptr && !isBusy())
                action->trigger();
        };
        keys.skipPauses = [this] {
            if (draw_ == nullptr)
                return false;
            draw_->finishNow();
            return true;
        };
        presentation_ = new TFormPresentation(*ui->MemoWinners, std::move(keys), this);
    }
    presentation_->present(presentationScreen(*this));
}

unsigned TFormMain::revealPauseMs() const
{
    return presentation_ != nullptr && presentation_->isVisible() ? presentation_->revealPauseMs() : 0;
}

void TFormMain::presentDraw(DrawRun& draw)
{
    if (presentation_ != nullptr)
        connect(&draw, &DrawRun::flashed, presentation_, &TFormPresentation::showFlash);
}

} // namespace tombolix
