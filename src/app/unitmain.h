#pragma once

#include "competitors/loadreport.h"
#include "competitors/players.h"
#include "competitors/shownlist.h"
#include "settings/settingsfile.h"

#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QFileDialog;
class QThread;

namespace Ui {
class TFormMain;
}

namespace tombolix {

class Announcer;
class BusyWindow;
struct CheckableDraws;
class DrawRun;
class TFormCompetitorsReport;
class TFormDrawHistory;
struct DrawRecord;
class TFormPresentation;
struct DrawSeed;
class Platform;
class UiServices;

// The main window: every control, the twelve handlers and the private
// routines of the competitor register, the drawing and the settings.
class TFormMain : public QWidget {
    Q_OBJECT

public:
    // Creates the window and runs FormCreate, as the program's start does.
    explicit TFormMain(Platform& platform, UiServices& ui, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Adds competitor files exactly as "Add competitors" adds the files
    // picked in its dialog: one exclusion snapshot, then each file in the
    // order given, read on a worker thread and shown after each; a failure
    // shows the error box and ends the load there. The command line and
    // files dropped on the window come here too. Nothing happens for an
    // empty list, nor while the window is busy.
    void AddPlayersFiles(const std::vector<std::string>& fileNames);

    // True while a draw, a load or a save runs: the window then drops the
    // user's input.
    bool isBusy() const;

    // The window that BitBtnInfoClick shows modally.
    void setAboutWindow(QWidget* about) { aboutWindow_ = about; }
    // Or how to make it, the first time it is shown; this window then owns it.
    void setAboutWindowMaker(std::function<QWidget*(TFormMain* owner)> make) { makeAboutWindow_ = std::move(make); }
    // The About window, made now if it has not been yet (null when there is
    // none to make).
    QWidget* AboutWindow();

    // The competitor register and the exclusion snapshot.
    const TPlayers& players() const { return Players; }
    const TPlayers& excludedPlayers() const { return *ExcludedPlayers; }
    const LoadReport& playersReport() const { return PlayersReport; }

    // The five file dialogs. Each is made and configured when first asked
    // for: a file dialog takes longer to build than the rest of the window.
    QFileDialog* OpenDialogAddPlayers() { return fileDialog(AddPlayersDialog); }
    QFileDialog* SaveDialogPlayers() { return fileDialog(SavePlayersDialog); }
    QFileDialog* SaveDialogWinners() { return fileDialog(SaveWinnersDialog); }
    QFileDialog* OpenDialogProfileLoad() { return fileDialog(ProfileLoadDialog); }
    QFileDialog* SaveDialogProfileSave() { return fileDialog(ProfileSaveDialog); }

public slots:
    // Checkable draws: a commitment, a draw from a seed, its record, a check.
    void SaveCommitmentClick();
    void DrawWithSeedClick();
    void SaveDrawRecordClick();
    void VerifyRecordClick();
    void CompetitorsReportClick();
    void DrawHistoryClick();
    void DrawBackupClick();
    void ExcludeWinnersClick();
    // The draw full screen, on a second screen when there is one.
    void PresentClick();

    void FormCreate();
    void FormClose();
    void BitBtnCloseClick();
    void BitBtnInfoClick();
    void ButtonAddPlayersClick();
    void BitBtnSaveCompetitorsClick();
    void ButtonRemoveAllPlayersClick();
    void ButtonMakeExtractionsClick();
    void BitBtnSaveWinnersClick();
    void ButtonClearAllExtractionsClick();
    void BitBtnProfileLoadClick();
    void BitBtnProfileSaveClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler's body; a failure goes to the error box and never
    // leaves the handler. Returns false when the body failed.
    bool guarded(const std::function<void()>& body);
    // Shows a failure of work that ran apart in the error box.
    void report(std::exception_ptr failure);
    // Runs `work` on a worker thread while the window is busy, then `done`
    // back here with what `work` threw (null when it ended well).
    void inBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done);
    // Long work that shows its failure and nothing else when it ends.
    void inBackground(std::function<void()> work);

    enum DialogKind { AddPlayersDialog, SavePlayersDialog, SaveWinnersDialog, ProfileLoadDialog, ProfileSaveDialog };
    QFileDialog* fileDialog(DialogKind kind);
    // The road of the four buttons that pick a file and act on it: runs the
    // dialog, and hands the file chosen to `act` unless the user cancelled.
    void pickFileThen(DialogKind kind, const std::function<void(const std::string&)>& act);
    void setUpControls();
    void setUpDrops();

