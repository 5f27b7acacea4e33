// Both windows without a mouse and through a screen reader's eyes: Tab walks
// every control in the design's order, every control has a name, and the
// competitor list, which paints its own text, reads as text.
#include "about/unitabout.h"
#include "app/linesview.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "ui/accessibility.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <utility>

#include <memory>

using namespace testing_support;

// Drives the main window and the about window with key events and Qt's accessibility interfaces,
// and compares the answers with fixed names, orders and wording. Each test builds its own windows
// on the services that init() prepares, so no window state passes from one test to the next.
// tabWalk() and tabStops() work as a pair: one gives the order that Tab really takes, the other
// counts what Tab ought to reach. Tests that load names or draw winners call waitUntilIdle()
// before they read a result, because that work ends through the event loop.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init() before and cleanup() after each of the other slots, which it finds by
    // their being private slots; a test function declared elsewhere in the class would not run.
    void init();
    void cleanup();
    void tabWalksTheDesignOrder();
    void everyControlHasAName();
    void competitorListReadsAsText();
    void focusShowsOnTheAboutLinksAndText();
    void blankLabelsAreLeftUnread();
    void fieldsAndWindowReadAsWhatTheyAre();
    void loadsClearsAndDrawsAreAnnounced();
    void bothListsReadLineByLineFromTheKeyboard();

private:
    std::unique_ptr<ScratchFolder> dir_;
    // Built from the path of dir_, so init() must make dir_ first. The windows take its platform
    // and ui, so it has to outlive every window of a test; the windows are locals, which sees to
    // that.
    std::unique_ptr<WindowServices> services_;
};

namespace {

// The control that has the focus; a spin box's inner edit counts as the box.
QString focused()
{
    // Null when no control has the focus, as in an inactive window; the result is then a text that
    // matches no object name, so a comparison fails instead of crashing.
    QWidget* widget = QApplication::focusWidget();
    if (widget && qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
        widget = widget->parentWidget();
    return widget ? widget->objectName() : QStringLiteral("<none>");
}

// Presses Tab from `first` until the focus comes back to it.
QStringList tabWalk(QWidget* window, const char* first)
{
    // Key events go to the focus widget, which exists only in an active window. If activation
    // fails, the one-entry list makes the caller's comparison fail and show the reason.
    window->show();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("<window not active>")};
    control<QWidget>(window, first)->setFocus(Qt::TabFocusReason);
    QStringList seen{focused()};
    // The bound ends the walk when Tab never comes back to the first control, for instance when a
    // text field swallows it. The main window's 19 stops need 19 presses: 18 add a name and the
    // last one returns to the start.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (focused() == seen.first())
            break;
        seen << focused();
    }
    window->close();
    return seen;
}

// The controls a keyboard user can reach, the inner parts of Qt's own
// composite controls aside.
QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> stops;
    // isHidden() tells only of a control that is hidden itself, not of one whose window is not
    // shown. The list is therefore the same for a window that tabWalk() has closed again and for
    // one that was never shown.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // The focus policy is a set of bits, so this test also takes in strong and wheel focus,
        // which contain the Tab bit. A spin box's inner edit is left out because focused() reports
        // it as the box.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden()
            && !qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            stops << widget;
    }
    return stops;
}

// Every interface below `face`, depth first.
void collect(QAccessibleInterface* face, QList<QAccessibleInterface*>& all)
{
    for (int i = 0; i < face->childCount(); ++i) {
        // An interface may return null for a child it cannot describe; such a child is skipped,
        // together with whatever is below it.
        QAccessibleInterface* child = face->child(i);
        if (child == nullptr)
            continue;
        all << child;
        collect(child, all);
    }
}

// What the window looks like over a control and a few pixels round it.
QImage around(QWidget* window, QWidget* widget)
{
    // The control may sit several parents deep, so its corner is mapped to the window's
    // coordinates, which grab() expects. The four pixels on each side take in a focus frame
    // painted just outside the control.
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab(area.adjusted(-4, -4, 4, 4)).toImage();
}

} // namespace

