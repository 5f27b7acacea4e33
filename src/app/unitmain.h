#pragma once

#include "competitors/players.h"
#include "competitors/shownlist.h"
#include "settings/settingsfile.h"

#include <QWidget>

#include <cstdint>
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

namespace Ui {
class TFormMain;
}

namespace tombolix {

class Announcer;
struct CheckableDraws;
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
    // order given, shown after each; a failure shows the error box and ends
    // the load there. The command line and files dropped on the window come
    // here too. Nothing happens for an empty list.
    void AddPlayersFiles(const std::vector<std::string>& fileNames);

    // The window that BitBtnInfoClick shows modally.
    void setAboutWindow(QWidget* about) { aboutWindow_ = about; }
    // Or how to make it, the first time it is shown; this window then owns it.
    void setAboutWindowMaker(std::function<QWidget*(TFormMain* owner)> make) { makeAboutWindow_ = std::move(make); }
    // The About window, made now if it has not been yet (null when there is
    // none to make).
    QWidget* AboutWindow();

    // The competitor register and the exclusion snapshot.
    const TPlayers& players() const { return Players; }
    const TPlayers& excludedPlayers() const { return ExcludedPlayers; }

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
    template <typename Body>
    bool guarded(Body&& body);
    bool runDialog(QFileDialog* dialog, QStringList& chosen);
    enum DialogKind { AddPlayersDialog, SavePlayersDialog, SaveWinnersDialog, ProfileLoadDialog, ProfileSaveDialog };
    QFileDialog* fileDialog(DialogKind kind);
    void setUpControls();

    // Competitor register.
    void AddPlayer(std::string_view name);
    // The one road of "Add competitors": the i-th path of `count`, each
    // asked for just before its file is read.
    void addPlayersFiles(std::size_t count, const std::function<std::string(std::size_t)>& pathOf);
    void ReadExcludedPlayers();
    void LoadPlayersFile(const std::string& fileName);
    void ShowPlayers();
    void RemoveAllPlayers();
    void SavePlayersFile(const std::string& fileName);

    // Winner drawing, from the tick count or from `seed`.
    void MakeExtractions(const DrawSeed* seed = nullptr);
    // The actions of checkable draws, and the record of each draw made.
    void setUpCheckableDraws();
    void keepDraw(const DrawSeed& seed);
    void ClearExtractions();
    void FlashWinners();
    void SaveWinnersFile(const std::string& fileName);

    // What a screen reader hears after a load, a clear or a draw.
    void setUpAccessibility();
    void announceCompetitors();
    void announceDraw();
    void announceCleared(const char* what);

    // Settings.
    std::string ResolveSettingsPath(const std::string& fileName);
    void SaveSettings(const std::string& fileName);
    void LoadSettings(const std::string& fileName);

    const std::unique_ptr<Ui::TFormMain> ui;
    Platform& platform_;
    UiServices& services_;
    QWidget* aboutWindow_ = nullptr;
    std::function<QWidget*(TFormMain* owner)> makeAboutWindow_;
    QFileDialog* dialogs_[5] = {};
    std::string timeSeparator_;
    Announcer* announcer_ = nullptr;
    std::unique_ptr<CheckableDraws> checkable_;

    TPlayers Players;
    TPlayers ExcludedPlayers;
    // What the competitor list shows: the register as far as the last
    // ShowPlayers.
    NumberedPlayers PlayersShown{Players};
};

} // namespace tombolix