    // Competitor register. A load reads its files in turns on a worker
    // thread, as many in a turn as it reads in a moment; after each turn
    // its names go into the register and the list shows them. The i-th
    // path of `count` is asked for just before its file is read.
    void loadFilesInTurn(std::size_t count, std::function<std::string(std::size_t)> pathOf);
    void loadPlayersFrom(std::size_t next, std::size_t count, std::function<std::string(std::size_t)> pathOf);
    void ReadExcludedPlayers();
    // Reads one file on the worker into `turn`, on top of the register.
    struct LoadTurn;
    void LoadPlayersFile(const std::string& fileName, LoadTurn& turn) const;
    void ShowPlayers();
    void RemoveAllPlayers();
    // The report window, made anew when open after the register changes.
    void showCompetitorsReport();
    void SavePlayersFile(const std::string& fileName);

    // Winner drawing, from the tick count or from `seed`: a draw runs from
    // the event loop (DrawRun).
    void MakeExtractions(const DrawSeed* seed = nullptr);
    void drawEnded();
    // A backup of the last draw, which is kept for them until the register
    // or the winners list changes (dropLastDraw).
    void backupEnded();
    void dropLastDraw();
    void keepBackup();
    // The actions of checkable draws, and the record of each draw made.
    void setUpCheckableDraws();
    // The presentation window's part in a draw: its reveal pause (none when
    // it is closed), and the flash it mirrors.
    unsigned revealPauseMs() const;
    void presentDraw(DrawRun& draw);
    void keepDraw(const DrawSeed& seed);
    // Saves a draw's record where the user picks, its competitors list
    // (`keptList`, the history's copy, when there is one) beside it.
    void saveDrawRecord(const DrawRecord& record, const std::string& keptList);
    // A kept draw's winners put back in the winners list, as the last
    // extractions.
    void putWinnersBack(const DrawRecord& record);
    void ClearExtractions();
    void SaveWinnersFile(const std::string& fileName);

    // What a screen reader hears after a load, a clear or a draw.
    void setUpAccessibility();
    // After a load: the register's size and what the load's files, from
    // `firstFile` of the report on, gave.
    void announceCompetitors(std::size_t firstFile);
    void announceDraw();
    void announceCleared(const char* what);

    // Settings. A profile load and every save run on a worker thread; the
    // load at start runs at once, before the window is shown. `then` runs
    // after a save that went well.
    void SaveSettings(const std::string& fileName, std::function<void()> then = {});
    void LoadSettings(const std::string& fileName);
    void loadSettingsAtStart(const std::string& fileName);
    struct SettingsRead;
    void showSettings(SettingsRead& read);

    const std::unique_ptr<Ui::TFormMain> ui;
    Platform& platform_;
    UiServices& services_;
    QWidget* aboutWindow_ = nullptr;
    std::function<QWidget*(TFormMain* owner)> makeAboutWindow_;
    QFileDialog* dialogs_[5] = {};
    std::string timeSeparator_;
    Announcer* announcer_ = nullptr;
    BusyWindow* busy_ = nullptr;
    DrawRun* draw_ = nullptr; // the draw under way
    DrawRun* lastDraw_ = nullptr; // the last draw, finished, for its backups
    QThread* worker_ = nullptr; // the load or save under way
    // While the worker keeps a draw's record; a close let through meanwhile
    // waits for it.
    bool keepingDraw_ = false;
    bool closeWhenIdle_ = false;
    bool settingsSavedForClose_ = false;
    std::unique_ptr<CheckableDraws> checkable_;
    TFormCompetitorsReport* reportWindow_ = nullptr;
    TFormDrawHistory* historyWindow_ = nullptr;
    TFormPresentation* presentation_ = nullptr;

    TPlayers Players;
    // A new list at each load: the report's finder keeps the one each file
    // was loaded with (`fileExclusions_`, one per file of the report).
    std::shared_ptr<const TPlayers> ExcludedPlayers = std::make_shared<TPlayers>();
    std::vector<std::shared_ptr<const TPlayers>> fileExclusions_;
    // What the loads of the register learned, line by line, and where the
    // load under way began in it.
    LoadReport PlayersReport;
    std::size_t loadFirstFile_ = 0;
    // What the competitor list shows: the register as far as the last
    // ShowPlayers.
    NumberedPlayers PlayersShown{Players};
};

} // namespace tombolix
