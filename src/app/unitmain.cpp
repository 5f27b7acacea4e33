#include "app/unitmain.h"

#include "app/busyperiod.h"
#include "app/checkabledraws.h"
#include "app/markeredit.h"
#include "app/memolines.h"
#include "app/stylefit.h"
#include "runtime/ioerror.h"
#include "runtime/platform.h"
#include "ui/colours.h"
#include "ui/enterkey.h"
#include "ui/qtbytes.h"
#include "ui/resources.h"
#include "ui/services.h"
#include "ui_unitmain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMimeData>
#include <QPalette>
#include <QUrl>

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

// The local files among dropped URLs, as the bytes of their paths. The
// percent-encoded form keeps bytes that are not UTF-8, which a QString path
// would have replaced.
std::vector<std::string> droppedFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.isEmpty())
            files.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return files;
}

// Files dropped on a text box go in as their paths, one a line, as the box
// takes dropped text.
class DroppedPathsAsText : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (forwarding_ || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> files = droppedFiles(drop->mimeData());
        if (files.empty())
            return false;
        QString paths;
        for (const std::string& file : files) {
            if (!paths.isEmpty())
                paths += u'\n';
            paths += qStringFromBytes(file);
        }
        QMimeData text;
        text.setText(paths);
        const QPoint at = drop->position().toPoint();
        std::unique_ptr<QDropEvent> asText;
        if (type == QEvent::DragEnter)
            asText = std::make_unique<QDragEnterEvent>(
                at, drop->possibleActions(), &text, drop->buttons(), drop->modifiers());
        else if (type == QEvent::DragMove)
            asText = std::make_unique<QDragMoveEvent>(
                at, drop->possibleActions(), &text, drop->buttons(), drop->modifiers());
        else
            asText = std::make_unique<QDropEvent>(
                drop->position(), drop->possibleActions(), &text, drop->buttons(), drop->modifiers());
        forwarding_ = true;
        QCoreApplication::sendEvent(watched, asText.get());
        forwarding_ = false;
        drop->setDropAction(asText->dropAction());
        drop->setAccepted(asText->isAccepted());
        return true;
    }

private:
    bool forwarding_ = false;
};

} // namespace

TFormMain::TFormMain(Platform& platform, UiServices& services, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::TFormMain)
    , platform_(platform)
    , services_(services)
{
    initResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormMain"));
    setUpControls();
    pressButtonsOnEnter(this);
    setUpAccessibility();
    setUpCheckableDraws();
    makeLineBreaksPlain(*ui->MemoExcludedCompetitors);
    timeSeparator_ = platform_.timeSeparator();

    connect(ui->BitBtnClose, &QPushButton::clicked, this, &TFormMain::BitBtnCloseClick);
    connect(ui->BitBtnInfo, &QPushButton::clicked, this, &TFormMain::BitBtnInfoClick);
    connect(ui->BitBtnAddCompetitors, &QPushButton::clicked, this, &TFormMain::ButtonAddPlayersClick);
    connect(ui->BitBtnSaveCompetitors, &QPushButton::clicked, this, &TFormMain::BitBtnSaveCompetitorsClick);
    connect(ui->BitBtnClearAllCompetitors, &QPushButton::clicked, this, &TFormMain::ButtonRemoveAllPlayersClick);
    connect(ui->BitBtnMakeExtractions, &QPushButton::clicked, this, &TFormMain::ButtonMakeExtractionsClick);
    connect(ui->BitBtnSaveWinners, &QPushButton::clicked, this, &TFormMain::BitBtnSaveWinnersClick);
    connect(ui->BitBtnClearAllWinners, &QPushButton::clicked, this, &TFormMain::ButtonClearAllExtractionsClick);
    connect(ui->BitBtnProfileLoad, &QPushButton::clicked, this, &TFormMain::BitBtnProfileLoadClick);
    connect(ui->BitBtnProfileSave, &QPushButton::clicked, this, &TFormMain::BitBtnProfileSaveClick);

    // Files dropped anywhere on the window are competitor files, also over
    // the controls that would otherwise take a drop as text; the exclusion
    // box and the marker fields take their paths as text.
    setAcceptDrops(true);
    auto* pathsAsText = new DroppedPathsAsText(this);
    const auto isTextBox = [this](QWidget* child) {
        return child == ui->EditParseFrom || child == ui->EditParseTo || child == ui->MemoExcludedCompetitors
            || ui->MemoExcludedCompetitors->isAncestorOf(child);
    };
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->acceptDrops())
            child->installEventFilter(isTextBox(child) ? static_cast<QObject*>(pathsAsText) : this);
    }

    // The creation event: a failure is shown and start-up goes on.
    guarded([this] { FormCreate(); });
}

