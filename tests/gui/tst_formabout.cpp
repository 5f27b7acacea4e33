// The About window as a user meets it: layout, texts, credits, which clicks
// open which page, a browser that fails to start, and its modal showing
// over the main window.
#include "about/aboutlinks.h"
#include "about/abouttexts.h"
#include "about/unitabout.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "main/application.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <unistd.h>

using namespace testing_support;
using tombolix::BrowserLookup;
using tombolix::TFormAbout;
using Argv = std::vector<std::string>;

// QTest::addColumn, newRow and QFETCH carry values as meta types, so both types are declared for
// the browser template table. The macro specialises a Qt template and has to stay outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(BrowserLookup)
Q_DECLARE_METATYPE(Argv)

namespace {

// Expected command lines are built from this constant, but the error text in
// failedBrowserStartShowsTheErrorBoxOncePerClick spells the path out, so a change here needs one
// there too.
const char* const browser = "/usr/bin/xdg-open";

// The window is handed both fakes when it is built. They are declared before it because members
// are constructed in order and destroyed in reverse, so the fakes outlive the window that uses
// them.
struct Fixture {
    FakePlatform platform;
    FakeUi ui;
    TFormAbout about{platform, ui};
    Fixture()
    {
        // A fixed lookup keeps the tests independent of the browser set up on the machine. With
        // the template "%s" a link's command line is two arguments, the browser and the address.
        // Tests that need another lookup replace this one.
        about.setBrowserLookup([] { return BrowserLookup{browser, "%s"}; });
    }
};

// Decodes as UTF-8; reading the same bytes as Latin-1 would turn one non-ASCII character into
// several and break the comparison with the label texts.
QString bytes(const std::string& text)
{
    return QString::fromUtf8(text);
}

// The labels of one credits column, top to bottom.
QList<QLabel*> column(QWidget* panel)
{
    // Direct children only, so that a label nested deeper would not be counted as a row of the
    // column.
    QList<QLabel*> labels = panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren follows the order of the child list, not the layout. Sorting by y makes index i
    // of the result the i-th row on screen, which the credits test relies on.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    return labels;
}

// Hidden top-level widgets are allowed; a single visible one makes the answer false.
bool noWindowVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return false;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the ending then runs once per row. Most tests build their own Fixture, so
// recorded starts and error boxes do not carry over from one test or row to the next.
class TestFormAbout : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row, when the test's local objects are already gone. What
    // it finds is therefore a window that outlived them and could take focus or block input in the
    // next test.
    void cleanup() { QVERIFY2(noWindowVisible(), "a window was left open"); }
    void windowIsAFixedToolWindowOnTop();
    void controlsSitWhereTheyBelong_data();
    void controlsSitWhereTheyBelong();
    void scrollBoxStacksTextsAndCredits();
    void linksLookLikeLinks();
    void textsAreSetOnEveryShowing();
    void clicksOpenTheirPages_data();
    void clicksOpenTheirPages();
    void linksOpenFromTheKeyboardAndForScreenReaders_data();
    void linksOpenFromTheKeyboardAndForScreenReaders();
    void commandLineFollowsTheBrowserTemplate_data();
    void commandLineFollowsTheBrowserTemplate();
    void failedBrowserStartShowsTheErrorBoxOncePerClick();
    void errorBoxCancelEndsTheProgram();
    void startUpMakesTheAboutWindowWhenFirstShown();
    void mainWindowTakesNoInputWhileAboutIsOpen();
};

