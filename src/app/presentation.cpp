#include "app/presentation.h"

#include "app/linesview.h"
#include "ui/colours.h"
#include "ui/services.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tombolix {

namespace {

// The reveal's choices: what each says, and its pause after a winner.
struct RevealChoice {
    const char* text;
    unsigned pauseMs;
};
constexpr RevealChoice kRevealChoices[] = {
    {"Off", 0},
    {"One winner per second", 1000},
    {"One winner every 2 seconds", 2000},
    {"One winner every 3 seconds", 3000},
    {"One winner every 5 seconds", 5000},
};

// The lines take a fourteenth of the screen's height, the rest a
// fifty-fifth: large enough to read across a room, or on a stream shown
// small.
constexpr int kLinesPerScreen = 14;
constexpr int kNoteLinesPerScreen = 55;
constexpr int kSmallestLines = 24;
constexpr int kSmallestNote = 12;

} // namespace

TFormPresentation::TFormPresentation(const TLinesView& winners, Keys keys, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , winners_(winners)
    , keys_(std::move(keys))
{
    setObjectName(QStringLiteral("FormPresentation"));
    setWindowTitle(QStringLiteral("Presentation"));
    lines_ = new TLinesView(this);
    lines_->setObjectName(QStringLiteral("MemoPresentation"));
    lines_->setAccessibleName(QStringLiteral("Winners"));
    // The keys are the draw's, whatever was clicked: the list never takes
    // the focus, and its end stays in sight as lines come.
    lines_->setFocusPolicy(Qt::NoFocus);
    lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines_->setFrameShape(QFrame::NoFrame);
    setTextColour(lines_, Qt::blue);

    keysLabel_ = new QLabel(
        QStringLiteral("Enter or Space: make extractions    B: draw a backup    Escape: skip the pauses, or close"),
        this);
    keysLabel_->setObjectName(QStringLiteral("LabelPresentationKeys"));
    keysLabel_->setWordWrap(true);
    revealLabel_ = new QLabel(QStringLiteral("&Reveal:"), this);
    revealLabel_->setObjectName(QStringLiteral("LabelReveal"));
    reveal_ = new QComboBox(this);
    reveal_->setObjectName(QStringLiteral("ComboReveal"));
    reveal_->setAccessibleName(QStringLiteral("Reveal"));
    reveal_->setToolTip(QStringLiteral("A pause between one winner and the next; the winners drawn stay the same"));
    for (const RevealChoice& choice : kRevealChoices)
        reveal_->addItem(QString::fromLatin1(choice.text), choice.pauseMs);
    revealLabel_->setBuddy(reveal_);

    auto* layout = new QVBoxLayout(this);
    // The window takes its screen's size, whatever its fonts ask for.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(lines_, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(keysLabel_);
    bar->addStretch(1);
    bar->addWidget(revealLabel_);
    bar->addWidget(reveal_);
    layout->addLayout(bar);
    // The draw's keys come first wherever the focus stands.
    reveal_->installEventFilter(this);
    // It goes when the main window closes (a minimized one stays).
    if (parent != nullptr)
        parent->installEventFilter(this);

    for (std::size_t i = 0; i < winners_.lineCount(); ++i)
        lines_->appendLine(winners_.line(i));
    connect(&winners_, &TLinesView::cleared, lines_, &TLinesView::clear);
    connect(
        &winners_, &TLinesView::lineAppended, lines_, [this](std::size_t i) { lines_->appendLine(winners_.line(i)); });
    applyColours();
    fitFonts();
}

void TFormPresentation::present(QScreen* screen)
{
    if (screen != nullptr && screen != this->screen()) {
        // A full-screen window moves to another screen from its normal state.
        if (isFullScreen())
            showNormal();
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
}

unsigned TFormPresentation::revealPauseMs() const
{
    return reveal_->currentData().toUInt();
}

void TFormPresentation::showFlash(bool red)
{
    red_ = red;
    applyColours();
    // At once, as the main window shows it: the flash's pauses are short.
    if (isVisible())
        repaint();
}

void TFormPresentation::applyColours()
{
    // The desktop's list colours, light or dark, and the flash's red; the
    // text keeps its blue, made readable on a dark background.
    const QColor background = red_ ? QColor(Qt::red) : QApplication::palette(lines_).color(QPalette::Base);
    setForcedBackground(lines_, background, {QPalette::Base});
}

void TFormPresentation::fitFonts()
{
    const int height = std::max(this->height(), 1);
    setPixelFont(lines_, std::max(kSmallestLines, height / kLinesPerScreen), true);
    for (QWidget* note :
        {static_cast<QWidget*>(keysLabel_), static_cast<QWidget*>(revealLabel_), static_cast<QWidget*>(reveal_)})
        setPixelFont(note, std::max(kSmallestNote, height / kNoteLinesPerScreen), false);
}

bool TFormPresentation::takeKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers others = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (others != Qt::NoModifier)
        return false;
    const int key = event.key();
    const bool drawKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_B
        || key == Qt::Key_Escape;
    // A key held down acts once: its repeats would start another draw, or
    // close the window after skipping the pauses.
    if (!drawKey || event.isAutoRepeat())
        return drawKey;
    if (key == Qt::Key_B) {
        if (keys_.backup)
            keys_.backup();
    } else if (key == Qt::Key_Escape) {
        if (!keys_.skipPauses || !keys_.skipPauses())
            close();
    } else if (keys_.extract) {
        keys_.extract();
    }
    return true;
}

bool TFormPresentation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == reveal_ && event->type() == QEvent::KeyPress && takeKey(*static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous())
        close();
    return QWidget::eventFilter(watched, event);
}

void TFormPresentation::keyPressEvent(QKeyEvent* event)
{
    if (!takeKey(*event))
        QWidget::keyPressEvent(event);
}

void TFormPresentation::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new desktop palette, light or dark: the list's background follows.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void TFormPresentation::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitFonts();
}

} // namespace tombolix
