// The main window as a user meets it: title, controls, dialogs, handlers,
// closing and the error box.
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace testing_support;
using tombolix::TFormMain;

class TestFormMainShell : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowTitleSizeAndFlags();
    void controlsCarryTheirCaptionsAndHints_data();
    void controlsCarryTheirCaptionsAndHints();
    void tabOrderFollowsTheLayout();
    void dialogsAreConfigured();
    void cancelledDialogsChangeNothing();
    void closingClosesTheWindow();
    void errorBoxCancelEndsTheProgram();

private:
    std::unique_ptr<ScratchFolder> dir_;
};

// For a test with data, QtTest runs the _data function before the first init, so dir_ must not be
// used there.
void TestFormMainShell::init()
{
    dir_ = std::make_unique<ScratchFolder>();
}

void TestFormMainShell::cleanup()
{
    // The test's own form and services are locals and already gone here, so the folder outlives
    // whatever used it.
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestFormMainShell::windowTitleSizeAndFlags()
{
    WindowServices f(dir_->path());
    TFormMain form(f.platform, f.ui);
    QCOMPARE(form.objectName(), QStringLiteral("FormMain"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tombolix By Quarvel"));
    // The design's 618 x 521, grown by the least the style needs (the
    // layout test checks how much).
    QVERIFY(form.width() >= 618 && form.width() <= 618 + 16);
    // Growth is accepted in one direction: 521 to 537 passes, while 520 or 538 fails.
    QVERIFY(form.height() >= 521 && form.height() <= 521 + 16);
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.windowIcon().isNull());
    // Building the form must not have reported an error.
    QVERIFY(f.ui.errors.isEmpty());
}

void TestFormMainShell::controlsCarryTheirCaptionsAndHints_data()
{
    // The columns must be added in the order in which row streams its values, and QFETCH finds
    // them by these names and types.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QRect>("geometry");
    // The control's name serves twice: as the row's tag, which a failure message shows, and as the
    // object name the test searches for. Tags should therefore stay unique.
    const auto row = [](const char* name, const char* caption, const char* hint, QRect geometry) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << QString::fromLatin1(hint)
                            << geometry;
    };
    // Places as the design gives them: inside a group box, from the corner
    // of its client area.
    row("BitBtnAddCompetitors", "Add competitors", "Load a competitor file", QRect(38, 4, 172, 37));
    // An empty caption on a button is still compared, so this one must show no text, just its
    // glyph.
    row("BitBtnSaveCompetitors", "", "Save all competitors", QRect(214, 4, 37, 37));
    row("BitBtnClearAllCompetitors", "", "Clear all competitors", QRect(254, 4, 37, 37));
    row("BitBtnMakeExtractions", "Make extractions", "Extract winners", QRect(38, 4, 172, 37));
    row("BitBtnSaveWinners", "", "Save all winners", QRect(214, 4, 37, 37));
    row("BitBtnClearAllWinners", "", "Clear all winners", QRect(254, 3, 37, 37));
    row("BitBtnClose", "Close", "Close", QRect(8, 466, 101, 37));
    row("BitBtnInfo", "Info", "Information", QRect(512, 466, 101, 37));
    // An empty hint skips the exact comparison, but the button must still have some tool tip.
    row("BitBtnProfileLoad", "Load", "", QRect(8, 0, 101, 37));
    row("BitBtnProfileSave", "Save", "", QRect(142, 0, 101, 37));
    row("GroupBoxPlayers", "Competitors", "", QRect(8, 8, 300, 312));
    row("GroupBoxWinners", "Winners", "", QRect(312, 8, 300, 312));
    row("GroupBoxSettings", "Settings", "", QRect(8, 320, 604, 128));
    row("GroupBoxProfiles", "Profiles", "", QRect(184, 450, 256, 64));
    row("LabelParseFrom", "Parse from :", "", QRect(14, 7, 71, 17));
    row("LabelParseTo", "to", "", QRect(184, 7, 12, 17));
    row("LabelHowManyWinners", "How many winners :", "", QRect(14, 39, 126, 17));
    row("LabelExcludedCompetitors", "Excluded competitors (one per line) :", "", QRect(304, 0, 229, 17));
    row("CheckBoxAllowDuplicateWinners", "Allow duplicate winners", "", QRect(14, 60, 156, 21));
    row("CheckBoxEnableVisualEffect", "Enable visual effect", "", QRect(14, 88, 131, 21));
    row("MemoPlayers", "", "", QRect(0, 48, 296, 246));
    row("MemoWinners", "", "", QRect(0, 48, 296, 246));
    row("MemoExcludedCompetitors", "", "", QRect(304, 24, 296, 80));
    row("EditParseFrom", "", "", QRect(94, 0, 80, 25));
    row("EditParseTo", "", "", QRect(205, 0, 80, 25));
    row("SpinEditHowManyWinners", "", "", QRect(158, 32, 65, 25));
    // A label row without a caption stands for a picture: the test then asks for a pixmap instead
    // of a text, and for the exact size.
    row("Image1", "", "", QRect(6, 12, 26, 28));
    row("Image2", "", "", QRect(6, 13, 26, 28));
}

// Runs once per row with a new window. It checks place, then size, then content, and picks the
// size and content rules by the widget's class.
void TestFormMainShell::controlsCarryTheirCaptionsAndHints()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QRect, geometry);
    WindowServices f(dir_->path());
    TFormMain form(f.platform, f.ui);
    // The search goes through all levels of children and gives null for an unknown name, so the
    // pointer is checked before its first use.
    QWidget* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // The style decides where a group box's client area starts; a label
    // grown to its text pushes what follows on its row, and a box that had
    // to grow moves what lies below it (the layout test checks by how much).
    auto* box = qobject_cast<QGroupBox*>(widget->parentWidget());
    // The widget's position counts from its parent's corner, the row's from the client area. If
    // the contents started at (1, 18), a button at (39, 22) would give (38, 4), as its row
    // expects.
    const QPoint at = widget->pos() - (box ? box->contentsRect().topLeft() : QPoint());
    QVERIFY2(at.x() >= geometry.x() && at.x() <= geometry.x() + 16, qPrintable(name));
    QVERIFY2(at.y() >= geometry.y() && at.y() <= geometry.y() + 16, qPrintable(name));
    // A picture label has no caption and so falls through to the exact size check at the end.
    if (qobject_cast<QLabel*>(widget) && !caption.isEmpty()) {
        // Labels size themselves to their text.
        QVERIFY(widget->width() >= widget->sizeHint().width());
    } else if (qobject_cast<QCheckBox*>(widget)) {
        // The larger of the design's width and the text's need is the lower limit: for a design of
        // 156 and a text needing 170, 160 would fail.
        QVERIFY(widget->width() >= std::max(geometry.width(), widget->sizeHint().width()));
        QCOMPARE(widget->height(), geometry.height());
    } else if (qobject_cast<QGroupBox*>(widget) || name == QStringLiteral("MemoPlayers")
        || name == QStringLiteral("MemoWinners")) {
        // The difference may go both ways here, because a list gives up room when its box's title
        // and frame take more: 296 wide accepts 280 to 312.
        QVERIFY(std::abs(widget->width() - geometry.width()) <= 16);
        QVERIFY(std::abs(widget->height() - geometry.height()) <= 16);
    } else {
        QCOMPARE(widget->size(), geometry.size());
    }
    // Edits, memos and the spin box match none of these classes, so for them the test ends with
    // place and size.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(button->text(), caption);
        if (!hint.isEmpty())
            QCOMPARE(button->toolTip(), hint);
        QVERIFY2(!button->toolTip().isEmpty(), "every button shows a hint");
        QVERIFY2(!button->icon().isNull(), "every button shows a glyph");
        // A button without text gives a screen reader nothing to read unless it has an accessible
        // name.
        QVERIFY(!button->accessibleName().isEmpty());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (!caption.isEmpty())
            QCOMPARE(label->text(), caption);
        else
            QVERIFY(!label->pixmap().isNull());
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        QCOMPARE(group->title(), caption);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        QCOMPARE(check->text(), caption);
    }
}