void TestFormAbout::windowIsAFixedToolWindowOnTop()
{
    Fixture f;
    QCOMPARE(f.about.objectName(), QStringLiteral("FormAbout"));
    QCOMPARE(f.about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(f.about.size(), QSize(555, 267));
    QCOMPARE(f.about.minimumSize(), f.about.maximumSize());
    const Qt::WindowFlags flags = f.about.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
    QCOMPARE(f.about.font().pixelSize(), 13);

    // Tab order: the two buttons, the scroll box and the links in it, then
    // the pictures, bottom to top, back round to the buttons below the logo.
    const char* order[] = {"BitBtnCheckVersion", "BitBtnVisit", "ScrollBoxAbout", "LabelCompilerLink", "LabelIdeLink",
        "LabelUPX", "Label7ZIP", "LabelNSIS", "LabelCrystalProjectIcons", "LabelNuvolaIcons", "LabelBetaTester1",
        "ImageDonateFlattr", "ImageDonatePayPal", "ImageQuarvelLogo", "BitBtnCheckVersion"};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* next = control<QWidget>(&f.about, order[i])->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next ? next->objectName() : QString(), QString::fromLatin1(order[i + 1]));
    }

    // Escape closes it as every dialog closes, and so does the title
    // bar's button: both with the cancel result; it can be shown again.
    for (const bool escape : {true, false}) {
        f.about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.about));
        f.about.setResult(QDialog::Accepted);
        if (escape) // where the focus stands, a link first
            QTest::keyClick(f.about.focusWidget() ? f.about.focusWidget() : &f.about, Qt::Key_Escape);
        else
            f.about.close();
        QVERIFY(!f.about.isVisible());
        QCOMPARE(f.about.result(), int(QDialog::Rejected));
    }
}

void TestFormAbout::controlsSitWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    // The row name doubles as the object name to look up. An empty caption means a picture for a
    // label, a text not given in full for a button, and nothing for the scroll box. The defaults,
    // 13 pixels and not bold, fit every row but the header.
    const auto row = [](const char* name, QRect geometry, const char* caption, int pixels = 13, bool bold = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << geometry << QString::fromLatin1(caption) << pixels << bold;
    };
    row("ImageQuarvelLogo", QRect(48, 8, 80, 80), "");
    row("LabelMadeBy", QRect(38, 96, 102, 17), "Made by Quarvel");
    row("LabelHeader", QRect(248, 8, 192, 21), "Tombolix v 2.2", 16, true);
    row("BitBtnCheckVersion", QRect(16, 128, 144, 38), "Check version");
    row("BitBtnVisit", QRect(16, 176, 144, 38), "");
    row("ImageDonateFlattr", QRect(16, 224, 64, 34), "");
    row("ImageDonatePayPal", QRect(96, 224, 64, 34), "");
    row("ScrollBoxAbout", QRect(176, 40, 368, 218), "");
}

void TestFormAbout::controlsSitWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    Fixture f;
    QWidget* widget = f.about.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // Positions are relative to the parent, so the table's coordinates hold only for direct
    // children of the window.
    QCOMPARE(widget->parentWidget(), &f.about);
    if (qobject_cast<QLabel*>(widget) && !caption.isEmpty()) {
        // Labels size themselves to their text: the place is fixed, the
        // size must show the whole text.
        QCOMPARE(widget->pos(), geometry.topLeft());
        // A label narrower than its size hint would cut its text off. The exact width depends on
        // the font and is left open.
        QVERIFY(widget->width() >= widget->sizeHint().width());
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    QCOMPARE(widget->font().pixelSize(), pixels);
    QCOMPARE(widget->font().bold(), bold);
    QVERIFY2(widget->toolTip().isEmpty(), "no control shows a hint");
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        if (!caption.isEmpty())
            QCOMPARE(button->text(), caption);
        QVERIFY(button->text().startsWith(QStringLiteral("Visit ")) || button->text() == caption);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(32, 32));
        // Push buttons inside a QDialog are autoDefault unless told otherwise, and Enter would
        // then press one of them.
        QVERIFY2(!button->autoDefault() && !button->isDefault(), "Enter clicks no button by itself");
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (caption.isEmpty()) {
            QVERIFY(!label->pixmap().isNull());
            // The picture may be smaller than its label but not larger, since the overhang would
            // be cut off.
            QVERIFY(label->pixmap().width() <= geometry.width() && label->pixmap().height() <= geometry.height());
            QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        } else {
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
        }
    }
}

