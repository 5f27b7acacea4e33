// Settings of the main window: the settings file, its location and profiles.
#include "app/unitmain.h"

#include "app/busyperiod.h"
#include "app/memolines.h"
#include "settings/settingsfile.h"
#include "settings/settingspath.h"
#include "ui/qtbytes.h"
#include "ui_unitmain.h"

namespace tombolix {

std::string TFormMain::ResolveSettingsPath(const std::string& fileName)
{
    return resolveSettingsPath(platform_, fileName);
}

void TFormMain::SaveSettings(const std::string& fileName)
{
    Settings settings;
    settings.parseFrom = bytesFromQString(ui->EditParseFrom->text());
    settings.parseTo = bytesFromQString(ui->EditParseTo->text());
    settings.howManyWinners = ui->SpinEditHowManyWinners->value();
    settings.allowDuplicateWinners = ui->CheckBoxAllowDuplicateWinners->isChecked();
    settings.enableVisualEffect = ui->CheckBoxEnableVisualEffect->isChecked();
    const BusyPeriod busy(platform_, BusyPeriod::Start::AfterDelay);
    saveSettingsFile(
        ResolveSettingsPath(fileName), settings, memoLines(*ui->MemoExcludedCompetitors), &BusyPeriod::keepAlive);
}

void TFormMain::LoadSettings(const std::string& fileName)
{
    // A bad value stops the load, and the controls before it still take
    // what was read.
    LoadedSettings loaded;
    const auto show = [this, &loaded] {
        if (loaded.parseFrom)
            ui->EditParseFrom->setText(qStringFromBytes(*loaded.parseFrom));
        if (loaded.parseTo)
            ui->EditParseTo->setText(qStringFromBytes(*loaded.parseTo));
        if (loaded.howManyWinners)
            ui->SpinEditHowManyWinners->setValue(*loaded.howManyWinners);
        if (loaded.allowDuplicateWinners)
            ui->CheckBoxAllowDuplicateWinners->setChecked(*loaded.allowDuplicateWinners);
        if (loaded.enableVisualEffect)
            ui->CheckBoxEnableVisualEffect->setChecked(*loaded.enableVisualEffect);
        if (loaded.excludedCompetitors)
            setMemoLines(*ui->MemoExcludedCompetitors, std::move(*loaded.excludedCompetitors));
    };
    try {
        const BusyPeriod busy(platform_, BusyPeriod::Start::AfterDelay);
        loadSettingsFile(ResolveSettingsPath(fileName), loaded, &BusyPeriod::keepAlive);
    } catch (...) {
        show();
        throw;
    }
    show();
}

} // namespace tombolix
