#include "app/unitmain.h"

#include "app/busywindow.h"
#include "app/checkabledraws.h"
#include "app/drawrun.h"
#include "app/markeredit.h"
#include "app/memolines.h"
#include "app/stylefit.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"
#include "ui/colours.h"
#include "ui/qtbytes.h"
#include "ui/resources.h"
#include "ui/services.h"
#include "ui/windowsetup.h"
#include "ui_unitmain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QPalette>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>
#include <sys/stat.h>

namespace tombolix {

namespace {

// The buttons' and labels' pictures: 22 pixels square, at 1x and 2x.
QIcon picture(const char* name)
{
    return drawnIcon(QString::fromLatin1(name), {22, 44});
}

// The bytes of a path that a file dialog returned. The dialog shows a name
// that is not UTF-8 with U+FFFD in place of its odd bytes, so that name no
// longer leads to the file: opening it would fail for the wrong reason, and
// saving would make a file of another name. Such a path is refused, unless a
// file of exactly that name is there.
std::string pathFromDialog(const QString& chosen)
{
    std::string path = bytesFromQString(chosen);
    struct stat info { };
    if (chosen.contains(QChar::ReplacementCharacter) && ::lstat(path.c_str(), &info) != 0)
        throw Failure("The name \"" + path
            + "\" holds bytes that are not UTF-8, which the file dialog cannot "
              "pass on: rename the file or its folder");
    return path;
}

} // namespace

TFormMain::TFormMain(Platform& platform, UiServices& services, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::TFormMain)
    , platform_(platform)
    , services_(services)
{
    setUpWindow(
        this, QStringLiteral("FormMain"), [this] { ui->setupUi(this); }, [this] { setUpControls(); });
    setUpAccessibility();
    setUpCheckableDraws();
    makeLineBreaksPlain(*ui->MemoExcludedCompetitors);
    timeSeparator_ = platform_.timeSeparator();

    // While a draw, a load or a save runs, the window drops the user's
    // input, and no click reaches a handler. Escape and a close request end
    // a draw's pauses; the close then goes on as usual.
    busy_ = new BusyWindow(this);
    busy_->onEscape = [this] {
        if (draw_ != nullptr)
            draw_->finishNow();
    };
    busy_->onCloseRequest = [this] {
        // A draw's record being kept lets the close through, to close once
        // it is kept; a load or a save does not.
        if (draw_ == nullptr)
            return keepingDraw_;
        draw_->finishNow();
        return true;
    };
    const std::pair<QPushButton*, void (TFormMain::*)()> handlers[] = {
        {ui->BitBtnClose, &TFormMain::BitBtnCloseClick},
        {ui->BitBtnInfo, &TFormMain::BitBtnInfoClick},
        {ui->BitBtnAddCompetitors, &TFormMain::ButtonAddPlayersClick},
        {ui->BitBtnSaveCompetitors, &TFormMain::BitBtnSaveCompetitorsClick},
        {ui->BitBtnClearAllCompetitors, &TFormMain::ButtonRemoveAllPlayersClick},
        {ui->BitBtnMakeExtractions, &TFormMain::ButtonMakeExtractionsClick},
        {ui->BitBtnSaveWinners, &TFormMain::BitBtnSaveWinnersClick},
        {ui->BitBtnClearAllWinners, &TFormMain::ButtonClearAllExtractionsClick},
        {ui->BitBtnProfileLoad, &TFormMain::BitBtnProfileLoadClick},
        {ui->BitBtnProfileSave, &TFormMain::BitBtnProfileSaveClick},
    };
    for (const auto& [button, handler] : handlers)
        busy_->route(button, [this, handler = handler] { (this->*handler)(); });
    busy_->keep(ui->CheckBoxAllowDuplicateWinners);
    busy_->keep(ui->CheckBoxEnableVisualEffect);

    setUpDrops();

    // The creation event: a failure is shown and start-up goes on.
    guarded([this] { FormCreate(); });
}

TFormMain::~TFormMain()
{
    // A draw or a load reads the register, and a load or a save reads and
    // writes this window's lists, until it ends. The window is no longer
    // busy when its base class closes it.
    delete draw_;
    if (worker_ != nullptr)
        worker_->wait();
    delete busy_;
}

bool TFormMain::isBusy() const
{
    return busy_->busy();
}

void TFormMain::setUpControls()
{
    // The desktop takes larger ones from the desktop entry's scalable icon.
    setWindowIcon(drawnIcon(QStringLiteral("tombolix"), {16, 24, 32, 48, 64}));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    setPixelFont(ui->GroupBoxPlayers, 13, true);
    setTextColour(ui->GroupBoxPlayers, Qt::black);
    setPixelFont(ui->GroupBoxWinners, 13, true);
    setPixelFont(ui->GroupBoxSettings, 13, false);
    setPixelFont(ui->LabelHowManyWinners, 13, true);
    setPixelFont(ui->LabelExcludedCompetitors, 13, true);
    setPixelFont(ui->MemoExcludedCompetitors, 13, true);
    setTextColour(ui->MemoExcludedCompetitors, Qt::red);
    setPixelFont(ui->MemoWinners, 13, true);
    setForcedBackground(ui->MemoWinners, Qt::white, {QPalette::Base});
    setTextColour(ui->MemoWinners, Qt::blue);
    setPixelFont(ui->BitBtnClose, 13, false);
    setPixelFont(ui->BitBtnInfo, 13, false);
    setPixelFont(ui->GroupBoxProfiles, 13, false);

    const QIcon save = picture("save");
    const QIcon clear = picture("clear");
    ui->BitBtnAddCompetitors->setIcon(picture("add"));
    ui->BitBtnSaveCompetitors->setIcon(save);
    ui->BitBtnClearAllCompetitors->setIcon(clear);
    ui->BitBtnMakeExtractions->setIcon(picture("extract"));
    ui->BitBtnSaveWinners->setIcon(save);
    ui->BitBtnClearAllWinners->setIcon(clear);
    ui->BitBtnClose->setIcon(picture("close"));
    ui->BitBtnInfo->setIcon(picture("info"));
    ui->BitBtnProfileLoad->setIcon(picture("profileload"));
    ui->BitBtnProfileSave->setIcon(picture("profilesave"));
    // Labels size themselves to their text, and check boxes grow to show
    // theirs whole, whatever the desktop's font.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            label->adjustSize();
    }
    for (QCheckBox* check : findChildren<QCheckBox*>())
        check->resize(std::max(check->width(), check->sizeHint().width()), check->height());
    // The form file places the controls in the design's client areas; the
    // style decides where a group box's client area really is.
    setFixedSize(QSize(618, 521) + fitGroupBoxesToStyle(this, {ui->MemoPlayers, ui->MemoWinners}));