void TestFormAbout::scrollBoxStacksTextsAndCredits()
{
    Fixture f;
    f.about.show();
    // Geometry is read only once the window is exposed: Qt settles layouts on showing, and the
    // long texts that decide the label heights are also put in then.
    QVERIFY(QTest::qWaitForWindowExposed(&f.about));
    auto* box = control<QScrollArea>(&f.about, "ScrollBoxAbout");
    QCOMPARE(box->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(box->widget()->autoFillBackground());
    // Contents exactly as wide as the viewport leave nothing to scroll sideways.
    QCOMPARE(box->widget()->width(), box->viewport()->width());

    // One stack, top to bottom, each item the full width of the box.
    const char* stack[] = {"LabelAbout", "LabelAboutInfo", "LabelSpace2", "LabelUsage", "LabelUsageInfo", "LabelSpace1",
        "LabelSpecialThanks", "PanelSpecialThanks"};
    // Holds the y at which the next item must start, so a gap or an overlap between two neighbours
    // fails at the lower one. After the loop it is the height of the whole stack.
    int bottom = 0;
    for (const char* name : stack) {
        QWidget* item = control<QWidget>(box->widget(), name);
        QCOMPARE(item->parentWidget(), box->widget());
        QCOMPARE(item->y(), bottom);
        QCOMPARE(item->width(), box->widget()->width());
        // QRect::bottom() is the last row inside the rectangle. An item at y 0 with height 17 has
        // bottom 16, and the next one starts at 17.
        bottom = item->geometry().bottom() + 1;
    }
    // The usage text has 66 lines in a 13 pixel font. Asking for more than 60 * 13 = 780 pixels
    // proves that the label grew without fixing the font's exact line height.
    QVERIFY2(control<QLabel>(&f.about, "LabelUsageInfo")->height() > 60 * 13, "the usage text grows its label");
    for (const char* bold : {"LabelAbout", "LabelUsage", "LabelSpecialThanks"})
        QVERIFY(control<QLabel>(&f.about, bold)->font().bold());
    QCOMPARE(control<QLabel>(&f.about, "LabelAbout")->text(), QStringLiteral("About :"));
    QCOMPARE(control<QLabel>(&f.about, "LabelUsage")->text(), QStringLiteral("Usage :"));
    QCOMPARE(control<QLabel>(&f.about, "LabelSpecialThanks")->text(), QStringLiteral("Special thanks :"));
    QCOMPARE(control<QLabel>(&f.about, "LabelSpace1")->text(), QString(12, QLatin1Char(' ')));
    QCOMPARE(control<QLabel>(&f.about, "LabelSpace2")->text(), QString(12, QLatin1Char(' ')));
    // The box scrolls over the whole stack.
    QCOMPARE(box->verticalScrollBar()->maximum(), bottom - box->viewport()->height());

    // The credits: sixteen rows of 17 pixels, row N left beside row N right.
    auto* panel = control<QFrame>(&f.about, "PanelSpecialThanks");
    // Sixteen rows of 17 pixels need 272, so 84 pixels stay blank below the last row.
    QCOMPARE(panel->height(), 356);
    auto* left = control<QFrame>(panel, "PanelSpecialThanksLeft");
    auto* right = control<QFrame>(panel, "PanelSpecialThanksRight");
    QCOMPARE(left->geometry(), QRect(0, 0, 109, 356));
    QCOMPARE(right->geometry(), QRect(109, 0, panel->width() - 109, 356));
    const QString spacer(6, QLatin1Char(' '));
    // The index of an entry is its row on screen, and the loop below derives the place from it:
    // "Packers" has index 3 and so sits at y = 51. Inserting an entry moves all the later rows and
    // changes the two counts.
    const struct {
        const char* left;
        const char* leftCaption; // nullptr: a spacer
        const char* right;
        const char* rightCaption; // nullptr: a spacer; "" any name
    } rows[] = {
        {"LabelCompilers", "Compilers / IDE", "LabelCompilerLink", "GCC"},
        {"LabelBreak1", nullptr, "LabelIdeLink", ""},
        {"LabelBreak13", nullptr, "LabelBreak12", nullptr},
        {"LabelPackers", "Packers", "LabelUPX", "UPX"},
        {"LabelBreak9", nullptr, "Label7ZIP", "7-Zip"},
        {"LabelBreak26", nullptr, "LabelBreak14", nullptr},
        {"LabelPackers1", "Installers", "LabelNSIS", "NSIS"},
        {"LabelBreak17", nullptr, "LabelBreak18", nullptr},
        {"LabelIcons", "Icons", "LabelCrystalProjectIcons", ""},
        {"LabelBreak15", nullptr, "LabelNuvolaIcons", ""},
        {"LabelBreak10", nullptr, "LabelBreak16", nullptr},
        {"LabelBetaTesters", "Beta testers", "LabelBetaTester2", ""},
        {"LabelBreak19", nullptr, "LabelBetaTester1", ""},
        {"LabelBreak20", nullptr, "LabelBreak21", nullptr},
        {"LabelBreak22", nullptr, "LabelBreak23", nullptr},
        {"LabelBreak24", nullptr, "LabelBreak25", nullptr},
    };
    const QList<QLabel*> lefts = column(left);
    const QList<QLabel*> rights = column(right);
    // The counts are checked first because the loop indexes both lists up to 15. A failed QCOMPARE
    // returns from the test, so a short list is never read past its end.
    QCOMPARE(lefts.size(), 16);
    QCOMPARE(rights.size(), 16);
    for (int i = 0; i < 16; ++i) {
        const auto& r = rows[i];
        QCOMPARE(lefts[i]->objectName(), QString::fromLatin1(r.left));
        QCOMPARE(rights[i]->objectName(), QString::fromLatin1(r.right));
        QCOMPARE(lefts[i]->geometry(), QRect(0, 17 * i, 109, 17));
        QCOMPARE(rights[i]->geometry(), QRect(0, 17 * i, right->width(), 17));
        QCOMPARE(lefts[i]->text(), r.leftCaption ? QString::fromLatin1(r.leftCaption) : spacer);
        // An empty caption accepts any name but still wants visible text: trimmed() makes a label
        // holding only the spacer's blanks fail.
        if (!r.rightCaption)
            QCOMPARE(rights[i]->text(), spacer);
        else if (*r.rightCaption)
            QCOMPARE(rights[i]->text(), QString::fromLatin1(r.rightCaption));
        else
            QVERIFY2(!rights[i]->text().trimmed().isEmpty(), r.right);
    }
    // The table leaves these two names open, so only the icon set named at the end of each is
    // checked.
    QVERIFY(
        control<QLabel>(&f.about, "LabelCrystalProjectIcons")->text().endsWith(QStringLiteral(" (Crystal Project)")));
    QVERIFY(control<QLabel>(&f.about, "LabelNuvolaIcons")->text().endsWith(QStringLiteral(" (Nuvola)")));
    f.about.close();
}

void TestFormAbout::linksLookLikeLinks()
{
    Fixture f;
    const QStringList links = {QStringLiteral("LabelCompilerLink"), QStringLiteral("LabelIdeLink"),
        QStringLiteral("LabelUPX"), QStringLiteral("Label7ZIP"), QStringLiteral("LabelNSIS"),
        QStringLiteral("LabelCrystalProjectIcons"), QStringLiteral("LabelNuvolaIcons"),
        QStringLiteral("LabelBetaTester1")};
    const QList<QLabel*> labels = control<QScrollArea>(&f.about, "ScrollBoxAbout")->findChildren<QLabel*>();
    // The stack has seven labels beside the credits panel, and the panel's two columns have 16
    // each. The fixed total makes a newly added label fail here until someone decides whether it
    // is a link.
    QCOMPARE(labels.size(), 7 + 32);
    for (QLabel* label : labels) {
        // The looks are compared with this flag in both directions, so an ordinary label that is
        // underlined, blue or shows the hand cursor fails just as a plain-looking link does.
        const bool link = links.contains(label->objectName());
        QCOMPARE(label->font().pixelSize(), 13);
        QCOMPARE(label->font().underline(), link);
        QCOMPARE(label->cursor().shape(), link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QCOMPARE(label->palette().color(QPalette::WindowText) == QColor(Qt::blue), link);
    }
}

void TestFormAbout::textsAreSetOnEveryShowing()
{
    Fixture f;
    auto* about = control<QLabel>(&f.about, "LabelAboutInfo");
    auto* usage = control<QLabel>(&f.about, "LabelUsageInfo");
    // Before the first showing the labels hold only short placeholders; the full texts come with
    // the show event, not with construction.
    QCOMPARE(about->text(), QStringLiteral("Tombolix"));
    QCOMPARE(usage->text(), QStringLiteral("Usage..."));

    const QString aboutText = bytes(tombolix::aboutText());
    const QString usageText = bytes(tombolix::usageText(tombolix::aboutlinks::makerAddress));
    // The second round proves that the texts are set on each showing and not just the first, since
    // both labels are overwritten with "stale" before it.
    for (int showing = 1; showing <= 2; ++showing) {
        // Whatever was there before, a showing puts the texts back.
        about->setText(QStringLiteral("stale"));
        usage->setText(QStringLiteral("stale"));
        f.about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.about));
        QCOMPARE(about->text(), aboutText);
        QCOMPARE(usage->text(), usageText);
        f.about.close();
    }
    QCOMPARE(about->text().split(QStringLiteral("\r\n")).size(), 6);
    const QStringList lines = usage->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 66);
    // The last line ends with the address that was handed to usageText, which shows that the
    // argument reaches the text.
    QCOMPARE(lines.last(), QStringLiteral("(%1).").arg(QString::fromUtf8(tombolix::aboutlinks::makerAddress)));
    // The split above looks only for "\r\n", so a lone "\n" would hide inside a line. The pattern
    // finds a "\n" that follows any character other than "\r".
    QVERIFY(!usage->text().contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

void TestFormAbout::clicksOpenTheirPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("handler"); // empty: the control has none
    QTest::addColumn<QString>("address"); // empty: opens nothing
    // Three kinds of row follow: a handler with an address opens a page, a handler with an empty
    // address exists but opens nothing, and an empty handler marks a control that does not react
    // at all.
    const auto row = [](const char* name, const char* handler, const char* address) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(handler) << QString::fromUtf8(address);
    };
    namespace links = tombolix::aboutlinks;
    row("ImageQuarvelLogo", "ImageQuarvelLogoClick", links::makerHomePage);
    row("BitBtnCheckVersion", "BitBtnCheckVersionClick", links::downloadPage);
    row("BitBtnVisit", "BitBtnVisitClick", links::productPage);
    row("ImageDonatePayPal", "ImageDonatePayPalClick", links::donatePayPal);
    row("ImageDonateFlattr", "ImageDonateFlattrClick", links::donateFlattr);
    row("LabelCompilerLink", "LabelCompilerLinkClick", "https://gcc.gnu.org/");
    row("LabelIdeLink", "LabelIdeLinkClick", "https://www.qt.io/");
    row("LabelUPX", "LabelUPXClick", "https://upx.github.io/");
    row("Label7ZIP", "Label7ZIPClick", "https://www.7-zip.org/");
    row("LabelNSIS", "LabelNSISClick", "https://nsis.sourceforge.io/");
    row("LabelCrystalProjectIcons", "LabelCrystalProjectIconsClick", "http://www.everaldo.com/crystal/");
    row("LabelNuvolaIcons", "LabelNuvolaIconsClick", "https://www.icon-king.com/projects/nuvola/");
    row("LabelBetaTester1", "LabelBetaTester1Click", links::betaTester);
    row("LabelMadeBy", "LabelMadeByClick", "");
    // The click goes to the contents widget inside the scroll box, while the handler is named
    // after the box itself.
    row("ScrollBoxAboutContents", "ScrollBoxAboutClick", "");
    row("LabelBetaTester2", "", "");
    row("LabelHeader", "", "");
    row("LabelCompilers", "", "");
    row("LabelBetaTesters", "", "");
    row("LabelBreak1", "", "");
    row("LabelBreak12", "", "");
    row("LabelUsageInfo", "", "");
    row("PanelSpecialThanksRight", "", "");
}