void TestFormMainShell::tabOrderFollowsTheLayout()
{
    WindowServices f(dir_->path());
    TFormMain form(f.platform, f.ui);
    const char* order[] = {"BitBtnAddCompetitors", "BitBtnSaveCompetitors", "BitBtnClearAllCompetitors", "MemoPlayers",
        "BitBtnMakeExtractions", "BitBtnSaveWinners", "BitBtnClearAllWinners", "MemoWinners", "EditParseFrom",
        "EditParseTo", "SpinEditHowManyWinners", "CheckBoxAllowDuplicateWinners", "CheckBoxEnableVisualEffect",
        "MemoExcludedCompetitors", "BitBtnClose", "BitBtnInfo", "BitBtnProfileLoad", "BitBtnProfileSave"};
    // Stops one short of the end because each step reads order[i + 1]. The 18 names give 17 pairs,
    // and the way from the last back to the first is not checked.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* from = control<QWidget>(&form, order[i]);
        // Qt's focus chain is a ring of all widgets in the window, including labels and boxes that
        // take no focus, so those are skipped to reach the next real tab stop.
        QWidget* next = from->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        // Spin boxes own an inner line edit that sits in the chain.
        if (next && next->parentWidget() == from)
            next = next->nextInFocusChain();
        // A missing successor compares as an empty name, which fails with a readable message
        // instead of a crash.
        QCOMPARE(next ? next->objectName() : QString(), QString::fromLatin1(order[i + 1]));
    }
}