    // Screen readers name each control by the label beside it, and the
    // lists by their boxes' titles.
    makeMarkerEdit(*ui->EditParseFrom);
    makeMarkerEdit(*ui->EditParseTo);
    ui->LabelParseFrom->setBuddy(ui->EditParseFrom);
    ui->LabelParseTo->setBuddy(ui->EditParseTo);
    // A screen reader names a field by its label: "to" alone says nothing.
    ui->LabelParseTo->setAccessibleName(QStringLiteral("Parse to"));
    ui->LabelHowManyWinners->setBuddy(ui->SpinEditHowManyWinners);
    ui->LabelExcludedCompetitors->setBuddy(ui->MemoExcludedCompetitors);
    ui->EditParseFrom->setAccessibleName(QStringLiteral("Parse from"));
    ui->EditParseTo->setAccessibleName(QStringLiteral("Parse to"));
    ui->SpinEditHowManyWinners->setAccessibleName(QStringLiteral("How many winners"));
    ui->MemoExcludedCompetitors->setAccessibleName(QStringLiteral("Excluded competitors (one per line)"));
    ui->MemoPlayers->setAccessibleName(ui->GroupBoxPlayers->title());
    ui->MemoWinners->setAccessibleName(ui->GroupBoxWinners->title());

    ui->Image1->setPixmap(picture("competitors").pixmap(22, 22));
    ui->Image2->setPixmap(picture("winners").pixmap(22, 22));
}

QFileDialog* TFormMain::fileDialog(DialogKind kind)
{
    if (dialogs_[kind] != nullptr)
        return dialogs_[kind];
    struct Setup {
        const char* objectName;
        const char* title;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
        const char* filter;
        const char* suffix;
    };
    static const Setup setups[] = {
        {"OpenDialogAddPlayers", "Open competitors text file", QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, "",
            ""},
        {"SaveDialogPlayers", "Save competitors as", QFileDialog::AcceptSave, QFileDialog::AnyFile, "txt (*.txt)",
            "txt"},
        {"SaveDialogWinners", "Save winners as", QFileDialog::AcceptSave, QFileDialog::AnyFile, "txt (*.txt)", "txt"},
        {"OpenDialogProfileLoad", "Load new profile", QFileDialog::AcceptOpen, QFileDialog::AnyFile, "ini (*.ini)",
            "ini"},
        {"SaveDialogProfileSave", "Save profile as", QFileDialog::AcceptSave, QFileDialog::AnyFile, "ini (*.ini)",
            "ini"},
    };
    const Setup& setup = setups[kind];
    auto* dialog = new QFileDialog(this, QString::fromLatin1(setup.title));
    dialog->setObjectName(QString::fromLatin1(setup.objectName));
    dialog->setAcceptMode(setup.accept);
    dialog->setFileMode(setup.mode);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    if (setup.filter[0] != '\0')
        dialog->setNameFilter(QString::fromLatin1(setup.filter));
    dialog->setDefaultSuffix(QString::fromLatin1(setup.suffix));
    dialogs_[kind] = dialog;
    return dialog;
}