// Out of line: the generated Ui class is complete only here.
TFormMain::~TFormMain() = default;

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

template <typename Body>
bool TFormMain::guarded(Body&& body)
{
    // While a draw, a load or a save runs, no other handler starts, however
    // it was reached.
    if (BusyPeriod::active())
        return false;
    return runGuarded(services_, this, std::forward<Body>(body));
}

bool TFormMain::runDialog(QFileDialog* dialog, QStringList& chosen)
{
    chosen.clear();
    return services_.runFileDialog(*dialog, chosen) && !chosen.isEmpty();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // A failing save keeps the window open; closing again tries again.
    if (guarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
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
        if (!runDialog(OpenDialogAddPlayers(), chosen))
            chosen.clear();
    });
    if (picked)
        addPlayersFiles(static_cast<std::size_t>(chosen.size()),
            [&chosen](std::size_t i) { return pathFromDialog(chosen[static_cast<qsizetype>(i)]); });
}

void TFormMain::AddPlayersFiles(const std::vector<std::string>& fileNames)
{
    addPlayersFiles(fileNames.size(), [&fileNames](std::size_t i) { return fileNames[i]; });
}

void TFormMain::addPlayersFiles(std::size_t count, const std::function<std::string(std::size_t)>& pathOf)
{
    if (count == 0)
        return;
    guarded([&] {
        const BusyPeriod busy(platform_, BusyPeriod::Start::AfterDelay);
        ReadExcludedPlayers();
        for (std::size_t i = 0; i < count; ++i) {
            LoadPlayersFile(pathOf(i));
            ShowPlayers();
        }
    });
    announceCompetitors();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files = droppedFiles(event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    // Load once the drop has ended: an error box inside the drop would keep
    // the file manager waiting for its answer.
    QMetaObject::invokeMethod(
        this, [this, files = std::move(files)] { AddPlayersFiles(files); }, Qt::QueuedConnection);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (droppedFiles(drop->mimeData()).empty())
            break;
        if (event->type() == QEvent::Drop)
            dropEvent(drop);
        else
            drop->acceptProposedAction();
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::BitBtnSaveCompetitorsClick()
{
    guarded([this] {
        QStringList files;
        if (runDialog(SaveDialogPlayers(), files))
            SavePlayersFile(pathFromDialog(files.first()));
    });
}

void TFormMain::ButtonRemoveAllPlayersClick()
{
    guarded([this] { RemoveAllPlayers(); });
    announceCleared("All competitors");
}

void TFormMain::ButtonMakeExtractionsClick()
{
    if (guarded([this] { MakeExtractions(); }))
        announceDraw();
}

void TFormMain::BitBtnSaveWinnersClick()
{
    guarded([this] {
        QStringList files;
        if (runDialog(SaveDialogWinners(), files))
            SaveWinnersFile(pathFromDialog(files.first()));
    });
}

void TFormMain::ButtonClearAllExtractionsClick()
{
    guarded([this] { ClearExtractions(); });
    announceCleared("All winners");
}

void TFormMain::BitBtnProfileLoadClick()
{
    guarded([this] {
        QStringList files;
        if (runDialog(OpenDialogProfileLoad(), files))
            LoadSettings(pathFromDialog(files.first()));
    });
}

void TFormMain::BitBtnProfileSaveClick()
{
    guarded([this] {
        QStringList files;
        if (runDialog(SaveDialogProfileSave(), files))
            SaveSettings(pathFromDialog(files.first()));
    });
}

void TFormMain::FormCreate()
{
    LoadSettings("Settings.ini");
}

void TFormMain::FormClose()
{
    SaveSettings("Settings.ini");
}

} // namespace tombolix