// make_unique builds the new folder before the assignment drops an old one, so the reset in
// cleanup() matters: without it two scratch folders would overlap, each claiming to be the current
// folder.
void TestAccessibility::init()
{
    dir_ = std::make_unique<ScratchFolder>();
    services_ = std::make_unique<WindowServices>(dir_->path());
}

// Runs after the test function has returned, when its local windows are already destroyed; a
// window that is still shown here was left behind by something else.
void TestAccessibility::cleanup()
{
    dir_.reset();
    verifyNoWindowLeftOpen();
}

// The order and the count check different things. The walk proves the sequence; the size of
// tabStops() reveals a control that accepts Tab focus but that the walk never lands on. A new
// focusable control has to be added to the list here.
void TestAccessibility::tabWalksTheDesignOrder()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    const QStringList mainOrder{QStringLiteral("BitBtnAddCompetitors"), QStringLiteral("BitBtnSaveCompetitors"),
        QStringLiteral("BitBtnClearAllCompetitors"), QStringLiteral("MemoPlayers"),
        QStringLiteral("BitBtnMakeExtractions"), QStringLiteral("BitBtnSaveWinners"),
        QStringLiteral("BitBtnClearAllWinners"), QStringLiteral("MemoWinners"), QStringLiteral("EditParseFrom"),
        QStringLiteral("EditParseTo"), QStringLiteral("SpinEditHowManyWinners"),
        QStringLiteral("CheckBoxAllowDuplicateWinners"), QStringLiteral("CheckBoxEnableVisualEffect"),
        QStringLiteral("MemoExcludedCompetitors"), QStringLiteral("BitBtnClose"), QStringLiteral("BitBtnInfo"),
        QStringLiteral("BitBtnProfileLoad"), QStringLiteral("BitBtnProfileSave"),
        // Beyond the design's controls, after them: the button of the other
        // actions.
        QStringLiteral("ToolButtonCheckable")};
    QCOMPARE(tabWalk(&form, "BitBtnAddCompetitors"), mainOrder);
    QCOMPARE(tabStops(&form).size(), mainOrder.size());

    tombolix::TFormAbout about(services_->platform, services_->ui, nullptr);
    const QStringList aboutOrder{QStringLiteral("BitBtnCheckVersion"), QStringLiteral("BitBtnVisit"),
        QStringLiteral("ScrollBoxAbout"), QStringLiteral("LabelCompilerLink"), QStringLiteral("LabelIdeLink"),
        QStringLiteral("LabelUPX"), QStringLiteral("Label7ZIP"), QStringLiteral("LabelNSIS"),
        QStringLiteral("LabelCrystalProjectIcons"), QStringLiteral("LabelNuvolaIcons"),
        QStringLiteral("LabelBetaTester1"), QStringLiteral("ImageDonateFlattr"), QStringLiteral("ImageDonatePayPal"),
        QStringLiteral("ImageQuarvelLogo")};
    QCOMPARE(tabWalk(&about, "BitBtnCheckVersion"), aboutOrder);
    QCOMPARE(tabStops(&about).size(), aboutOrder.size());
}

// Neither window is shown, since names can be queried without that. Nameless controls are gathered
// first, so that one failure lists them all; a name of blanks only counts as none.
void TestAccessibility::everyControlHasAName()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    tombolix::TFormAbout about(services_->platform, services_->ui, nullptr);
    QStringList nameless;
    for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&about)}) {
        for (QWidget* stop : tabStops(window)) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(stop);
            if (face == nullptr || face->text(QAccessible::Name).trimmed().isEmpty())
                nameless << stop->objectName();
        }
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char(' '))));
}