void TestFormAbout::clicksOpenTheirPages()
{
    QFETCH(QString, name);
    QFETCH(QString, handler);
    QFETCH(QString, address);
    Fixture f;
    f.about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.about));
    // The whole list of started commands is compared, so a click that opens its page twice fails
    // as well as one that opens none or the wrong one.
    const std::vector<Argv> expected = address.isEmpty() ? std::vector<Argv>{}
                                                         : std::vector<Argv>{{browser, address.toStdString()}};

    QWidget* widget = control<QWidget>(&f.about, qPrintable(name));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(f.platform.started, expected);

    // A press that ends outside the control is no click.
    f.platform.started.clear();
    // Both points count from the widget's own top left corner: (2, 2) lies inside it and (-5, -5)
    // outside.
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(-5, -5));
    QVERIFY(f.platform.started.empty());

    if (!handler.isEmpty()) {
        // The handler is looked up by name at run time, and invokeMethod returns false if no
        // invokable method has it. A renamed handler therefore fails here and not at compile time.
        QVERIFY(QMetaObject::invokeMethod(&f.about, qPrintable(handler)));
        QCOMPARE(f.platform.started, expected);
    }
    QVERIFY(f.ui.errors.isEmpty());
    QVERIFY(f.about.isVisible());
    f.about.close();
}

