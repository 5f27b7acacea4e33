// The settings as a user meets them: Settings.ini at start and close, where
// it lives, the two profile buttons and what a bad file does to the window.
#include "app/memolines.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "settings/settingsfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing_support;
using tombolix::TFormMain;

namespace {

// What a window shows with nothing loaded. The rows with zero lines or a winner count below 1
// expect it too, so it stands for empty markers, 1 winner, both boxes unticked and no exclusions.
const Shown kDefaults{};
// The values run in the order of the file's keys: start marker, end marker, winners, duplicates,
// effect, exclusions. The last one is the whole text of the exclusion box, one line per
// competitor.
const Shown kSaved{QStringLiteral(">by *"), QString(), 3, false, true, QStringLiteral("Bob\nAnn")};

// Set only for the child process that readOnlyProbeFileMakesTheFolderUnwritable() launches. Its
// value is the parent's root folder, so that both processes look at the same files, and its
// presence tells the child not to launch another.
const char* kSettingsChild = "TOMBOLIX_SETTINGS_CHILD_ROOT";

} // namespace

// Most tests follow one path: put a file under root_, build a window with start(), change its
// controls, close it with the helper, then compare bytes on disk or what a second window shows. Qt
// Test uses one object for the whole run and calls init() and cleanup() around each test and each
// data row, so whatever a test changes in the members below has to be reset in init().
class TestFormMainSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartShowsDefaultsAndCreatesNothing();
    void closeWritesTheFileTheNextStartShows();
    void startAndCloseWithoutEditsKeepEveryByte();
    void aCloseSavesEveryChangeSinceTheStart();
    void shiftEnterStartsANewExclusionLine();
    void longExclusionListsReachTheBoxWhole_data();
    void longExclusionListsReachTheBoxWhole();
    void handEditedFilesLoad_data();
    void handEditedFilesLoad();
    void fiveExclusionLinesThenTwo();
    void failedLoadStopsAtTheBadValue_data();
    void failedLoadStopsAtTheBadValue();
    void unwritableProgramFolderUsesThePerUserFolder();
    void existingProbeFileIsReplacedAndDeleted();
    void readOnlyProbeFileMakesTheFolderUnwritable();
    void profilesSaveAndLoad();
    void failingSaveAtCloseKeepsTheWindowOpen();
    void cancellingEitherDialogChangesNothing();

private:
    std::unique_ptr<TFormMain> start();
    QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }
    void closeAndExpectNoError(TFormMain& form);
    // The Settings.ini a window leaves that is closed showing `values`.
    QByteArray savedByAClose(const Shown& values);

    std::unique_ptr<ScratchFolder> dir_;
    // The folder path() builds on. It equals dir_'s path in a normal run but is the parent's
    // folder in a child run, so tests go through path() and not through dir_.
    QString root_;
    // The two fakes are members because a test goes on using them while its window lives: it
    // queues dialog answers, reads errors and may change a path between two clicks.
    FakePlatform platform_;
    FakeUi ui_;
};

void TestFormMainSettings::init()
{
    // root/cwd is the current folder, root/bin holds the program, root/config
    // is the user's configuration folder; a child run reuses its parent's.
    dir_ = std::make_unique<ScratchFolder>();
    // A child run still gets a scratch folder of its own in dir_, but works in the parent's root,
    // where the parent has prepared files and will look for the results.
    root_ = qEnvironmentVariableIsSet(kSettingsChild) ? qEnvironmentVariable(kSettingsChild) : dir_->path();
    QDir(root_).mkpath(QStringLiteral("cwd"));
    QDir(root_).mkpath(QStringLiteral("bin"));
    dir_->enter(path(QStringLiteral("cwd")));
    // Fresh fakes for each test: a program path below a regular file, or an error left by the
    // previous test, would otherwise decide where the next window saves or fail its error check.
    platform_ = FakePlatform();
    platform_.programFilePath = path(QStringLiteral("bin/tombolix")).toStdString();
    platform_.configFolder = path(QStringLiteral("config")).toStdString();
    ui_ = FakeUi();
}

void TestFormMainSettings::cleanup()
{
    // The folder goes first because a failing QVERIFY returns at once and would skip it. In a
    // child run this is the child's own folder, not root_, which the parent still has to check.
    dir_.reset();
    // A leftover answer means that a dialog the test expected was never opened, which no
    // comparison of values or files need have noticed.
    QVERIFY(ui_.answers.empty());
    verifyNoWindowLeftOpen();
}

std::unique_ptr<TFormMain> TestFormMainSettings::start()
{
    // The window is built but not shown. A Settings.ini in the current folder and any change to
    // platform_ that the start should see must be in place before this call.
    return std::make_unique<TFormMain>(platform_, ui_);
}

// Closes through the button, as a user does. A failed check in here returns from this helper only
// and the calling test carries on. The error list is compared whole, so a test that has already
// provoked an error must clear the list before calling this.
void TestFormMainSettings::closeAndExpectNoError(TFormMain& form)
{
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(control<QPushButton>(&form, "BitBtnClose"), Qt::LeftButton);
    // The save may still be running after the click, so neither the window's visibility nor the
    // file can be judged before this returns.
    waitUntilIdle(form);
    QVERIFY(!form.isVisible());
    QCOMPARE(ui_.errors, QStringList());
}

