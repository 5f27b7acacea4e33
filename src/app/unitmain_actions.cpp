// The main window's actions beyond its buttons (the checkable draws, the
// competitors report, the history and the rest): each with its key, in the
// window's context menu and under a small button of their own.
#include "app/checkabledraws.h"
#include "app/unitmain.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace tombolix {

void TFormMain::setUpCheckableDraws()
{
    checkable_ = std::make_unique<CheckableDraws>();
    struct Item {
        const char* name;
        const char* text;
        const char* keys;
        const char* help;
        void (TFormMain::*slot)();
    };
    const Item items[] = {
        {"ActionSaveCommitment", "Save commitment...", "Ctrl+Shift+C",
            "Saves the competitors and a commitment to draw from them with a seed known later",
            &TFormMain::SaveCommitmentClick},
        {"ActionDrawWithSeed", "Make extractions with a seed...", "Ctrl+Shift+E",
            "Makes extractions from a seed given, for a commitment or without one", &TFormMain::DrawWithSeedClick},
        {"ActionSaveDrawRecord", "Save draw record...", "Ctrl+Shift+R",
            "Saves the record of the last extractions, which anyone can check", &TFormMain::SaveDrawRecordClick},
        {"ActionVerifyRecord", "Check a draw record...", "Ctrl+Shift+V",
            "Draws again from a draw record and tells whether it checks out", &TFormMain::VerifyRecordClick},
        {"ActionCompetitorsReport", "Competitors report...", "Ctrl+Shift+F",
            "Tells who is in and why, and what became of a name", &TFormMain::CompetitorsReportClick},
        {"ActionDrawHistory", "Draw history...", "Ctrl+Shift+H",
            "Lists the draws kept, to see, save or put back their winners", &TFormMain::DrawHistoryClick},
        {"ActionExcludeWinners", "Exclude the winners of a draw record...", "Ctrl+Shift+X",
            "Adds the winners and backups of a draw record to the excluded competitors",
            &TFormMain::ExcludeWinnersClick},
        {"ActionDrawBackup", "Draw a backup winner", "Ctrl+Shift+B",
            "Draws the next winner of the same draw, not among those drawn, for a winner who does not answer",
            &TFormMain::DrawBackupClick},
        {"ActionPresent", "Present the draw", "Ctrl+Shift+P",
            "Shows the winners full screen, for a stream or a projector, and takes the draw's keys",
            &TFormMain::PresentClick},
    };
    for (const Item& item : items) {
        auto* action = new QAction(QString::fromLatin1(item.text), this);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(item.keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(QString::fromLatin1(item.help));
        action->setStatusTip(QString::fromLatin1(item.help));
        connect(action, &QAction::triggered, this, item.slot);
        addAction(action);
    }
    // The window's own context menu (a right click on its background)
    // lists them, and so does a small button where no control of the
    // window's stands, between Close and the profiles.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    QString keys;
    for (const Item& item : items)
        keys += (keys.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromLatin1(item.text)
            + QStringLiteral(" (") + QString::fromLatin1(item.keys) + u')';
    auto* more = new QToolButton(this);
    more->setObjectName(QStringLiteral("ToolButtonCheckable"));
    more->setText(QStringLiteral("\u2026"));
    more->setGeometry(124, 466, 37, 37);
    more->setAccessibleName(QStringLiteral("More actions"));
    more->setToolTip(QStringLiteral("Checkable draws, the competitors report and more"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("MenuCheckable"));
    // Every action of the window's, as the context menu lists them.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        menu->addActions(actions());
    });
    more->setMenu(menu);
    more->show();
    setAccessibleDescription(
        QStringLiteral("More actions, in the window's context menu and under its \u2026 button: ") + keys);
}

} // namespace tombolix