void TestFormAbout::linksOpenFromTheKeyboardAndForScreenReaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken"); // empty: the link's own text
    QTest::addColumn<QString>("address");
    const auto row = [](const char* name, const char* spoken, const char* address) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(spoken) << QString::fromUtf8(address);
    };
    namespace links = tombolix::aboutlinks;
    // Pictures have no text of their own to read out, so their spoken names are given here; the
    // text links leave the column empty.
    row("ImageQuarvelLogo", "Quarvel home page", links::makerHomePage);
    row("ImageDonatePayPal", "Donate with PayPal", links::donatePayPal);
    row("ImageDonateFlattr", "Donate with Flattr", links::donateFlattr);
    row("LabelCompilerLink", "", "https://gcc.gnu.org/");
    row("LabelIdeLink", "", "https://www.qt.io/");
    row("LabelUPX", "", "https://upx.github.io/");
    row("Label7ZIP", "", "https://www.7-zip.org/");
    row("LabelNSIS", "", "https://nsis.sourceforge.io/");
    row("LabelCrystalProjectIcons", "", "http://www.everaldo.com/crystal/");
    row("LabelNuvolaIcons", "", "https://www.icon-king.com/projects/nuvola/");
    row("LabelBetaTester1", "", links::betaTester);
}

void TestFormAbout::linksOpenFromTheKeyboardAndForScreenReaders()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    QFETCH(QString, address);
    Fixture f;
    f.about.show();
    // Waits for an active window, not merely an exposed one, because a widget has keyboard focus
    // only while its window is active.
    QVERIFY(QTest::qWaitForWindowActive(&f.about));
    auto* link = control<QLabel>(&f.about, qPrintable(name));
    const Argv opened{browser, address.toStdString()};

    // Enter, the keypad's Enter and Space open it as a click does; a key
    // held down opens it once.
    link->setFocus(Qt::TabFocusReason);
    QVERIFY(link->hasFocus());
    QTest::keyClick(link, Qt::Key_Return);
    QTest::keyClick(link, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(link, Qt::Key_Space);
    QTest::keyEvent(QTest::Press, link, Qt::Key_Return, Qt::NoModifier, -1);
    // The last argument marks the event as an auto-repeat, which is what a held key sends after
    // its first press. The link has to ignore it.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(link, &repeat);
    // The four starts are Return, the keypad's Enter, Space and the first press of the held
    // Return; the repeat adds none.
    QCOMPARE(f.platform.started, std::vector<Argv>(4, opened));
    // Other keys, and Enter with a modifier, open nothing.
    f.platform.started.clear();
    QTest::keyClick(link, Qt::Key_A);
    QTest::keyClick(link, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(f.platform.started.empty());

    // A screen reader sees a link, named by its text or by what the picture
    // opens, whose press action opens it once the call has returned.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
    QVERIFY(face != nullptr);
    QCOMPARE(face->role(), QAccessible::Link);
    QCOMPARE(face->text(QAccessible::Name), spoken.isEmpty() ? link->text() : spoken);
    QVERIFY(face->state().focusable);
    QAccessibleActionInterface* actions = face->actionInterface();
    QVERIFY(actions != nullptr);
    QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Opening the page inside the call would fail here. The start is left to the event loop, which
    // QTRY_COMPARE keeps running until the command appears or its time is up.
    QVERIFY(f.platform.started.empty());
    QTRY_COMPARE(f.platform.started, std::vector<Argv>{opened});

    QVERIFY(f.ui.errors.isEmpty());
    QVERIFY(f.about.isVisible());
    f.about.close();
}

void TestFormAbout::commandLineFollowsTheBrowserTemplate_data()
{
    QTest::addColumn<BrowserLookup>("lookup");
    QTest::addColumn<Argv>("argv");
    const std::string upx = "https://upx.github.io/";
    QTest::newRow("one %s") << BrowserLookup{"/usr/bin/b", "%s"} << Argv{"/usr/bin/b", upx};
    QTest::newRow("two %s") << BrowserLookup{"/usr/bin/b", "-u %s -t %s"} << Argv{"/usr/bin/b", "-u", upx, "-t", "%s"};
    QTest::newRow("no %s") << BrowserLookup{"/usr/bin/b", " -new"} << Argv{"/usr/bin/b", upx, "-new"};
    QTest::newRow("no %s, no blank") << BrowserLookup{"/usr/bin/b", "-new"} << Argv{"/usr/bin/b", upx + "-new"};
    QTest::newRow("empty path") << BrowserLookup{"", "%s"} << Argv{"", upx};
}

void TestFormAbout::commandLineFollowsTheBrowserTemplate()
{
    QFETCH(BrowserLookup, lookup);
    QFETCH(Argv, argv);
    Fixture f;
    int lookups = 0;
    // The lambda refers to locals of this test, so it is valid only until the function returns.
    f.about.setBrowserLookup([&] {
        ++lookups;
        return lookup;
    });
    QTest::mouseClick(control<QLabel>(&f.about, "LabelUPX"), Qt::LeftButton);
    QCOMPARE(f.platform.started, std::vector<Argv>{argv});
    // Looked up afresh on every click.
    QTest::mouseClick(control<QLabel>(&f.about, "LabelUPX"), Qt::LeftButton);
    QCOMPARE(lookups, 2);
    QVERIFY(f.ui.errors.isEmpty());
}

void TestFormAbout::failedBrowserStartShowsTheErrorBoxOncePerClick()
{
    Fixture f;
    f.about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.about));
    f.platform.startResult = ENOENT;
    QTest::mouseClick(control<QLabel>(&f.about, "LabelNSIS"), Qt::LeftButton);
    QCOMPARE(
        f.ui.errors, QStringList{errorBoxFor("Failed to execute /usr/bin/xdg-open https://nsis.sourceforge.io/ : 2")});

    f.about.setBrowserLookup([] { return BrowserLookup{"", "%s"}; });
    f.platform.startResult = EACCES;
    QTest::mouseClick(control<QPushButton>(&f.about, "BitBtnVisit"), Qt::LeftButton);
    QCOMPARE(f.ui.errors.size(), 2);
    QCOMPARE(f.ui.errors.last(),
        errorBoxFor(qPrintable(QStringLiteral("Failed to execute  %1 : %2")
                                   .arg(QString::fromUtf8(tombolix::aboutlinks::productPage))
                                   .arg(EACCES))));

    // The window stays open and its links still work.
    QVERIFY(f.about.isVisible());
    f.platform.startResult = 0;
    f.platform.started.clear();
    QTest::mouseClick(control<QLabel>(&f.about, "Label7ZIP"), Qt::LeftButton);
    QCOMPARE(f.platform.started, (std::vector<Argv>{{"", "https://www.7-zip.org/"}}));
    QCOMPARE(f.ui.errors.size(), 2);
    f.about.close();
}