void TestAccessibility::competitorListReadsAsText()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    auto* list = control<tombolix::TLinesView>(&form, "MemoPlayers");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    QVERIFY(face != nullptr);
    // Fetched once and used through the load and the clearing below, so the interface must follow
    // the list's present content and not keep a copy from its first use.
    QAccessibleTextInterface* text = face->textInterface();
    QVERIFY(text != nullptr);
    QVERIFY(face->state().readOnly);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Competitors"));
    QCOMPARE(text->characterCount(), 0);

    QFile file(dir_->filePath(QStringLiteral("c.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The last name ends in a two-byte UTF-8 letter that must count as one character.
    file.write("Ann\nBob\nZo\xc3\xab\n");
    file.close();
    form.AddPlayersFiles({QFile::encodeName(file.fileName()).toStdString()});
    waitUntilIdle(form);
    const QString shown = list->toPlainText();
    QCOMPARE(shown, QStringLiteral("1 Ann\n2 Bob\n3 Zo\u00eb"));
    QCOMPARE(text->characterCount(), shown.size());
    QCOMPARE(text->text(0, text->characterCount()), shown);
    // Offsets run over the shown text, line numbers and line ends included: "1 Ann" with its line
    // end fills 0 to 5, "2 Bob" begins at 6, so "Bob" begins at 8, and the end offset 13 is not
    // included.
    QCOMPARE(text->text(8, 13), QStringLiteral("Bob\n3"));
    int start = -1;
    int end = -1;
    // Offset 7 lies within the second line, which spans 6 up to but not including 12, its line end
    // being part of it.
    QCOMPARE(text->textAtOffset(7, QAccessible::LineBoundary, &start, &end), QStringLiteral("2 Bob\n"));
    QCOMPARE(start, 6);
    QCOMPARE(end, 12);
    // The offset just past the last character, 17 here, still belongs to the last line, where a
    // caret at the end of the text stands.
    QCOMPARE(text->textAtOffset(static_cast<int>(shown.size()), QAccessible::LineBoundary, &start, &end),
        QStringLiteral("3 Zo\u00eb"));

    // A new list is read anew.
    QTest::mouseClick(control<QWidget>(&form, "BitBtnClearAllCompetitors"), Qt::LeftButton);
    QCOMPARE(text->characterCount(), 0);
    // A range beyond the end of the now empty text gives an empty string.
    QCOMPARE(text->text(0, 10), QString());
}

// Compares pictures of the same control with and without the focus, so it does not depend on how
// the frame is drawn, only on its being visible.
void TestAccessibility::focusShowsOnTheAboutLinksAndText()
{
    tombolix::TFormAbout about(services_->platform, services_->ui, nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    auto* box = control<QScrollArea>(&about, "ScrollBoxAbout");
    // Each reached with Tab from the stop before it, which the box scrolls
    // into sight; the frame shows with the focus and goes with it.
    for (const auto& [from, name] :
        {std::pair{"BitBtnVisit", "ScrollBoxAbout"}, std::pair{"ScrollBoxAbout", "LabelCompilerLink"},
            std::pair{"LabelNuvolaIcons", "LabelBetaTester1"}, std::pair{"ImageDonateFlattr", "ImageDonatePayPal"}}) {
        QWidget* widget = control<QWidget>(&about, name);
        control<QWidget>(&about, from)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(widget->hasFocus(), name);
        // The scroll box itself and controls outside it have no need to be scrolled to; for those
        // inside, the whole rectangle must lie in the viewport, not just a part.
        if (widget != box && box->isAncestorOf(widget))
            QVERIFY2(
                box->viewport()->rect().contains(QRect(widget->mapTo(box->viewport(), QPoint(0, 0)), widget->size())),
                name);
        // Must be taken before Shift+Tab moves the focus away, as the later picture is compared
        // with it.
        const QImage focused = around(&about, widget);
        QTest::keyClick(widget, Qt::Key_Backtab);
        QVERIFY2(!widget->hasFocus(), name);
        QVERIFY2(around(&about, widget) != focused, name);
    }
    about.close();
}

// Walks the whole accessible tree and then checks each label in both directions: one with text or
// a picture must be in the tree, a blank one must not.
void TestAccessibility::blankLabelsAreLeftUnread()
{
    tombolix::TFormAbout about(services_->platform, services_->ui, nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QList<QAccessibleInterface*> all;
    collect(QAccessible::queryAccessibleInterface(&about), all);
    QSet<QObject*> read;
    for (QAccessibleInterface* face : all) {
        read.insert(face->object());
        // Also fails for an interface with no widget behind it, since a null widget has no
        // ancestor.
        QCOMPARE(about.isAncestorOf(qobject_cast<QWidget*>(face->object())), true);
        // The links must agree both ways: a child that the walk found must be found again by its
        // own parent, or a screen reader could lose its place when it moves to a sibling.
        QCOMPARE(face->parent()->indexOfChild(face) >= 0, true);
    }
    int blanks = 0;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        const bool blank = label->text().trimmed().isEmpty() && label->pixmap().isNull();
        blanks += blank ? 1 : 0;
        // The two flags must differ: read and not blank, or blank and not read.
        QVERIFY2(read.contains(label) != blank, qPrintable(label->objectName()));
    }
    // Keeps the test from passing without a single blank label to check. Adding or removing a
    // blank label in the about window changes this number.
    QCOMPARE(blanks, 20);
    about.close();
}

void TestAccessibility::fieldsAndWindowReadAsWhatTheyAre()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Window);
    // A field is read by its label when it has one.
    for (const auto& [field, name] :
        {std::pair{"EditParseFrom", "Parse from :"}, std::pair{"EditParseTo", "Parse to"}}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control<QWidget>(&form, field));
        QStringList labels;
        // Other kinds of object can label a field too; only real labels are counted, and the exact
        // list then demands one and no more.
        for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
            if (qobject_cast<QLabel*>(label->object()))
                labels << label->text(QAccessible::Name);
        }
        QCOMPARE(labels, QStringList{QString::fromLatin1(name)});
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(control<QWidget>(&form, "EditParseTo"))->text(QAccessible::Name),
        QStringLiteral("Parse to"));
}

