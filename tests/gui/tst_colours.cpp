// The windows' colours: exactly the design's on a light desktop, and every
// text readable (4.5:1) against what it is drawn on under a dark palette,
// also when the palette changes while the program runs and after the
// winners' flash, the presentation window's included.
#include "about/unitabout.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "ui/colours.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest>

#include <memory>

using namespace testing_support;
using tombolix::contrastRatio;

// The application's palette is shared by the whole process, so a case may change it freely and
// leave restoring it to cleanup(). textsOf() collects what a window draws and verifyReadable()
// measures it, while colourOf() looks at single controls by name.
class TestColours : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lightPaletteShowsTheDesignColours();
    void darkPaletteKeepsEveryTextReadable_data();
    void darkPaletteKeepsEveryTextReadable();
    void flashStaysPureRedAndTheWinnersStayReadable();

private:
    std::unique_ptr<ScratchFolder> dir_;
    // The palette found before the case ran; also the reference for a text that follows the
    // desktop instead of a fixed colour.
    QPalette light_;
};

namespace {

// A dark desktop's palette, as GTK's Adwaita dark gives it.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(0x35, 0x35, 0x35);
    const QColor text(0xee, 0xee, 0xec);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x91));
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // setColor() without a group sets Active, Inactive and Disabled alike, so the greys for
    // disabled text must come after the general colours above or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x91, 0x91, 0x90));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x90));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x91, 0x91, 0x90));
    return dark;
}

// The colour under a control: that of the nearest one, itself or a parent,
// that paints its background.
QColor backgroundUnder(const QWidget* widget)
{
    // A child that does not fill its background lets its parent's show through, so the walk goes
    // up until something paints. A label in an unfilled group box can thus get the form's colour;
    // a window ends the walk in any case.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    // Reached only for a null widget, as a widget without a parent is a window; the colour is then
    // invalid.
    return {};
}

struct DrawnText {
    QString control;
    QColor text;
    QColor background;
};

// Every text a window shows, with the colour it is drawn in and the one it
// is drawn on, as the style draws them.
QList<DrawnText> textsOf(QWidget* window)
{
    QList<DrawnText> texts;
    // A control without a name is reported by its class and its parent's name, as in
    // QLabel@FormPresentation. The parent is there, since only descendants of the window are
    // passed in.
    const auto add = [&texts](const QWidget* w, const QColor& text, const QColor& background) {
        texts.push_back({w->objectName().isEmpty()
                ? QString::fromLatin1(w->metaObject()->className()) + u'@' + w->parentWidget()->objectName()
                : w->objectName(),
            text, background});
    };
    // The search goes through all levels and also finds windows owned by this one, such as the
    // presentation, so those are sorted out by their window(). isVisibleTo() also works while the
    // window itself is hidden.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Controls of this window that show; a disabled text need not stand out.
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().trimmed().isEmpty())
                add(label, label->palette().color(label->foregroundRole()), backgroundUnder(label));
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            // The caption's colour is the style's choice, handed over as a number with alpha.
            // fromRgba() keeps that alpha, so a hint of 0 reads as fully transparent and
            // WindowText is taken instead; read without alpha it would pass for solid black.
            QColor caption = QColor::fromRgba(
                static_cast<QRgb>(box->style()->styleHint(QStyle::SH_GroupBox_TextLabelColor, &option, box)));
            if (!caption.isValid() || caption.alpha() == 0)
                caption = box->palette().color(QPalette::WindowText);
            add(box, caption, backgroundUnder(box));
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            add(check, check->palette().color(QPalette::WindowText), backgroundUnder(check));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (!button->text().isEmpty())
                add(button, button->palette().color(QPalette::ButtonText), button->palette().color(QPalette::Button));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            add(edit, edit->palette().color(QPalette::Text), edit->palette().color(QPalette::Base));
        } else if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && !qobject_cast<QScrollArea*>(w)) {
            // The text lies on the viewport, which has its own palette and background role. A
            // QScrollArea is passed over because its contents are found as controls themselves. An
            // empty list counts too, since its colours matter once it fills.
            const QWidget* view = area->viewport();
            add(area, view->palette().color(QPalette::Text), view->palette().color(view->backgroundRole()));
        }
    }
    return texts;
}