void TestFormAbout::errorBoxCancelEndsTheProgram()
{
    // The child process fails to start the browser and answers Cancel: the
    // process must end at once with exit code 0.
    if (inChildTest()) {
        Fixture f;
        f.ui.errorAnswerOk = false;
        f.platform.startResult = ENOENT;
        QTest::mouseClick(control<QLabel>(&f.about, "LabelUPX"), Qt::LeftButton);
        ::_exit(3); // only reached when Cancel did not end the program
    }
    // The string has to match the name of this test function; the compiler will not notice if only
    // one of them is renamed.
    QCOMPARE(runChildTest("errorBoxCancelEndsTheProgram"), 0);
}

void TestFormAbout::startUpMakesTheAboutWindowWhenFirstShown()
{
    ScratchFolder dir;
    WindowServices services(dir.path());
    FakePlatform& platform = services.platform;
    FakeUi& ui = services.ui;
    const auto windows = tombolix::startApplication(platform, ui);
    QVERIFY(windows.main->findChild<TFormAbout*>() == nullptr);
    for (int showing = 1; showing <= 2; ++showing) {
        QWidget* modal = nullptr;
        // The click below does not return while the modal window is open, so the closing must be
        // queued beforehand. The timer fires inside the modal loop, notes the active window and
        // closes it, which lets the click return.
        QTimer::singleShot(0, windows.main.get(), [&] {
            modal = QApplication::activeModalWidget();
            if (modal != nullptr)
                modal->close();
        });
        QTest::mouseClick(control<QPushButton>(windows.main.get(), "BitBtnInfo"), Qt::LeftButton);
        QVERIFY(modal != nullptr);
        QCOMPARE(modal->objectName(), QStringLiteral("FormAbout"));
        // Made once and kept: the second click shows the same window.
        QCOMPARE(windows.main->findChildren<TFormAbout*>().size(), 1);
        QCOMPARE(modal, windows.main->findChild<TFormAbout*>());
    }
}