bool TFormMain::guarded(const std::function<void()>& body)
{
    return runGuarded(services_, this, body);
}

void TFormMain::report(std::exception_ptr failure)
{
    if (failure)
        guarded([&failure] { std::rethrow_exception(failure); });
}

void TFormMain::inBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    busy_->begin();
    worker_ = runOnWorker(this, std::move(work), [this, done = std::move(done)](std::exception_ptr failure) {
        worker_ = nullptr;
        busy_->end();
        done(std::move(failure));
        // A close that a draw let through while its record was being kept.
        if (std::exchange(closeWhenIdle_, false) && !isBusy())
            close();
    });
}

void TFormMain::inBackground(std::function<void()> work)
{
    inBackground(std::move(work), [this](std::exception_ptr failure) { report(std::move(failure)); });
}

void TFormMain::pickFileThen(DialogKind kind, const std::function<void(const std::string&)>& act)
{
    std::string path;
    const bool picked = guarded([&] {
        QStringList chosen;
        if (services_.runFileDialog(*fileDialog(kind), chosen) && !chosen.isEmpty())
            path = pathFromDialog(chosen.first());
    });
    if (picked && !path.empty())
        act(path);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The settings are saved first, on a worker thread; the window closes
    // once they are. A failing save keeps the window open; closing again
    // tries again.
    if (settingsSavedForClose_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!isBusy())
        FormClose();
    else if (keepingDraw_)
        closeWhenIdle_ = true;
}

void TFormMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        timeSeparator_ = platform_.timeSeparator();
    QWidget::changeEvent(event);
}

void TFormMain::BitBtnCloseClick()
{
    close();
}

QWidget* TFormMain::AboutWindow()
{
    if (aboutWindow_ == nullptr && makeAboutWindow_)
        aboutWindow_ = makeAboutWindow_(this);
    return aboutWindow_;
}

void TFormMain::BitBtnInfoClick()
{
    guarded([this] {
        if (auto* dialog = qobject_cast<QDialog*>(AboutWindow()))
            dialog->exec();
    });
}

void TFormMain::ButtonAddPlayersClick()
{
    QStringList chosen;
    const bool picked = guarded([&] {
        if (!services_.runFileDialog(*OpenDialogAddPlayers(), chosen))
            chosen.clear();
    });
    if (picked)
        loadFilesInTurn(static_cast<std::size_t>(chosen.size()),
            [chosen](std::size_t i) { return pathFromDialog(chosen[static_cast<qsizetype>(i)]); });
}

void TFormMain::AddPlayersFiles(const std::vector<std::string>& fileNames)
{
    loadFilesInTurn(fileNames.size(), [fileNames](std::size_t i) { return fileNames[i]; });
}

void TFormMain::BitBtnSaveCompetitorsClick()
{
    pickFileThen(SavePlayersDialog, [this](const std::string& path) { SavePlayersFile(path); });
}

void TFormMain::ButtonRemoveAllPlayersClick()
{
    guarded([this] { RemoveAllPlayers(); });
    announceCleared("All competitors");
}

void TFormMain::ButtonMakeExtractionsClick()
{
    guarded([this] { MakeExtractions(); });
}

void TFormMain::BitBtnSaveWinnersClick()
{
    pickFileThen(SaveWinnersDialog, [this](const std::string& path) { SaveWinnersFile(path); });
}

void TFormMain::ButtonClearAllExtractionsClick()
{
    guarded([this] { ClearExtractions(); });
    announceCleared("All winners");
}

void TFormMain::BitBtnProfileLoadClick()
{
    pickFileThen(ProfileLoadDialog, [this](const std::string& path) { LoadSettings(path); });
}

void TFormMain::BitBtnProfileSaveClick()
{
    pickFileThen(ProfileSaveDialog, [this](const std::string& path) { SaveSettings(path); });
}

void TFormMain::FormCreate()
{
    loadSettingsAtStart("Settings.ini");
}

void TFormMain::FormClose()
{
    SaveSettings("Settings.ini", [this] {
        settingsSavedForClose_ = true;
        close();
        settingsSavedForClose_ = false;
    });
}

} // namespace tombolix