// Follows a single window through a fixed chain of steps, each building on the names and winners
// left by the one before, so the steps cannot be reordered freely.
void TestAccessibility::loadsClearsAndDrawsAreAnnounced()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    auto* announcer = control<tombolix::Announcer>(&form, "Announcer");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(announcer);
    QCOMPARE(face->role(), QAccessible::Notification);
    // The announcer exists for screen readers only: too small to notice, painting no background
    // and outside the Tab order.
    QVERIFY(announcer->width() <= 1 && announcer->height() <= 1);
    QVERIFY(!announcer->autoFillBackground());
    QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
    // Connected before the first load, so that no announcement is missed.
    QSignalSpy said(announcer, &tombolix::Announcer::announced);
    // Returns what was announced since the last call and empties the record, so each step has to
    // be followed by a call or its words turn up in the next one. If the accessible name differs
    // from the last announcement, an extra entry is added, which makes the comparison fail and
    // shows the name.
    const auto heard = [&said, face] {
        QStringList words;
        for (const QList<QVariant>& arguments : std::as_const(said))
            words << arguments.value(0).toString();
        said.clear();
        // What a screen reader reads when it looks.
        if (!words.isEmpty() && face->text(QAccessible::Name) != words.last())
            words << QStringLiteral("<named %1>").arg(face->text(QAccessible::Name));
        return words;
    };

    QFile file(dir_->filePath(QStringLiteral("c.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Ann\nBob\nCy\n");
    file.close();
    const std::vector<std::string> files{QFile::encodeName(file.fileName()).toStdString()};
    form.AddPlayersFiles(files);
    waitUntilIdle(form);
    QCOMPARE(heard(),
        QStringList{
            QStringLiteral("3 competitors; 3 lines read: 3 new competitors, 0 repeats, 0 excluded, 0 with no name")});
    // Names already there are not added again; the count is said again,
    // with what became of this load's lines.
    form.AddPlayersFiles(files);
    waitUntilIdle(form);
    QCOMPARE(heard(),
        QStringList{
            QStringLiteral("3 competitors; 3 lines read: 0 new competitors, 3 repeats, 0 excluded, 0 with no name")});
    // A cancelled dialog loads nothing and says nothing.
    services_->ui.cancelNext();
    QTest::mouseClick(control<QWidget>(&form, "BitBtnAddCompetitors"), Qt::LeftButton);
    waitUntilIdle(form);
    QCOMPARE(heard(), QStringList{});

    auto* winners = control<QSpinBox>(&form, "SpinEditHowManyWinners");
    // Two counts, to cover both the plural and the singular wording.
    for (const auto& [count, words] : {std::pair{2, "2 winners drawn"}, std::pair{1, "1 winner drawn"}}) {
        winners->setValue(count);
        QTest::mouseClick(control<QWidget>(&form, "BitBtnMakeExtractions"), Qt::LeftButton);
        waitUntilIdle(form);
        QCOMPARE(heard(), QStringList{QString::fromLatin1(words)});
    }
    // A draw the counts refuse says so in its box, and nothing more.
    winners->setValue(4);
    QTest::mouseClick(control<QWidget>(&form, "BitBtnMakeExtractions"), Qt::LeftButton);
    waitUntilIdle(form);
    QCOMPARE(services_->ui.messages.size(), 1);
    QCOMPARE(heard(), QStringList{});

    QTest::mouseClick(control<QWidget>(&form, "BitBtnClearAllWinners"), Qt::LeftButton);
    // There is no wait here, so the clearing must be announced within the click itself.
    QCOMPARE(heard(), QStringList{QStringLiteral("All winners cleared")});
    QTest::mouseClick(control<QWidget>(&form, "BitBtnClearAllCompetitors"), Qt::LeftButton);
    QCOMPARE(heard(), QStringList{QStringLiteral("All competitors cleared")});
    // A single name is one competitor.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Dee\n");
    file.close();
    form.AddPlayersFiles(files);
    waitUntilIdle(form);
    QCOMPARE(heard(),
        QStringList{
            QStringLiteral("1 competitor; 1 line read: 1 new competitor, 0 repeats, 0 excluded, 0 with no name")});
}

// Two names and two winners without duplicates give known line counts: a heading and two lines in
// one list, two lines in the other.
void TestAccessibility::bothListsReadLineByLineFromTheKeyboard()
{
    tombolix::TFormMain form(services_->platform, services_->ui);
    QFile file(dir_->filePath(QStringLiteral("c.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("alpha\nbravo\n");
    file.close();
    form.AddPlayersFiles({QFile::encodeName(file.fileName()).toStdString()});
    waitUntilIdle(form);
    control<QSpinBox>(&form, "SpinEditHowManyWinners")->setValue(2);
    control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners")->setChecked(false);
    QTest::mouseClick(control<QWidget>(&form, "BitBtnMakeExtractions"), Qt::LeftButton);
    waitUntilIdle(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Reads as a screen reader does after a caret move: it takes the caret's offset and asks for
    // the line around it. Trimming drops the line end, which the last line does not have.
    const auto lineAtCaret = [](QWidget* list) {
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(list)->textInterface();
        int start = -1;
        int end = -1;
        return text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end).trimmed();
    };
    // Tab reaches each list; Ctrl+Home, then Down walks its lines.
    auto* winners = control<QWidget>(&form, "MemoWinners");
    // Starts on the stop before the list, so that a single Tab has to land on it.
    control<QWidget>(&form, "BitBtnClearAllWinners")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), winners);
    // Puts the caret at a known place, as the load or the draw may have left it elsewhere.
    QTest::keyClick(winners, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY2(lineAtCaret(winners).startsWith(QStringLiteral("Extraction : ")), qPrintable(lineAtCaret(winners)));
    QTest::keyClick(winners, Qt::Key_Down);
    // Only the number is checked, because which name comes first depends on the draw. The
    // competitors below keep the order of the file, so their lines are compared whole.
    QVERIFY(lineAtCaret(winners).startsWith(QStringLiteral("1 ")));
    QTest::keyClick(winners, Qt::Key_Down);
    QVERIFY(lineAtCaret(winners).startsWith(QStringLiteral("2 ")));

    auto* competitors = control<QWidget>(&form, "MemoPlayers");
    control<QWidget>(&form, "BitBtnClearAllCompetitors")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), competitors);
    QTest::keyClick(competitors, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(lineAtCaret(competitors), QStringLiteral("1 alpha"));
    QTest::keyClick(competitors, Qt::Key_Down);
    QCOMPARE(lineAtCaret(competitors), QStringLiteral("2 bravo"));
    form.close();
    // Lets anything the close has started come to its end before the form is destroyed and
    // cleanup() looks for open windows.
    waitUntilIdle(form);
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its generated meta-object code has to be included after it.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
