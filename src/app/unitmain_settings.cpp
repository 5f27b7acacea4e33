// Settings of the main window: the settings file, its location and profiles.
#include "app/unitmain.h"

#include "app/memolines.h"
#include "settings/settingsfile.h"
#include "settings/settingspath.h"
#include "ui/qtbytes.h"
#include "ui_unitmain.h"

#include <memory>

namespace tombolix {

// What a load read, up to its failure if it failed.
struct TFormMain::SettingsRead {
    LoadedSettings loaded;
    std::exception_ptr failure;

    void read(Platform& platform, const std::string& fileName)
    {
        try {
            loadSettingsFile(resolveSettingsPath(platform, fileName), loaded);
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

void TFormMain::SaveSettings(const std::string& fileName, std::function<void()> then)
{
    Settings settings;
    settings.parseFrom = bytesFromQString(ui->EditParseFrom->text());
    settings.parseTo = bytesFromQString(ui->EditParseTo->text());
    settings.howManyWinners = ui->SpinEditHowManyWinners->value();
    settings.allowDuplicateWinners = ui->CheckBoxAllowDuplicateWinners->isChecked();
    settings.enableVisualEffect = ui->CheckBoxEnableVisualEffect->isChecked();
    // The worker writes a snapshot of the exclusion lines: the box may
    // change meanwhile, which gives it a new list and leaves this one be.
    inBackground(
        [this, fileName, settings = std::move(settings), lines = memoLines(*ui->MemoExcludedCompetitors)] {
            saveSettingsFile(resolveSettingsPath(platform_, fileName), settings, *lines);
        },
        [this, then = std::move(then)](std::exception_ptr failure) {
            if (failure)
                report(failure);
            else if (then)
                then();
        });
}

void TFormMain::LoadSettings(const std::string& fileName)
{
    auto read = std::make_shared<SettingsRead>();
    inBackground([this, fileName, read] { read->read(platform_, fileName); },
        [this, read](std::exception_ptr) { guarded([this, read] { showSettings(*read); }); });
}

void TFormMain::loadSettingsAtStart(const std::string& fileName)
{
    // Before the window is shown there is nothing to keep answering.
    SettingsRead read;
    read.read(platform_, fileName);
    showSettings(read);
}

void TFormMain::showSettings(SettingsRead& read)
{
    // A bad value stops the load, and the controls before it still take
    // what was read.
    LoadedSettings& loaded = read.loaded;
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
    if (read.failure)
        std::rethrow_exception(read.failure);
}

} // namespace tombolix