// `least`: how many texts the window shows at least, so that a check over
// too few cannot pass for one over all.
void verifyReadable(QWidget* window, qsizetype least = 10)
{
    // QVERIFY returns from this function only: the case is marked failed but its remaining lines
    // still run, so one case can report several windows.
    const QList<DrawnText> texts = textsOf(window);
    QVERIFY(texts.size() >= least);
    for (const DrawnText& text : texts) {
        const double ratio = contrastRatio(text.text, text.background);
        // The unrounded ratio decides, so 4.499 fails although the message would show it as
        // 4.50:1.
        QVERIFY2(ratio >= 4.5,
            qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                           .arg(text.control, text.text.name(), text.background.name())
                           .arg(ratio, 0, 'f', 2)));
    }
}

QColor colourOf(QWidget* root, const char* name, QPalette::ColorRole role)
{
    return control<QWidget>(root, name)->palette().color(role);
}

// The presentation window, opened through its action.
QWidget* present(QWidget* form)
{
    auto* action = form->findChild<QAction*>(QStringLiteral("ActionPresent"));
    if (action == nullptr)
        return nullptr;
    action->trigger();
    return form->findChild<QWidget*>(QStringLiteral("FormPresentation"));
}

} // namespace

void TestColours::init()
{
    dir_ = std::make_unique<ScratchFolder>();
    light_ = QApplication::palette();
}

