// "Competitors report...": who is in and why, and what became of a name.
#include "app/unitmain.h"

#include "app/competitorswindow.h"
#include "competitors/competitorsreport.h"
#include "runtime/showntext.h"

#include <memory>

namespace tombolix {

void TFormMain::CompetitorsReportClick()
{
    if (isBusy())
        return;
    if (reportWindow_ == nullptr)
        reportWindow_ = new TFormCompetitorsReport(this);
    reportWindow_->show();
    reportWindow_->raise();
    reportWindow_->activateWindow();
    showCompetitorsReport();
}

void TFormMain::showCompetitorsReport()
{
    if (reportWindow_ == nullptr || !reportWindow_->isVisible() || isBusy())
        return;
    // The report and the index of look-alike names read the register: on
    // the worker, while the window is busy, as a load.
    auto report = std::make_shared<std::vector<std::string>>();
    auto index = std::make_shared<LookAlikeIndex>();
    inBackground(
        [this, report, index] {
            *report = competitorsReport(PlayersReport, Players);
            *index = LookAlikeIndex(Players);
        },
        [this, report, index](std::exception_ptr failure) {
            if (failure)
                return this->report(std::move(failure));
            // A name's answer reads the files again on a worker of the
            // report window's, while this window may load more: it takes
            // the files and their exclusions as they are now.
            auto files = std::make_shared<const std::vector<LoadedFile>>(PlayersReport.files());
            auto exclusions = std::make_shared<const std::vector<std::shared_ptr<const TPlayers>>>(fileExclusions_);
            reportWindow_->showReport(*report, [this, index, files, exclusions](const std::string& name) {
                TFormCompetitorsReport::Answer answer;
                const std::size_t competitor = Players.indexOf(name);
                answer.now = {"Reading the files again for \"" + escapedText(name) + "\"..."};
                answer.fromFiles = [name, competitor, files, exclusions] {
                    return findInFiles(name, competitor, *files, [&](std::size_t file, std::string_view excluded) {
                        return (*exclusions)[file]->contains(excluded);
                    });
                };
                answer.after = lookAlikeLines(name, index->alikeOf(name, Players), Players);
                return answer;
            });
        });
}

} // namespace tombolix