QByteArray TestFormMainSettings::savedByAClose(const Shown& values)
{
    {
        // The inner block destroys the window before the file is read, so the bytes returned are
        // final.
        auto form = start();
        setShown(form.get(), values);
        closeAndExpectNoError(*form);
    }
    return fileBytes(path(QStringLiteral("cwd/Settings.ini")));
}

// The bytes must survive although the box cannot show all of them, which means that an unedited
// line has to be saved from what was loaded and not from the box's text. The literal is split
// after \xa0 because a hexadecimal escape would otherwise take the following "b" as one more
// digit.
void TestFormMainSettings::startAndCloseWithoutEditsKeepEveryByte()
{
    // No-break spaces, line and paragraph separators, a frame mark and bytes
    // that are not UTF-8, in markers and exclusions; an empty last line.
    const QByteArray bytes("[Settings]\r\n"
                           "ParseFrom=#caf\xe9 \xc2\xa0#\r\n"
                           "ParseTo=#\xff\xfe#\r\n"
                           "HowManyWinners=12\r\n"
                           "AllowDuplicateWinners=-1\r\n"
                           "EnableVisualEffect=0\r\n"
                           "ExcludedCompetitorsTotalLines=5\r\n"
                           "ExcludedCompetitorsLine0=a\xc2\xa0"
                           "b\r\n"
                           "ExcludedCompetitorsLine1=one\xe2\x80\xa8two\xe2\x80\xa9three\r\n"
                           "ExcludedCompetitorsLine2=\xef\xb7\x90\xe9t\xe9\r\n"
                           "ExcludedCompetitorsLine3=x y\r\n"
                           "ExcludedCompetitorsLine4=\r\n");
    putFile(path(QStringLiteral("cwd/Settings.ini")), bytes);
    {
        auto form = start();
        QCOMPARE(control<QPlainTextEdit>(form.get(), "MemoExcludedCompetitors")->document()->blockCount(), 6);
        closeAndExpectNoError(*form);
    }
    QCOMPARE(fileBytes(path(QStringLiteral("cwd/Settings.ini"))), bytes);
    // A line the user edits is saved as it now reads.
    {
        auto form = start();
        auto* memo = control<QPlainTextEdit>(form.get(), "MemoExcludedCompetitors");
        // Block 1 is the line holding both separators. A cursor of its own edits the document
        // without needing focus or a visible window.
        QTextCursor cursor(memo->document()->findBlockByNumber(1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral("!"));
        closeAndExpectNoError(*form);
    }
    // The edit costs the line its original bytes: the line separator (e2 80 a8) is still there,
    // but the paragraph separator (e2 80 a9) is saved as the U+FFFD (ef bf bd) that the box showed
    // in its place.
    QVERIFY(fileBytes(path(QStringLiteral("cwd/Settings.ini")))
                .contains("ExcludedCompetitorsLine1=one\xe2\x80\xa8two\xef\xbf\xbdthree!\r\n"));
}

void TestFormMainSettings::aCloseSavesEveryChangeSinceTheStart()
{
    // A close with the settings as the start loaded them from a file that
    // has not changed since leaves it alone without reading it again. Each
    // change since the start, in the window or in the file, is still saved.
    const QString file = path(QStringLiteral("cwd/Settings.ini"));
    const Shown values = kSaved;
    // Produced by a real close, so that a step which changes nothing can be held to exactly these
    // bytes.
    const QByteArray bytes = savedByAClose(values);
    const QString profile = path(QStringLiteral("profile.ini"));
    const Shown fromProfile{QStringLiteral("[b]"), QStringLiteral("[/b]"), 2, true, false, QStringLiteral("Joe")};
    {
        // A separate window writes the profile that a later step loads. It is hidden and not
        // closed, so it does not go through the save at close.
        auto form = start();
        setShown(form.get(), fromProfile);
        ui_.confirmNext({profile}, QStringLiteral("Save profile as"));
        QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileSave"), Qt::LeftButton);
        waitUntilIdle(*form);
        form->hide();
    }
    // Sends real key presses at the end of the last line, so the change reaches the box the way a
    // user's typing does. With "Bob\nAnn" loaded, typing "!" gives "Bob\nAnn!".
    const auto typed = [](TFormMain* form, const QString& text) {
        auto* memo = control<QPlainTextEdit>(form, "MemoExcludedCompetitors");
        QTextCursor cursor(memo->document()->lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock);
        memo->setTextCursor(cursor);
        memo->setFocus();
        QTest::keyClicks(memo, text);
    };
    Shown typedLine = values;
    typedLine.excluded += QLatin1Char('!');
    Shown moreWinners = values;
    moreWinners.winners = 4;
    // One round of the loop below: `change` runs between the start and the close, `saved` is what
    // the following start must show, and `what` names the step in a failure message.
    struct Step {
        const char* what;
        std::function<void(TFormMain*)> change;
        Shown saved;
    };
    // Two steps end with the loaded values for opposite reasons. A letter typed and deleted leaves
    // nothing to save, while in the last step the file changes under an untouched window: "=Bob"
    // becomes "=Cid" on disk, the window still holds Bob, and the close must write Bob back.
    const Step steps[] = {
        {"nothing", [](TFormMain*) {}, values},
        {"a letter typed in an exclusion line", [&](TFormMain* form) { typed(form, QStringLiteral("!")); }, typedLine},
        {"a letter typed and taken back",
            [&](TFormMain* form) {
                typed(form, QStringLiteral("x"));
                QTest::keyClick(control<QPlainTextEdit>(form, "MemoExcludedCompetitors"), Qt::Key_Backspace);
            },
            values},
        {"the number of winners",
            [](TFormMain* form) { control<QSpinBox>(form, "SpinEditHowManyWinners")->setValue(4); }, moreWinners},
        {"a profile loaded",
            [&](TFormMain* form) {
                ui_.confirmNext({profile}, QStringLiteral("Load new profile"));
                QTest::mouseClick(control<QPushButton>(form, "BitBtnProfileLoad"), Qt::LeftButton);
                waitUntilIdle(*form);
            },
            fromProfile},
        {"the file saved by another window",
            [&](TFormMain*) { putFile(file, QByteArray(bytes).replace("=Bob", "=Cid")); }, values},
    };
    for (const Step& step : steps) {
        // Puts the file back before each step, since the previous step's close may have rewritten
        // it and a step must not depend on its neighbours.
        putFile(file, bytes);
        {
            auto form = start();
            QCOMPARE(shownBy(form.get()).describe(), values.describe());
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            step.change(form.get());
            closeAndExpectNoError(*form);
        }
        // A second window reads the result, so the check covers saving and loading together. The
        // first one is gone by now, as its block has ended.
        auto form = start();
        QVERIFY2(shownBy(form.get()).describe() == step.saved.describe(), step.what);
        // Equal values are not enough here: a step that ends where it began must also leave the
        // file with the same bytes.
        if (step.saved.describe() == values.describe())
            QVERIFY2(fileBytes(file) == bytes, step.what);
    }
}

void TestFormMainSettings::shiftEnterStartsANewExclusionLine()
{
    {
        auto form = start();
        auto* memo = control<QPlainTextEdit>(form.get(), "MemoExcludedCompetitors");
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Bob"));
        // A plain text box normally answers Shift+Enter with a line separator inside the same
        // block, which would be saved as one competitor. The count of 2 below shows that a real
        // new line was made.
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(memo, QStringLiteral("Ann"));
        closeAndExpectNoError(*form);
    }
    QVERIFY(fileBytes(path(QStringLiteral("cwd/Settings.ini")))
                .contains("ExcludedCompetitorsTotalLines=2\r\nExcludedCompetitorsLine0=Bob\r\n"
                          "ExcludedCompetitorsLine1=Ann\r\n"));
}

void TestFormMainSettings::firstStartShowsDefaultsAndCreatesNothing()
{
    auto form = start();
    QCOMPARE(shownBy(form.get()).describe(), kDefaults.describe());
    QCOMPARE(ui_.errors, QStringList());
    QCOMPARE(filesIn(path(QStringLiteral("cwd"))), QStringList());
    // The start tries whether the program folder can be written by creating a file there, so an
    // empty folder also shows that this file was removed again.
    QCOMPARE(filesIn(path(QStringLiteral("bin"))), QStringList());
    QVERIFY(!QFile::exists(path(QStringLiteral("config"))));
}

void TestFormMainSettings::closeWritesTheFileTheNextStartShows()
{
    // The program folder is writable and is not the current folder: the
    // bare name is the current folder's file.
    const Shown values{QStringLiteral(">by *"), QString(), 3, false, true, QStringLiteral("Bob\nAnn")};
    {
        auto form = start();
        setShown(form.get(), values);
        closeAndExpectNoError(*form);
    }
    // The exact layout: each marker stands between two "#", so an empty one becomes "##"; a ticked
    // box is -1 and an unticked one 0; the line count comes before the lines, which are numbered
    // from 0.
    QCOMPARE(fileBytes(path(QStringLiteral("cwd/Settings.ini"))),
        QByteArray("[Settings]\r\n"
                   "ParseFrom=#>by *#\r\n"
                   "ParseTo=##\r\n"
                   "HowManyWinners=3\r\n"
                   "AllowDuplicateWinners=0\r\n"
                   "EnableVisualEffect=-1\r\n"
                   "ExcludedCompetitorsTotalLines=2\r\n"
                   "ExcludedCompetitorsLine0=Bob\r\n"
                   "ExcludedCompetitorsLine1=Ann\r\n"));
    QCOMPARE(filesIn(path(QStringLiteral("bin"))), QStringList());

    // Markers keep their blanks, quotes and "#" through a close and a start;
    // so does an empty last exclusion line.
    const Shown awkward{
        QStringLiteral(" a "), QStringLiteral("\"q\""), 99999, true, false, QStringLiteral("x\n\n=y=\n\n")};
    {
        auto form = start();
        QCOMPARE(shownBy(form.get()).describe(), values.describe());
        // The exclusion text stands for four lines: "x", an empty one, "=y=" and another empty
        // one. Joined they end in one line break, and the empty last line adds the second. 99999
        // is the highest winner count a load accepts.
        setShown(form.get(), awkward);
        closeAndExpectNoError(*form);
    }
    {
        auto form = start();
        QCOMPARE(shownBy(form.get()).describe(), awkward.describe());
        // A marker that is itself "#" is stored as "###". Loading takes one character off each
        // end, so the middle one comes back. The last start must also show none of the four
        // exclusion lines saved before.
        setShown(form.get(), {QStringLiteral("#"), QString(), 1, false, false, QString()});
        closeAndExpectNoError(*form);
    }
    auto form = start();
    QCOMPARE(
        shownBy(form.get()).describe(), (Shown{QStringLiteral("#"), QString(), 1, false, false, QString()}).describe());
}

void TestFormMainSettings::longExclusionListsReachTheBoxWhole_data()
{
    // How the box is reached, or changed, before its lines are all there.
    QTest::addColumn<QString>("how");
    // Each name is both the row's title and the value the test branches on. A name added here
    // needs a branch there, or its row checks no more than an untouched box.
    for (const char* how : {"idle", "focus", "click", "wheel", "scroll bar", "typing", "cursor", "clear", "replace"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

// The box receives a long list in slices, while memoLines() knows the whole list from the start.
// Each row interferes before the slices are all in, then checks the box's text, the list behind
// it, an earlier snapshot, the saved file and a second start.
void TestFormMainSettings::longExclusionListsReachTheBoxWhole()
{
    QFETCH(QString, how);
    // 5,000 lines, one holding a paragraph separator (shown as U+FFFD), the
    // last one empty.
    const int count = 5000;
    QByteArray bytes("[Settings]\r\nParseFrom=##\r\nParseTo=##\r\nHowManyWinners=1\r\nAllowDuplicateWinners=0\r\n"
                     "EnableVisualEffect=0\r\nExcludedCompetitorsTotalLines=5000\r\n");
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QByteArray line = i == 4000 ? QByteArray("para\xe2\x80\xa9graph")
            : i + 1 < count               ? "user " + QByteArray::number(i)
                                          : QByteArray();
        bytes += "ExcludedCompetitorsLine" + QByteArray::number(i) + "=" + line + "\r\n";
        lines << QString::fromUtf8(line);
    }
    putFile(path(QStringLiteral("cwd/Settings.ini")), bytes);
    // Turns a list of lines into the text the box should show. {"a", ""} becomes "a\n\n": one
    // break joins the lines and the other belongs to the empty last line. The list is taken by
    // value, so the replaced separator does not reach the caller's lines.
    const auto textOf = [](QStringList l) {
        l.replaceInStrings(QString(QChar(0x2029)), QString(QChar::ReplacementCharacter));
        // An empty last line takes a line break of its own.
        return l.join(u'\n') + (!l.isEmpty() && l.back().isEmpty() ? QStringLiteral("\n") : QString());
    };
    const auto listOf = [](const std::vector<std::string>& kept) {
        QStringList l;
        for (const std::string& line : kept)
            l << QString::fromUtf8(line);
        return l;
    };
    const auto linesOf = [&listOf](const QPlainTextEdit& memo) { return listOf(*tombolix::memoLines(memo)); };

    auto form = start();
    auto* memo = control<QPlainTextEdit>(form.get(), "MemoExcludedCompetitors");
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Compared as soon as the window is up, with no wait for the slices: a save at this moment
    // would need the whole list.
    QCOMPARE(linesOf(*memo), lines);
    // The lines as a save on a worker takes them, before the box changes.
    const QStringList loaded = lines;
    // Must be taken before the branches below touch the box, and `loaded` is copied for the same
    // reason, since some branches change `lines`.
    const auto snapshot = tombolix::memoLines(*memo);

    if (how == QLatin1String("idle")) {
        // The one row that waits: the macro keeps the event loop running until the text is
        // complete. The other rows give the slices no such time.
        QTRY_COMPARE(memo->toPlainText(), textOf(lines));
        // The slices were not edits: there is nothing to undo.
        memo->undo();
    } else if (how == QLatin1String("focus")) {
        // Focus, click, wheel and scroll bar have to bring in the remaining lines at once, because
        // the text is compared right after the branches without a wait.
        memo->setFocus();
    } else if (how == QLatin1String("click")) {
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    } else if (how == QLatin1String("wheel")) {
        // Built by hand and sent to the viewport, where a real wheel event arrives. An angle of
        // -120 is one notch downwards.
        QWheelEvent wheel(QPointF(10, 10), memo->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo->viewport(), &wheel);
    } else if (how == QLatin1String("scroll bar")) {
        QTest::mouseClick(memo->verticalScrollBar(), Qt::LeftButton);
    } else if (how == QLatin1String("typing")) {
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral("last"));
        lines << QStringLiteral("last");
    } else if (how == QLatin1String("cursor")) {
        // Changed from outside, as assistive software may: nothing is lost.
        QTextCursor(memo->document()).insertText(QStringLiteral("new "));
        lines.front().prepend(QStringLiteral("new "));
    } else if (how == QLatin1String("clear")) {
        // Slices that are still waiting must be dropped here and after a replacement, or old
        // competitors would turn up again below the new text.
        memo->clear();
        lines.clear();
    } else if (how == QLatin1String("replace")) {
        memo->setPlainText(QStringLiteral("x\ny"));
        lines = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    }
    if (how != QLatin1String("cursor")) // the rest follows once the change is complete
        QCOMPARE(memo->toPlainText(), textOf(lines));
    // Nothing comes back after a clear or a replacement, and nothing twice,
    // once every slice still queued would have gone in.
    QVERIFY(letQueuedWorkRun());
    QCOMPARE(memo->toPlainText(), textOf(lines));
    // The line shown with U+FFFD keeps its bytes: it was not edited.
    QCOMPARE(linesOf(*memo), lines);
    // Reaching for the box once its lines were read puts nothing in twice.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), textOf(lines));
    // Whatever the box became, the snapshot still holds what was loaded.
    QCOMPARE(listOf(*snapshot), loaded);
    closeAndExpectNoError(*form);
    // Looking at the box changes nothing in the file.
    if (how == QLatin1String("idle") || how == QLatin1String("focus") || how == QLatin1String("click")
        || how == QLatin1String("wheel") || how == QLatin1String("scroll bar"))
        QCOMPARE(fileBytes(path(QStringLiteral("cwd/Settings.ini"))), bytes);

    // Shows that the whole list reached the file, also in the rows where the box was changed
    // before it was full.
    auto again = start();
    QCOMPARE(linesOf(*control<QPlainTextEdit>(again.get(), "MemoExcludedCompetitors")), lines);
}

void TestFormMainSettings::handEditedFilesLoad_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");

    // Stores the expected window as its describe() text, so the column is a plain QString and a
    // mismatch prints in readable form.
    const auto row = [](const char* name, const QByteArray& file, const Shown& shown) {
        QTest::newRow(name) << file << shown.describe();
    };
    // Letter case and outer blanks do not count in section names, keys and values, and both line
    // endings may be mixed. "  #a#  " is trimmed to "#a#" and gives "a". TRUE and 2.5 both tick a
    // box, as a number other than 0 counts as true.
    row("letter case, blanks and blank lines",
        "\r\n[settings]\r\n\r\n  parsefrom =  #a#  \nPARSETO=#b#\n howmanywinners = 12\nallowduplicatewinners=TRUE\n"
        "enablevisualeffect = 2.5\nexcludedcompetitorstotallines=1\nexcludedcompetitorsline0= c \n",
        {QStringLiteral("a"), QStringLiteral("b"), 12, true, true, QStringLiteral("c")});
    // One matching pair of quotes is taken off before the marker's wrapping, so '# b #' gives " b
    // " with its blanks. The value 'y" opens and closes with different quotes and is kept whole.
    row("quotes",
        "[Settings]\nParseFrom=\"#a#\"\nParseTo='# b #'\nExcludedCompetitorsTotalLines=2\n"
        "ExcludedCompetitorsLine0=\" x \"\nExcludedCompetitorsLine1='y\"\n",
        {QStringLiteral("a"), QStringLiteral(" b "), 1, false, false, QStringLiteral(" x \n'y\"")});
    // The first and last characters go whatever they are: "abcd" leaves "bc" and "ab" leaves
    // nothing.
    row("markers without their wrapping", "[Settings]\nParseFrom=abcd\nParseTo=ab\n",
        {QStringLiteral("bc"), QString(), 1, false, false, QString()});
    // A line is split at its first "=", so "ExcludedCompetitorsLine0=k=v" has the value "k=v".
    row("= inside values and an empty middle line",
        "[Settings]\nParseFrom=#a=b#\nExcludedCompetitorsTotalLines=3\nExcludedCompetitorsLine0=k=v\n"
        "ExcludedCompetitorsLine1=\nExcludedCompetitorsLine2=z\n",
        {QStringLiteral("a=b"), QString(), 1, false, false, QStringLiteral("k=v\n\nz")});
    // Counted lines that are not in the file load as empty ones. Three lines "a", "" and "" join
    // to "a\n\n", and the empty last line adds a third break.
    row("more lines counted than stored", "[Settings]\nExcludedCompetitorsTotalLines=3\nExcludedCompetitorsLine0=a\n",
        {QString(), QString(), 1, false, false, QStringLiteral("a\n\n\n")});
    // A count no list comes near stops at 100000 lines more than the file
    // holds instead of eating all memory.
    row("an absurd line count", "[Settings]\nExcludedCompetitorsTotalLines=2147483647\nExcludedCompetitorsLine0=a\n",
        {QString(), QString(), 1, false, false, QStringLiteral("a") + QString(100001, QLatin1Char('\n'))});
    row("zero lines", "[Settings]\nExcludedCompetitorsTotalLines=0\nExcludedCompetitorsLine0=a\n", kDefaults);
    row("negative lines", "[Settings]\nExcludedCompetitorsTotalLines=-2\nExcludedCompetitorsLine0=a\n", kDefaults);
    // A number outside the range 1 to 99999 is moved to the nearer end without an error: 0 and -7
    // become 1, and 100000 becomes 99999.
    row("winners 0", "[Settings]\nHowManyWinners=0\n", kDefaults);
    row("winners negative", "[Settings]\nHowManyWinners=-7\n", kDefaults);
    row("winners above the maximum", "[Settings]\nHowManyWinners=100000\n",
        {QString(), QString(), 99999, false, false, QString()});
    // A leading "$" marks hexadecimal, so $10 is 16.
    row("hexadecimal winners", "[Settings]\nHowManyWinners=$10\n", {QString(), QString(), 16, false, false, QString()});
    row("false in any case", "[Settings]\nAllowDuplicateWinners=fAlSe\nEnableVisualEffect=0.0\n", kDefaults);
    row("other sections only", "[Other]\nParseFrom=#a#\nHowManyWinners=5\n", kDefaults);
    // The three bytes stick to the first line, which is then no longer read as "[Settings]". The
    // keys below it belong to no known section and the defaults remain.
    row("a byte-order mark hides the header", "\xEF\xBB\xBF[Settings]\r\nParseFrom=#a#\r\nHowManyWinners=5\r\n",
        kDefaults);
}

void TestFormMainSettings::handEditedFilesLoad()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    putFile(path(QStringLiteral("cwd/Settings.ini")), file);
    auto form = start();
    QCOMPARE(shownBy(form.get()).describe(), shown);
    QCOMPARE(ui_.errors, QStringList());
    // Loading leaves the file alone.
    QCOMPARE(fileBytes(path(QStringLiteral("cwd/Settings.ini"))), file);
}

