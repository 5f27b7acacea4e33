// The main window as a screen reader meets it: a window (not a bare pane),
// and a few words after each load, clear and draw.
#include "app/unitmain.h"

#include "extraction/drawing.h"
#include "ui/accessibility.h"
#include "ui_unitmain.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tombolix {

namespace {

// A window, where Qt would see a bare pane: a top-level QWidget is no frame
// to it.
class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(TFormMain* window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }
};

// "1 competitor", "120 competitors".
QString counted(std::size_t count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

} // namespace

void TFormMain::setUpAccessibility()
{
    static const bool window = (QAccessible::installFactory(accessibleOf<TFormMain, MainWindowAccessible>), true);
    Q_UNUSED(window);
    announcer_ = new Announcer(this);
}

void TFormMain::announceCompetitors(std::size_t firstFile)
{
    // The register, then what the files of this load gave.
    LineCounts load;
    for (std::size_t i = firstFile; i < PlayersReport.files().size(); ++i)
        load += PlayersReport.files()[i].counts;
    announcer_->announce(counted(Players.size(), "competitor", "competitors") + QStringLiteral("; ")
        + counted(load.lines, "line read", "lines read") + QStringLiteral(": ")
        + counted(load.competitors, "new competitor", "new competitors") + QStringLiteral(", ")
        + counted(load.repeats, "repeat", "repeats") + QStringLiteral(", ") + QString::number(load.excluded)
        + QStringLiteral(" excluded, ") + QString::number(load.noName) + QStringLiteral(" with no name"));
}

void TFormMain::announceDraw()
{
    // A draw the counts refused has said why in its message box.
    const long long size = ui->SpinEditHowManyWinners->value();
    if (extractionCountProblem(Players.size(), size, ui->CheckBoxAllowDuplicateWinners->isChecked()).empty())
        announcer_->announce(counted(static_cast<std::size_t>(size), "winner drawn", "winners drawn"));
}

void TFormMain::announceCleared(const char* what)
{
    announcer_->announce(QString::fromLatin1(what) + QStringLiteral(" cleared"));
}

} // namespace tombolix