void TestFormMainShell::dialogsAreConfigured()
{
    WindowServices f(dir_->path());
    TFormMain form(f.platform, f.ui);
    // An empty filter means the filters are not checked, while an empty suffix is compared and
    // must be empty in the dialog too.
    struct Expect {
        QFileDialog* dialog;
        const char* title;
        QString filter;
        QString suffix;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
    } expects[] = {
        {form.OpenDialogAddPlayers(), "Open competitors text file", QString(), QString(), QFileDialog::AcceptOpen,
            QFileDialog::ExistingFiles},
        {form.SaveDialogPlayers(), "Save competitors as", QStringLiteral("txt (*.txt)"), QStringLiteral("txt"),
            QFileDialog::AcceptSave, QFileDialog::AnyFile},
        {form.SaveDialogWinners(), "Save winners as", QStringLiteral("txt (*.txt)"), QStringLiteral("txt"),
            QFileDialog::AcceptSave, QFileDialog::AnyFile},
        {form.OpenDialogProfileLoad(), "Load new profile", QStringLiteral("ini (*.ini)"), QStringLiteral("ini"),
            QFileDialog::AcceptOpen, QFileDialog::AnyFile},
        {form.SaveDialogProfileSave(), "Save profile as", QStringLiteral("ini (*.ini)"), QStringLiteral("ini"),
            QFileDialog::AcceptSave, QFileDialog::AnyFile},
    };
    for (const auto& e : expects) {
        QVERIFY(e.dialog);
        QCOMPARE(e.dialog->windowTitle(), QString::fromLatin1(e.title));
        QCOMPARE(e.dialog->defaultSuffix(), e.suffix);
        QCOMPARE(e.dialog->acceptMode(), e.accept);
        // ExistingFiles lets the user pick several competitor files at once; AnyFile also accepts
        // a name that does not exist yet.
        QCOMPARE(e.dialog->fileMode(), e.mode);
        QCOMPARE(e.dialog->viewMode(), QFileDialog::Detail);
        // With this option Qt's dialog does not ask before an existing file is chosen for saving.
        QVERIFY(e.dialog->testOption(QFileDialog::DontConfirmOverwrite));
        if (!e.filter.isEmpty())
            QCOMPARE(e.dialog->nameFilters(), QStringList{e.filter});
    }
}

void TestFormMainShell::cancelledDialogsChangeNothing()
{
    WindowServices f(dir_->path());
    TFormMain form(f.platform, f.ui);
    // Paired with titles by index: buttons[i] must open the dialog named titles[i], so both lists
    // change together.
    const char* buttons[] = {
        "BitBtnAddCompetitors", "BitBtnSaveCompetitors", "BitBtnSaveWinners", "BitBtnProfileLoad", "BitBtnProfileSave"};
    const char* titles[] = {
        "Open competitors text file", "Save competitors as", "Save winners as", "Load new profile", "Save profile as"};
    control<QPlainTextEdit>(&form, "MemoExcludedCompetitors")->setPlainText(QStringLiteral("Bob"));
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        // The answer has to be waiting before the click, since the click is what asks for it.
        f.ui.cancelNext(QString::fromLatin1(titles[i]));
        QTest::mouseClick(control<QPushButton>(&form, buttons[i]), Qt::LeftButton);
    }
    // Five clicks must have asked exactly five times, and the empty answers below show that each
    // prepared answer was used up.
    QCOMPARE(f.ui.dialogTitles.size(), 5);
    QVERIFY(f.ui.answers.empty());
    QVERIFY(f.ui.errors.isEmpty());
    // The memo holds "Bob", yet the form's own excluded list must stay empty: a cancelled dialog
    // must not take the text over.
    QCOMPARE(form.excludedPlayers().size(), std::size_t{0});
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{});
}

void TestFormMainShell::closingClosesTheWindow()
{
    WindowServices f(dir_->path());
    TFormMain form(f.platform, f.ui);
    form.show();
    // Without this wait the last check could pass for a window that never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(control<QPushButton>(&form, "BitBtnClose"), Qt::LeftButton);
    waitUntilIdle(form);
    QVERIFY(!form.isVisible());
    QVERIFY(f.ui.errors.isEmpty());
}

void TestFormMainShell::errorBoxCancelEndsTheProgram()
{
    // The child process shows a failure and answers Cancel: the process must
    // end at once with exit code 0.
    if (inChildTest()) {
        // This branch runs in the child, which the parent starts at the bottom of this function by
        // the test's name. That string must follow if the function is renamed.
        WindowServices f(dir_->path());
        f.ui.errorAnswerOk = false;
        // A competitor file that does not exist fails the load.
        f.ui.confirmNext({dir_->path() + QStringLiteral("/missing.txt")});
        TFormMain form(f.platform, f.ui);
        QTest::mouseClick(control<QPushButton>(&form, "BitBtnAddCompetitors"), Qt::LeftButton);
        waitUntilIdle(form);
        ::_exit(3); // only reached when Cancel did not end the program
    }
    // The code 3 keeps a survivor apart from a proper end: a child that simply returned from a
    // passing test would also exit with 0.
    QCOMPARE(runChildTest("errorBoxCancelEndsTheProgram"), 0);
}

QTEST_MAIN(TestFormMainShell)
#include "tst_formmain_shell.moc"