void TestFormAbout::mainWindowTakesNoInputWhileAboutIsOpen()
{
    ScratchFolder dir;
    WindowServices services(dir.path());
    FakePlatform& platform = services.platform;
    FakeUi& ui = services.ui;
    {
        tombolix::TFormMain form(platform, ui);
        // A Qt parent deletes the children it still has, which must not happen to an object on the
        // stack. Declared after the form, this window is destroyed first and has left the form by
        // then.
        TFormAbout about(platform, ui, &form);
        form.setAboutWindow(&about);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        auto* close = control<QPushButton>(&form, "BitBtnClose");
        QSignalSpy closeClicks(close, &QPushButton::clicked);
        // A click as the window system delivers it, so modality applies.
        const auto clickClose = [&] {
            // The event goes to the form's native window, so the button's centre is mapped from
            // button to form coordinates.
            QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, close->mapTo(&form, close->rect().center()));
        };

        for (int showing = 1; showing <= 2; ++showing) {
            // Runs inside the About window's modal loop; it always closes
            // the window so that a failure cannot hang the test.
            bool checked = false;
            QWidget* modal = nullptr;
            bool aboutShown = false;
            bool formStillOpen = false;
            // The lambda only records what it sees. A QVERIFY in here would return from the lambda
            // alone, skip about.close() and leave the modal loop running, so the checks wait until
            // the click has returned.
            QTimer::singleShot(0, &about, [&] {
                checked = true;
                modal = QApplication::activeModalWidget();
                aboutShown = about.isVisible();
                clickClose();
                formStillOpen = form.isVisible();
                about.close();
            });
            QTest::mouseClick(control<QPushButton>(&form, "BitBtnInfo"), Qt::LeftButton);
            // Checked first, because the other recorded values mean nothing if the timer never
            // ran.
            QVERIFY(checked);
            QCOMPARE(modal, &about);
            QVERIFY(aboutShown);
            QCOMPARE(closeClicks.size(), 0);
            QVERIFY(formStillOpen);
            QVERIFY(!about.isVisible());
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
            QCOMPARE(control<QLabel>(&about, "LabelAboutInfo")->text(), bytes(tombolix::aboutText()));
        }

        // Once it is closed, the same click reaches the main window.
        clickClose();
        // The count also proves that the helper hits the button and the spy hears it, so the zeros
        // above mean blocked input and not a missed click.
        QCOMPARE(closeClicks.size(), 1);
        waitUntilIdle(form); // the settings are saved first
        QVERIFY(!form.isVisible());
    }
    // Stands after the block so that errors reported while the two windows are destroyed count
    // too.
    QVERIFY(ui.errors.isEmpty());
}

// Supplies main(), which creates the application object and runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormAbout)
#include "tst_formabout.moc"
