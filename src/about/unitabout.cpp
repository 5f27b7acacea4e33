#include "about/unitabout.h"

#include "about/aboutlinks.h"
#include "about/abouttexts.h"
#include "ui/accessibility.h"
#include "ui/colours.h"
#include "ui/linklabel.h"
#include "ui/services.h"
#include "ui/windowsetup.h"
#include "ui_unitabout.h"

#include <QApplication>
#include <QFocusFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>

#include <exception>

namespace tombolix {

namespace {

void makeLink(QLabel* label)
{
    setPixelFont(label, 13, false, true);
    setTextColour(label, Qt::blue);
    label->setCursor(Qt::PointingHandCursor);
}

QPixmap picture(const char* name, int width, int height)
{
    return QIcon(QStringLiteral(":/icons/") + QString::fromLatin1(name)).pixmap(width, height);
}

} // namespace

TFormAbout::TFormAbout(Platform& platform, UiServices& services, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TFormAbout)
    , platform_(platform)
    , services_(services)
{
    // Before the form's frames are made: the blank lines between its
    // texts and credits are no reading matter.
    hideBlankLabelsFromScreenReaders();
    setUpWindow(
        this, QStringLiteral("FormAbout"), [this] { ui->setupUi(this); }, [this] { setUpControls(); });

    connect(ui->BitBtnCheckVersion, &QPushButton::clicked, this, &TFormAbout::BitBtnCheckVersionClick);
    connect(ui->BitBtnVisit, &QPushButton::clicked, this, &TFormAbout::BitBtnVisitClick);
    // A link opens on a click, on Enter or Space, and on a screen reader's
    // press action, all through its one handler.
    connect(ui->ImageQuarvelLogo, &TLinkLabel::activated, this, &TFormAbout::ImageQuarvelLogoClick);
    connect(ui->ImageDonatePayPal, &TLinkLabel::activated, this, &TFormAbout::ImageDonatePayPalClick);
    connect(ui->ImageDonateFlattr, &TLinkLabel::activated, this, &TFormAbout::ImageDonateFlattrClick);
    connect(ui->LabelCompilerLink, &TLinkLabel::activated, this, &TFormAbout::LabelCompilerLinkClick);
    connect(ui->LabelIdeLink, &TLinkLabel::activated, this, &TFormAbout::LabelIdeLinkClick);
    connect(ui->LabelUPX, &TLinkLabel::activated, this, &TFormAbout::LabelUPXClick);
    connect(ui->Label7ZIP, &TLinkLabel::activated, this, &TFormAbout::Label7ZIPClick);
    connect(ui->LabelNSIS, &TLinkLabel::activated, this, &TFormAbout::LabelNSISClick);
    connect(ui->LabelCrystalProjectIcons, &TLinkLabel::activated, this, &TFormAbout::LabelCrystalProjectIconsClick);
    connect(ui->LabelNuvolaIcons, &TLinkLabel::activated, this, &TFormAbout::LabelNuvolaIconsClick);
    connect(ui->LabelBetaTester1, &TLinkLabel::activated, this, &TFormAbout::LabelBetaTester1Click);
    // "Made by Quarvel" is plain text whose click does nothing; it is no
    // link, so Tab passes it by.
    onClick(ui->LabelMadeBy, &TFormAbout::LabelMadeByClick);
    // The white background: the viewport and the stack on it. Clicks on the
    // plain labels of the stack reach the stack too, as they take none.
    onClick(ui->ScrollBoxAbout->viewport(), &TFormAbout::ScrollBoxAboutClick);
    onClick(ui->ScrollBoxAboutContents, &TFormAbout::ScrollBoxAboutClick);
}

// Out of line: the generated Ui class is complete only here.
TFormAbout::~TFormAbout() = default;

void TFormAbout::setUpControls()
{
    // A small tool window above everything, the browser it starts included,
    // with a close button only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(555, 267);
    setPixelFont(this, 13, false);

    // The clickable pictures say where they lead, for screen readers.
    ui->ImageQuarvelLogo->setAccessibleName(QStringLiteral("Quarvel home page"));
    ui->ImageDonateFlattr->setAccessibleName(QStringLiteral("Donate with Flattr"));
    ui->ImageDonatePayPal->setAccessibleName(QStringLiteral("Donate with PayPal"));

    // Blank captions are set here: the form file keeps no all-blank text.
    ui->LabelSpace1->setText(QString(12, QLatin1Char(' ')));
    ui->LabelSpace2->setText(QString(12, QLatin1Char(' ')));
    const QRegularExpression spacer(QStringLiteral("^LabelBreak\\d+$"));
    for (QLabel* label : findChildren<QLabel*>(spacer))
        label->setText(QString(6, QLatin1Char(' ')));

    setPixelFont(ui->LabelHeader, 16, true);
    // Labels on the window size themselves to their text, whatever the
    // desktop's font.
    ui->LabelHeader->adjustSize();
    ui->LabelMadeBy->adjustSize();
    setPixelFont(ui->LabelAbout, 13, true);
    setPixelFont(ui->LabelUsage, 13, true);
    setPixelFont(ui->LabelSpecialThanks, 13, true);
    for (QLabel* link : {ui->LabelCompilerLink, ui->LabelIdeLink, ui->LabelUPX, ui->Label7ZIP, ui->LabelNSIS,
             ui->LabelCrystalProjectIcons, ui->LabelNuvolaIcons, ui->LabelBetaTester1})
        makeLink(link);

    ui->ImageQuarvelLogo->setPixmap(picture("logo.svg", 80, 80));
    ui->ImageDonateFlattr->setPixmap(picture("donateflattr.svg", 62, 30));
    ui->ImageDonatePayPal->setPixmap(picture("donatepaypal.svg", 62, 30));
    ui->BitBtnCheckVersion->setIcon(QIcon(QStringLiteral(":/icons/checkversion.svg")));
    ui->BitBtnCheckVersion->setIconSize(QSize(32, 32));
    ui->BitBtnVisit->setIcon(QIcon(QStringLiteral(":/icons/visit.svg")));
    ui->BitBtnVisit->setIconSize(QSize(32, 32));

    setForcedBackground(ui->ScrollBoxAbout, Qt::white, {QPalette::Window, QPalette::Base});
    ui->ScrollBoxAbout->viewport()->setAutoFillBackground(true);
    ui->ScrollBoxAboutContents->setAutoFillBackground(true);
    ui->ScrollBoxAbout->setFocusPolicy(Qt::TabFocus);
    // The box paints nothing of its own over its white page, so a frame
    // around it shows when it has the focus.
    auto* focusMark = new QFocusFrame(this);
    focusMark->setObjectName(QStringLiteral("ScrollBoxAboutFocusMark"));
    focusMark->hide();
    connect(
        qApp, &QApplication::focusChanged, focusMark, [box = ui->ScrollBoxAbout, focusMark](QWidget*, QWidget* now) {
            focusMark->setWidget(now == box ? box : nullptr);
        });
    ui->ScrollBoxAbout->setAccessibleName(QStringLiteral("About, usage and special thanks"));
    // Scroll a page of the visible area at a time, as the box's own bars do.
    ui->ScrollBoxAbout->horizontalScrollBar()->setPageStep(347);
    ui->ScrollBoxAbout->verticalScrollBar()->setPageStep(214);
}

void TFormAbout::onClick(QWidget* widget, Handler handler)
{
    clickHandlers_.insert(widget, handler);
    widget->installEventFilter(this);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    const auto handler = clickHandlers_.constFind(watched);
    if (handler != clickHandlers_.cend()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = watched;
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // A click is a press and a release on the same control.
                const bool click = pressed_ == watched
                    && static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
                pressed_ = nullptr;
                if (click)
                    (this->*handler.value())();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAbout::showEvent(QShowEvent* event)
{
    FormShow();
    // Centred on the desktop, not on the main window.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TFormAbout::guarded(const std::function<void()>& body)
{
    runGuarded(services_, this, body);
}

void TFormAbout::OpenWebPage(const std::string& address)
{
    const BrowserLookup browser = browserLookup_ ? browserLookup_() : findDefaultBrowser();
    startBrowser(platform_, browser, address);
}

void TFormAbout::FormShow()
{
    ui->LabelAboutInfo->setText(QString::fromUtf8(aboutText()));
    ui->LabelUsageInfo->setText(QString::fromUtf8(usageText(aboutlinks::makerAddress)));
}

void TFormAbout::ImageQuarvelLogoClick()
{
    guarded([this] { OpenWebPage(aboutlinks::makerHomePage); });
}

void TFormAbout::LabelMadeByClick()
{
}

void TFormAbout::BitBtnCheckVersionClick()
{
    guarded([this] { OpenWebPage(aboutlinks::downloadPage); });
}

void TFormAbout::BitBtnVisitClick()
{
    guarded([this] { OpenWebPage(aboutlinks::productPage); });
}

void TFormAbout::ImageDonatePayPalClick()
{
    guarded([this] { OpenWebPage(aboutlinks::donatePayPal); });
}

void TFormAbout::ImageDonateFlattrClick()
{
    guarded([this] { OpenWebPage(aboutlinks::donateFlattr); });
}

void TFormAbout::LabelCompilerLinkClick()
{
    guarded([this] { OpenWebPage(aboutlinks::compiler); });
}

void TFormAbout::LabelIdeLinkClick()
{
    guarded([this] { OpenWebPage(aboutlinks::ide); });
}

void TFormAbout::LabelUPXClick()
{
    guarded([this] { OpenWebPage(aboutlinks::upx); });
}

void TFormAbout::Label7ZIPClick()
{
    guarded([this] { OpenWebPage(aboutlinks::sevenZip); });
}

void TFormAbout::LabelNSISClick()
{
    guarded([this] { OpenWebPage(aboutlinks::nsis); });
}

void TFormAbout::LabelCrystalProjectIconsClick()
{
    guarded([this] { OpenWebPage(aboutlinks::crystalProjectIcons); });
}

void TFormAbout::LabelNuvolaIconsClick()
{
    guarded([this] { OpenWebPage(aboutlinks::nuvolaIcons); });
}

void TFormAbout::LabelBetaTester1Click()
{
    guarded([this] { OpenWebPage(aboutlinks::betaTester); });
}

void TFormAbout::ScrollBoxAboutClick()
{
}

} // namespace tombolix