void TestFormMainSettings::fiveExclusionLinesThenTwo()
{
    const QString profile = path(QStringLiteral("p.ini"));
    auto form = start();
    setShown(form.get(), {QString(), QString(), 1, false, false, QStringLiteral("a\nb\nc\nd\ne")});
    ui_.confirmNext({profile}, QStringLiteral("Save profile as"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileSave"), Qt::LeftButton);
    waitUntilIdle(*form);
    // The text ends in a line break, which leaves an empty last block. That block alone does not
    // count as a competitor, so two lines are saved.
    setShown(form.get(), {QString(), QString(), 1, false, false, QStringLiteral("x\ny\n")});
    ui_.confirmNext({profile}, QStringLiteral("Save profile as"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileSave"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(fileBytes(profile),
        QByteArray("[Settings]\r\nParseFrom=##\r\nParseTo=##\r\nHowManyWinners=1\r\n"
                   "AllowDuplicateWinners=0\r\nEnableVisualEffect=0\r\n"
                   "ExcludedCompetitorsTotalLines=2\r\n"
                   "ExcludedCompetitorsLine0=x\r\nExcludedCompetitorsLine1=y\r\n"
                   "ExcludedCompetitorsLine2=c\r\nExcludedCompetitorsLine3=d\r\n"
                   "ExcludedCompetitorsLine4=e\r\n"));
    // Empties the window first, so the "x\ny" checked below can come only from the profile.
    setShown(form.get(), kDefaults);
    ui_.confirmNext({profile}, QStringLiteral("Load new profile"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileLoad"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(control<QPlainTextEdit>(form.get(), "MemoExcludedCompetitors")->toPlainText(), QStringLiteral("x\ny"));
    QCOMPARE(ui_.errors, QStringList());
}

// A load sets the controls one after another in the order of the keys and stops at the first bad
// value, without undoing what it has set. Each row's expected window is therefore new up to the
// bad key and old from there on.
void TestFormMainSettings::failedLoadStopsAtTheBadValue_data()
{
    QTest::addColumn<QByteArray>("bad"); // replaces one line of a good file
    QTest::addColumn<QString>("shown"); // the window after the load
    QTest::addColumn<QString>("error"); // the failure's message

    // Before: A, B, 7, both ticked, "keep". The good file: x, y, 5, both
    // unticked, "new".
    QTest::newRow("winners")
        << QByteArray("HowManyWinners=five")
        << Shown{QStringLiteral("x"), QStringLiteral("y"), 7, true, true, QStringLiteral("keep")}.describe()
        << QStringLiteral("\"five\" is an invalid integer");
    QTest::newRow("empty winners")
        << QByteArray("HowManyWinners=")
        << Shown{QStringLiteral("x"), QStringLiteral("y"), 7, true, true, QStringLiteral("keep")}.describe()
        << QStringLiteral("\"\" is an invalid integer");
    // The winners already read 5, as their key comes earlier, while the duplicates box keeps its
    // old tick.
    QTest::newRow("duplicates")
        << QByteArray("AllowDuplicateWinners=yes")
        << Shown{QStringLiteral("x"), QStringLiteral("y"), 5, true, true, QStringLiteral("keep")}.describe()
        << QStringLiteral("\"yes\" is not a valid boolean.");
    QTest::newRow("effect")
        << QByteArray("EnableVisualEffect=")
        << Shown{QStringLiteral("x"), QStringLiteral("y"), 5, false, true, QStringLiteral("keep")}.describe()
        << QStringLiteral("\"\" is not a valid boolean.");
    // The exclusions are empty here and not "keep": the box is cleared before the count is read,
    // so a bad count costs the old list.
    QTest::newRow("line count")
        << QByteArray("ExcludedCompetitorsTotalLines=1.0")
        << Shown{QStringLiteral("x"), QStringLiteral("y"), 5, false, false, QString()}.describe()
        << QStringLiteral("\"1.0\" is an invalid integer");
    // A socket file exists but cannot be opened: nothing changes.
    QTest::newRow("unreadable file") << QByteArray(
        "socket") << Shown{QStringLiteral("A"), QStringLiteral("B"), 7, true, true, QStringLiteral("keep")}.describe()
                                     << QStringLiteral("Unable to open file \"%1\"");
}

void TestFormMainSettings::failedLoadStopsAtTheBadValue()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, shown);
    QFETCH(QString, error);
    const QString profile = path(QStringLiteral("bad.ini"));
    // The word "socket" is not a line for the file but asks for a different kind of file. Opening
    // a socket file fails for root as well, which removing read permission would not achieve.
    if (bad == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(profile);
        // The name must be strictly shorter than the field, so that at least one of the zero bytes
        // it was initialised with remains as the terminator.
        QVERIFY(static_cast<std::size_t>(name.size()) < sizeof address.sun_path);
        std::copy(name.begin(), name.end(), address.sun_path);
        // Binding is what creates the file, and the file stays after the descriptor is closed.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        // The path can be filled in only now: Qt Test calls the data function before init() has
        // chosen this row's folder.
        error = error.arg(profile);
    } else {
        QByteArray file = "[Settings]\nParseFrom=#x#\nParseTo=#y#\nHowManyWinners=5\nAllowDuplicateWinners=0\n"
                          "EnableVisualEffect=0\nExcludedCompetitorsTotalLines=1\nExcludedCompetitorsLine0=new\n";
        // The key with its "=", for example "HowManyWinners=" out of "HowManyWinners=five".
        const QByteArray key = bad.left(bad.indexOf('=') + 1);
        // The search includes the preceding line break, so that it matches at the start of a line,
        // and the 1 steps past that break. The key must exist in the file above: without a match
        // `at` would be 0 and the section header would be replaced.
        const qsizetype at = file.indexOf("\n" + key) + 1;
        file.replace(at, file.indexOf('\n', at) - at, bad);
        putFile(profile, file);
    }
    auto form = start();
    setShown(form.get(), {QStringLiteral("A"), QStringLiteral("B"), 7, true, true, QStringLiteral("keep")});
    ui_.confirmNext({profile}, QStringLiteral("Load new profile"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileLoad"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(shownBy(form.get()).describe(), shown);
    QCOMPARE(ui_.errors, QStringList{errorBoxFor(error.toUtf8().constData())});
}

void TestFormMainSettings::unwritableProgramFolderUsesThePerUserFolder()
{
    // A program folder below a regular file can be written by nobody.
    putFile(path(QStringLiteral("plain")), "x");
    // Set before start(), which already tests the program folder to decide where Settings.ini is
    // read from.
    platform_.programFilePath = path(QStringLiteral("plain/bin/tombolix")).toStdString();
    const QString perUser = path(QStringLiteral("config/Tombolix/Settings.ini"));
    {
        auto form = start();
        QCOMPARE(shownBy(form.get()).describe(), kDefaults.describe());
        // Reading from the per-user place must not create it. The folder appears with the first
        // save.
        QVERIFY(!QFile::exists(path(QStringLiteral("config"))));
        setShown(form.get(), {QStringLiteral("<"), QStringLiteral(">"), 4, true, false, QStringLiteral("Eve")});
        closeAndExpectNoError(*form);
    }
    QVERIFY(fileBytes(perUser).startsWith("[Settings]\r\nParseFrom=#<#\r\n"));
    QCOMPARE(filesIn(path(QStringLiteral("cwd"))), QStringList());
    auto form = start();
    QCOMPARE(shownBy(form.get()).describe(),
        (Shown{QStringLiteral("<"), QStringLiteral(">"), 4, true, false, QStringLiteral("Eve")}).describe());
}

void TestFormMainSettings::existingProbeFileIsReplacedAndDeleted()
{
    // This is the name under which the start tests whether the program folder can be written. A
    // file already there is overwritten and deleted like the test's own.
    putFile(path(QStringLiteral("bin/chk.tmp")), "someone else's");
    auto form = start();
    QCOMPARE(filesIn(path(QStringLiteral("bin"))), QStringList());
    QCOMPARE(ui_.errors, QStringList());
}

void TestFormMainSettings::readOnlyProbeFileMakesTheFolderUnwritable()
{
    const bool child = qEnvironmentVariableIsSet(kSettingsChild);
    // The child skips this because the parent has already made the file, and writing to it again
    // would meet the very protection under test.
    if (!child) {
        putFile(path(QStringLiteral("bin/chk.tmp")), "read only");
        QVERIFY(QFile::setPermissions(path(QStringLiteral("bin/chk.tmp")), QFile::ReadOwner | QFile::ReadOther));
    }
    // The child still runs as user 0, only with fewer capabilities, so the user id alone would
    // make it launch children without end.
    if (!child && ::geteuid() == 0) {
        // Root writes read-only files: rerun this case without the
        // capabilities that let it.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kSettingsChild), root_);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // Taking the three capabilities out of the bounding set keeps the new program from
        // regaining them although it runs as root, so file permissions apply to it. The last
        // argument makes the test program run this one case.
        process.start(QStringLiteral("setpriv"),
            {QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                QCoreApplication::applicationFilePath(), QStringLiteral("readOnlyProbeFileMakesTheFolderUnwritable")});
        if (!process.waitForStarted())
            QSKIP("setpriv is not available");
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // A Qt Test program exits with its number of failures, so 0 means that the child's own
        // checks passed as well.
        QCOMPARE(process.exitCode(), 0);
    } else {
        auto form = start();
        setShown(form.get(), {QStringLiteral("r"), QString(), 2, false, false, QString()});
        closeAndExpectNoError(*form);
    }
    // Reached by both processes. The parent finds here the file its child saved in the shared
    // root.
    QVERIFY(fileBytes(path(QStringLiteral("config/Tombolix/Settings.ini"))).startsWith("[Settings]\r\nParseFrom=#r#"));
    QCOMPARE(fileBytes(path(QStringLiteral("bin/chk.tmp"))), QByteArray("read only"));
    QVERIFY(!QFile::exists(path(QStringLiteral("cwd/Settings.ini"))));
}

void TestFormMainSettings::profilesSaveAndLoad()
{
    const Shown saved{QStringLiteral("[b]"), QStringLiteral("[/b]"), 2, true, true, QStringLiteral("Joe")};
    const QString profile = path(QStringLiteral("profiles/contest.ini"));
    // Saving over an existing INI file asks nothing and keeps its other
    // sections; a missing folder is made.
    putFile(profile, "[Mine]\r\nkept=1\r\n");
    auto form = start();
    setShown(form.get(), saved);
    ui_.confirmNext({profile}, QStringLiteral("Save profile as"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileSave"), Qt::LeftButton);
    waitUntilIdle(*form);
    // The section is appended after a blank line and what stood in the file before keeps its
    // bytes.
    QVERIFY(fileBytes(profile).startsWith("[Mine]\r\nkept=1\r\n\r\n[Settings]\r\nParseFrom=#[b]#\r\n"));
    QVERIFY(!QFile::exists(path(QStringLiteral("cwd/Settings.ini"))));

    // A name that does not exist loads the defaults and makes no file.
    ui_.confirmNext({path(QStringLiteral("profiles/typed.ini"))}, QStringLiteral("Load new profile"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileLoad"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(shownBy(form.get()).describe(), kDefaults.describe());
    QCOMPARE(filesIn(path(QStringLiteral("profiles"))), QStringList{QStringLiteral("contest.ini")});

    ui_.confirmNext({profile}, QStringLiteral("Load new profile"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileLoad"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(shownBy(form.get()).describe(), saved.describe());
    QCOMPARE(ui_.errors, QStringList());

    // The loaded profile is what the close saves and the next start shows.
    closeAndExpectNoError(*form);
    // The new window is built before the assignment destroys the old one, which was closed and
    // saved just above.
    form = start();
    QCOMPARE(shownBy(form.get()).describe(), saved.describe());

    // With an unwritable program folder a profile lives in the per-user
    // folder under its file name, whatever folder was picked.
    putFile(path(QStringLiteral("plain")), "x");
    // Changed while the window is open, so the program folder has to be judged anew at each save
    // and load and not once at the start.
    platform_.programFilePath = path(QStringLiteral("plain/bin/tombolix")).toStdString();
    ui_.confirmNext({path(QStringLiteral("elsewhere/contest.ini"))}, QStringLiteral("Save profile as"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileSave"), Qt::LeftButton);
    waitUntilIdle(*form);
    QVERIFY(fileBytes(path(QStringLiteral("config/Tombolix/contest.ini"))).startsWith("[Settings]\r\nParseFrom=#[b]#"));
    // The picked folder is not even created, since only the file name of the choice is used.
    QVERIFY(!QFile::exists(path(QStringLiteral("elsewhere"))));
    setShown(form.get(), kDefaults);
    ui_.confirmNext({profile}, QStringLiteral("Load new profile"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileLoad"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(shownBy(form.get()).describe(), saved.describe());
    QCOMPARE(ui_.errors, QStringList());
}

void TestFormMainSettings::failingSaveAtCloseKeepsTheWindowOpen()
{
    // A folder where the file should be: it reads as no file and cannot be
    // written.
    QVERIFY(QDir().mkpath(path(QStringLiteral("cwd/Settings.ini"))));
    auto form = start();
    QCOMPARE(ui_.errors, QStringList());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Clicked directly because the closing helper expects a hidden window and no errors, while
    // here the window must stay so that the user's settings are not lost.
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnClose"), Qt::LeftButton);
    waitUntilIdle(*form);
    QVERIFY(form->isVisible());
    QCOMPARE(ui_.errors, QStringList{errorBoxFor("Unable to create file \"Settings.ini\"")});

    QVERIFY(QDir().rmdir(path(QStringLiteral("cwd/Settings.ini"))));
    // The helper compares the whole error list, so the expected failure has to be removed before
    // the second attempt, which succeeds now that the folder is gone.
    ui_.errors.clear();
    closeAndExpectNoError(*form);
    QVERIFY(fileBytes(path(QStringLiteral("cwd/Settings.ini"))).startsWith("[Settings]\r\n"));
}

void TestFormMainSettings::cancellingEitherDialogChangesNothing()
{
    // Just one key, so a save, which writes the full set of keys, could not leave these bytes
    // unchanged.
    const QByteArray file = "[Settings]\r\nParseFrom=#a#\r\n";
    putFile(path(QStringLiteral("cwd/Settings.ini")), file);
    auto form = start();
    // Differs from both the file and the defaults, so a load that went ahead after the cancel
    // would show in the window.
    const Shown typed{QStringLiteral("typed"), QString(), 9, true, false, QStringLiteral("t")};
    setShown(form.get(), typed);
    ui_.cancelNext(QStringLiteral("Load new profile"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileLoad"), Qt::LeftButton);
    waitUntilIdle(*form);
    ui_.cancelNext(QStringLiteral("Save profile as"));
    QTest::mouseClick(control<QPushButton>(form.get(), "BitBtnProfileSave"), Qt::LeftButton);
    waitUntilIdle(*form);
    QCOMPARE(shownBy(form.get()).describe(), typed.describe());
    QCOMPARE(fileBytes(path(QStringLiteral("cwd/Settings.ini"))), file);
    QCOMPARE(filesIn(path(QStringLiteral("cwd"))), QStringList{QStringLiteral("Settings.ini")});
    QCOMPARE(filesIn(path(QStringLiteral("bin"))), QStringList());
    QCOMPARE(ui_.errors, QStringList());
}

// Creates the QApplication that widgets need and runs the slots. The generated file is included
// after it because a Q_OBJECT class declared in a source file needs its meta-object code compiled
// along with it.
QTEST_MAIN(TestFormMainSettings)
#include "tst_formmain_settings.moc"