void TestColours::cleanup()
{
    // QtTest runs this after a failed case too, so a case that stopped early under the dark
    // palette does not pass it on to the next.
    QApplication::setPalette(light_);
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestColours::lightPaletteShowsTheDesignColours()
{
    Window w(dir_->path());
    tombolix::TFormAbout about(w.platform, w.ui);
    // Run before and after the change of palettes. The forced colours are compared with constants,
    // but LabelAboutInfo with the desktop's own text colour, which need not be pure black.
    const auto verifyDesign = [&] {
        QWidget* form = w.form.get();
        QCOMPARE(colourOf(form, "GroupBoxPlayers", QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(colourOf(form, "MemoPlayers", QPalette::Text), QColor(Qt::black));
        QCOMPARE(colourOf(form, "MemoWinners", QPalette::Text), QColor(Qt::blue));
        QCOMPARE(colourOf(form, "MemoWinners", QPalette::Base), QColor(Qt::white));
        QCOMPARE(colourOf(form, "MemoExcludedCompetitors", QPalette::Text), QColor(Qt::red));
        QCOMPARE(colourOf(&about, "ScrollBoxAboutContents", QPalette::Window), QColor(Qt::white));
        QCOMPARE(colourOf(&about, "LabelAboutInfo", QPalette::WindowText), light_.color(QPalette::WindowText));
        for (const char* link : {"LabelCompilerLink", "LabelIdeLink", "LabelUPX", "Label7ZIP", "LabelNSIS",
                 "LabelCrystalProjectIcons", "LabelNuvolaIcons", "LabelBetaTester1"})
            QCOMPARE(colourOf(&about, link, QPalette::WindowText), QColor(Qt::blue));
    };
    verifyDesign();
    // Back from a dark palette, the design's colours come back exactly.
    QApplication::setPalette(darkPalette());
    // Lets the windows work through the dark palette before the light one follows, so that there
    // is a real change to come back from.
    QCoreApplication::processEvents();
    QApplication::setPalette(light_);
    QCoreApplication::processEvents();
    verifyDesign();
}

void TestColours::darkPaletteKeepsEveryTextReadable_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("dark from the start") << true;
    QTest::newRow("turned dark while running") << false;
}

void TestColours::darkPaletteKeepsEveryTextReadable()
{
    QFETCH(bool, atStart);
    // Set before any window exists, so the constructors meet the dark palette; in the other row it
    // comes after all three windows are open and they have to follow the change.
    if (atStart)
        QApplication::setPalette(darkPalette());
    Window w(dir_->path());
    tombolix::TFormAbout about(w.platform, w.ui);
    w.form->show();
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QWidget* presentation = present(w.form.get());
    QVERIFY(presentation != nullptr);
    if (!atStart)
        QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    verifyReadable(w.form.get());
    verifyReadable(&about);
    // Its list, its keys and its setting's label.
    verifyReadable(presentation, 3);
    // The presentation follows the desktop, with the winners' hue.
    QCOMPARE(colourOf(presentation, "MemoPresentation", QPalette::Base), darkPalette().color(QPalette::Base));
    // Only the hue must agree, so a lighter blue will do on the dark base: #8080ff has hue 240
    // just like #0000ff.
    QCOMPARE(colourOf(presentation, "MemoPresentation", QPalette::Text).hue(), QColor(Qt::blue).hue());
    presentation->close();
    // The design's hues stay: blue winners, red exclusions, blue links.
    QCOMPARE(colourOf(w.form.get(), "MemoWinners", QPalette::Text), QColor(Qt::blue)); // on its white
    // Hue 0 is red at any lightness; a colour washed out to grey would give -1.
    QCOMPARE(colourOf(w.form.get(), "MemoExcludedCompetitors", QPalette::Text).hue(), 0);
    QCOMPARE(colourOf(&about, "LabelUPX", QPalette::WindowText), QColor(Qt::blue)); // on the white area
    // The forced white area takes dark text with it.
    QVERIFY(contrastRatio(colourOf(&about, "LabelAboutInfo", QPalette::WindowText), Qt::white) >= 4.5);
    about.close();
    w.form->close();
    waitUntilIdle(*w.form);
}

void TestColours::flashStaysPureRedAndTheWinnersStayReadable()
{
    QApplication::setPalette(darkPalette());
    Window w(dir_->path());
    putFile(dir_->path() + QStringLiteral("/in.txt"), "Ann\nBob\nCy\n");
    w.add({dir_->path() + QStringLiteral("/in.txt")});
    w.show({QString(), QString(), 2, false, true, QString()});
    auto* memo = control<QWidget>(w.form.get(), "MemoWinners");
    w.form->show();
    QWidget* presentation = present(w.form.get());
    QVERIFY(presentation != nullptr);
    auto* shown = control<QWidget>(presentation, "MemoPresentation");
    QList<QColor> backgrounds;
    QList<QColor> shownBackgrounds;
    // Samples both lists at each pause of 50 ms during the click below. One entry goes to each
    // list per pause, so equal positions belong to the same moment.
    w.ui.onPause = [&](unsigned ms) {
        if (ms == 50) {
            backgrounds << memo->palette().color(QPalette::Base);
            shownBackgrounds << shown->palette().color(QPalette::Base);
        }
    };
    w.click("BitBtnMakeExtractions");
    // Checked before the comparison below, which two empty lists would pass. The red must be
    // exact, not toned down for the dark palette.
    QVERIFY(backgrounds.contains(QColor(Qt::red)));
    QCOMPARE(shownBackgrounds, backgrounds);
    for (QWidget* list : {memo, shown}) {
        // After the flash both lists stand on the desktop's dark base, where pure blue would be
        // hard to read; so only the hue is fixed and the contrast is measured.
        QCOMPARE(list->palette().color(QPalette::Base), darkPalette().color(QPalette::Base));
        const QColor winners = list->palette().color(QPalette::Text);
        QCOMPARE(winners.hue(), QColor(Qt::blue).hue());
        QVERIFY2(contrastRatio(winners, list->palette().color(QPalette::Base)) >= 4.5, qPrintable(winners.name()));
    }
    verifyReadable(w.form.get());
    verifyReadable(presentation, 3);
    presentation->close();
    w.form->close();
    waitUntilIdle(*w.form);
}

QTEST_MAIN(TestColours)
#include "tst_colours.moc"
