// Checkable draws in the main window: the four actions, a commitment, a draw
// from a seed for it, the draw record and its check, and the draw history.
#include "app/historywindow.h"
#include "app/linesview.h"
#include "app/unitmain.h"
#include "competitors/players.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "record/drawhistory.h"
#include "record/drawrecord.h"
#include "record/recordcheck.h"
#include "record/recordtext.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

using namespace testing_support;
using tombolix::TFormMain;

namespace {

// Looks only among the actions added to the form itself, by object name. QTest::qFail records the
// failure but does not leave the calling test, so a name that is not found gives a null pointer to
// the caller.
QAction* action(TFormMain& form, const char* name)
{
    for (QAction* a : form.actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    QTest::qFail(qPrintable(QStringLiteral("no action %1").arg(QLatin1String(name))), __FILE__, __LINE__);
    return nullptr;
}

// The whole text of the winners' box: a heading, then one line per winner, and empty as long as
// nothing has been drawn.
QString winners(TFormMain& form)
{
    return control<tombolix::TLinesView>(&form, "MemoWinners")->toPlainText();
}

std::string read(const QString& path)
{
    return tombolix::readRecordFile(path.toStdString());
}

// `tombolix --verify record`: the exit code and what it printed.
std::pair<int, QString> verifyWithProgram(const QString& record)
{
    // A process that does not start, runs longer than a minute or crashes gives -1, which cannot
    // be taken for one of the verdicts the tests expect, 0 or 3.
    QProcess program;
    program.start(QStringLiteral(TOMBOLIX_PROGRAM), {QStringLiteral("--verify"), record});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return {-1, {}};
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput())};
}

// `python3 verify.py record`: the exit code.
int verifyWithPython(const QString& record)
{
    // A second check of the same record by a separate script. As above, -1 stands for a run
    // without a usable exit code.
    QProcess python;
    python.start(QStringLiteral(PYTHON3), {QStringLiteral(VERIFY_PY), record});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit)
        return -1;
    return python.exitCode();
}

// The pattern wants a digit first and a dash later on, which leaves out the "competitors-....txt"
// lists that lie in the same folder. The names begin with a zero-padded number, so sorting by name
// gives the order of the draws. A folder that does not exist gives an empty list.
QStringList historyRecords(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("[0-9]*-*.txt")}, QDir::Files, QDir::Name);
}

} // namespace

class TestCheckable : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScratchFolder> scratch;
    std::unique_ptr<Window> w;
    // Where the window's own draws are recorded, given the XDG_STATE_HOME that init() sets.
    QString history;

    // Competitors reach the window through a file, as a user's would. The file is overwritten at
    // each call, and closed before the window reads it so that no text is still in the buffer.
    void addCompetitors(const QByteArray& text)
    {
        const QString path = scratch->filePath(QStringLiteral("entries.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        w->add({path});
    }

    // Saves and checks run on a worker: the window is busy until they end.
    bool finishes()
    {
        return QTest::qWaitFor([this] { return !w->form->isBusy(); }, 60000);
    }

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchFolder>();
        // Set before the window exists, so that its draws are recorded under the scratch folder
        // and not in the history of the user who runs the tests.
        qputenv("XDG_STATE_HOME", scratch->filePath(QStringLiteral("state")).toLocal8Bit());
        history = scratch->filePath(QStringLiteral("state/tombolix/draws"));
        w = std::make_unique<Window>(scratch->path());
        // committedDrawChecksOut() counts on this: without the effect there would be no flash or
        // pauses to find.
        control<QCheckBox>(w->form.get(), "CheckBoxEnableVisualEffect")->setChecked(true);
    }
    void cleanup()
    {
        // The window goes before the folder it was given to work in.
        w.reset();
        scratch.reset();
    }

    void actionsAreReachable()
    {
        TFormMain& form = *w->form;
        const struct {
            const char* name;
            const char* text;
            const char* keys;
        } expected[] = {{"ActionSaveCommitment", "Save commitment...", "Ctrl+Shift+C"},
            {"ActionDrawWithSeed", "Make extractions with a seed...", "Ctrl+Shift+E"},
            {"ActionSaveDrawRecord", "Save draw record...", "Ctrl+Shift+R"},
            {"ActionVerifyRecord", "Check a draw record...", "Ctrl+Shift+V"},
            {"ActionCompetitorsReport", "Competitors report...", "Ctrl+Shift+F"}};
        for (const auto& e : expected) {
            QAction* a = action(form, e.name);
            QVERIFY(a);
            QCOMPARE(a->parent(), &form);
            QCOMPARE(a->text(), QLatin1String(e.text));
            QCOMPARE(a->shortcut(), QKeySequence(QLatin1String(e.keys)));
            QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
        }
        QCOMPARE(form.contextMenuPolicy(), Qt::ActionsContextMenu);

        // The shortcut reaches the action from the shown window.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        w->ui.confirmNext({}, QStringLiteral("Check a draw record"));
        QTest::keyClick(&form, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        w->ui.answers.clear();
        QCOMPARE(w->ui.dialogTitles, QStringList{QStringLiteral("Check a draw record")});
        // A visible button opens a menu of every one of them (the layout
        // test keeps it clear of the window's own controls).
        auto* more = control<QToolButton>(&form, "ToolButtonCheckable");
        QVERIFY(more->isVisible() && !more->accessibleName().isEmpty() && !more->toolTip().isEmpty());
        QTimer::singleShot(0, more->menu(), [menu = more->menu()] { menu->close(); });
        more->showMenu();
        QCOMPARE(more->menu()->actions(), form.actions());
        QVERIFY(form.actions().size() >= qsizetype(std::size(expected)));
        form.hide();
    }

    // Commit, draw with the seed, save the record: it checks out, as
    // --verify sees it, and the draw history kept it too.
    void committedDrawChecksOut()
    {
        addCompetitors("Ann\nBob\nCid\nDee\nEve\nFay\n");
        control<QSpinBox>(w->form.get(), "SpinEditHowManyWinners")->setValue(3);
        const QString commitment = scratch->filePath(QStringLiteral("raffle.txt"));
        w->ui.textAnswers = {
            QStringLiteral("the lottery of 18 December"), QStringLiteral("numbers"), QStringLiteral("3")};
        w->ui.confirmNext({commitment}, QStringLiteral("Save commitment"));
        action(*w->form, "ActionSaveCommitment")->trigger();
        QVERIFY(finishes());
        QVERIFY2(w->ui.errors.isEmpty(), qPrintable(w->ui.errors.join(u'\n')));
        QVERIFY(QFile::exists(scratch->filePath(QStringLiteral("raffle-competitors.txt"))));
        QCOMPARE(read(scratch->filePath(QStringLiteral("raffle-competitors.txt"))),
            std::string("Ann\r\nBob\r\nCid\r\nDee\r\nEve\r\nFay\r\n"));

        w->ui.pauses.clear();
        // The draw runs from the event loop, as on a desktop; the actions
        // do nothing meanwhile (an unexpected dialog would fail the test).
        w->ui.pauseMode = FakeUi::Pauses::FromEventLoop;
        w->ui.textAnswers = {commitment, QStringLiteral("22 3 17")};
        action(*w->form, "ActionDrawWithSeed")->trigger();
        QVERIFY(w->form->isBusy());
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->form->isBusy(), 60000);
        w->ui.pauseMode = FakeUi::Pauses::AtOnce;
        QVERIFY2(w->ui.errors.isEmpty(), qPrintable(w->ui.errors.join(u'\n')));
        QCOMPARE(winners(*w->form).split(u'\n').size(), 4);
        // The flash and the pauses of "Make extractions".
        QVERIFY((std::count(w->ui.pauses.begin(), w->ui.pauses.end(), 50u) > 0));
        QVERIFY((std::count(w->ui.pauses.begin(), w->ui.pauses.end(), 20u) > 0));

        const QString record = scratch->filePath(QStringLiteral("result.txt"));
        w->ui.confirmNext({record}, QStringLiteral("Save draw record"));
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QVERIFY(finishes());
        QVERIFY2(w->ui.errors.isEmpty(), qPrintable(w->ui.errors.join(u'\n')));
        // A save says where the record went.
        QCOMPARE(w->ui.messages.last(), QStringLiteral("The draw record is saved to ") + record + u'.');
        const tombolix::Verdict verdict = tombolix::verifyDraw(record.toStdString());
        QVERIFY2(verdict.status == 0, verdict.first.c_str());
        const auto [status, printed] = verifyWithProgram(record);
        QCOMPARE(status, 0);
        QVERIFY2(printed.startsWith(QStringLiteral("checks out")), qPrintable(printed));
        QCOMPARE(verifyWithPython(record), 0);

        // The command line, drawing the same commitment with the same seed,
        // writes the same record but for its times.
        QProcess program;
        program.setWorkingDirectory(scratch->path());
        program.start(QStringLiteral(TOMBOLIX_PROGRAM),
            {QStringLiteral("--draw"), QStringLiteral("--commitment"), QStringLiteral("raffle.txt"),
                QStringLiteral("--seed"), QStringLiteral("22 3 17"), QStringLiteral("--record"),
                QStringLiteral("cli.txt")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const auto timeless = [](const std::string& text) {
            std::string out;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at);
                const std::string line = text.substr(at, end - at);
                if (line.rfind("time: ", 0) != 0 && line.rfind("Extraction : ", 0) != 0)
                    out += line + "\n";
                at = end == std::string::npos ? text.size() : end + 1;
            }
            return out;
        };
        QCOMPARE(timeless(read(scratch->filePath(QStringLiteral("cli.txt")))), timeless(read(record)));

        // Copied into another folder, as a community member gets them, the
        // record checks out there.
        QTemporaryDir elsewhere;
        for (const char* name : {"raffle.txt", "raffle-competitors.txt", "result.txt"})
            QVERIFY(QFile::copy(scratch->filePath(QLatin1String(name)), elsewhere.filePath(QLatin1String(name))));
        QCOMPARE(verifyWithProgram(elsewhere.filePath(QStringLiteral("result.txt"))).first, 0);
        QCOMPARE(verifyWithPython(elsewhere.filePath(QStringLiteral("result.txt"))), 0);

        // The window shows the same verdict.
        w->ui.confirmNext({record}, QStringLiteral("Check a draw record"));
        action(*w->form, "ActionVerifyRecord")->trigger();
        // The check reads the files on a worker; the window drops input.
        QVERIFY(w->form->isBusy());
        action(*w->form, "ActionVerifyRecord")->trigger();
        QVERIFY(finishes());
        QCOMPARE(w->ui.messages.size(), 3); // the commitment's note, the record's, the verdict
        QVERIFY(w->ui.messages.front().startsWith(
            QStringLiteral("The commitment is saved to ") + scratch->filePath(QStringLiteral("raffle.txt"))));
        QVERIFY(w->ui.messages.last().startsWith(QString::fromStdString(verdict.first)));

        const QStringList kept = historyRecords(history);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(tombolix::verifyDraw((history + u'/' + kept.front()).toStdString()).status, 0);

        // Saved in another folder, the record names the files by their last
        // parts and says to put them beside it; once they are, it checks out.
        QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("out")));
        const QString away = scratch->filePath(QStringLiteral("out/result.txt"));
        w->ui.confirmNext({away}, QStringLiteral("Save draw record"));
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QVERIFY(finishes());
        QVERIFY2(w->ui.messages.last().contains(QStringLiteral("the record names it \"raffle-competitors.txt\", so "
                                                               "publish it beside the record")),
            qPrintable(w->ui.messages.last()));
        QVERIFY(w->ui.messages.last().contains(QStringLiteral("the record names it \"raffle.txt\"")));
        for (const char* name : {"raffle.txt", "raffle-competitors.txt"})
            QVERIFY(QFile::copy(scratch->filePath(QLatin1String(name)),
                scratch->filePath(QStringLiteral("out/") + QLatin1String(name))));
        QCOMPARE(tombolix::verifyDraw(away.toStdString()).status, 0);
    }

    // A draw from the tick count: its record says so and gives the tick,
    // and reproduces without showing the draw was made once. Its list is
    // saved beside it.
    void tickCountRecordReproduces()
    {
        addCompetitors("Ann\nBob\nCid\n");
        control<QSpinBox>(w->form.get(), "SpinEditHowManyWinners")->setValue(2);
        w->click("BitBtnMakeExtractions");
        // Then the competitors change: the record keeps those drawn from.
        w->clearCompetitors();
        addCompetitors("Zed\n");
        const QString record = scratch->filePath(QStringLiteral("tick.txt"));
        w->ui.confirmNext({record}, QStringLiteral("Save draw record"));
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QVERIFY(finishes());
        QVERIFY2(w->ui.errors.isEmpty(), qPrintable(w->ui.errors.join(u'\n')));
        const tombolix::DrawRecord parsed = tombolix::parseDrawRecord(read(record));
        QCOMPARE(parsed.outcome.seed.rule, tombolix::SeedRule::TickCount);
        QCOMPARE(parsed.outcome.seed.text, std::string("12345"));
        QCOMPARE(parsed.request.files, std::vector<std::string>{"tick-competitors.txt"});
        const tombolix::Verdict verdict = tombolix::verifyDraw(record.toStdString());
        QVERIFY2(verdict.status == 3, verdict.first.c_str());
        QCOMPARE(verifyWithProgram(record).first, 3);
        QCOMPARE(verifyWithPython(record), 3);
    }

    void refusedSeedsAndMismatches_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("message");
        QTest::newRow("no-break space") << QStringList{QStringLiteral("No commitment"), QStringLiteral("12\u00A034")}
                                        << QStringLiteral("U+00A0 at position 3");
        QTest::newRow("double blank") << QStringList{QStringLiteral("No commitment"), QStringLiteral("a  b")}
                                      << QStringLiteral("position 2");
    }
    void refusedSeedsAndMismatches()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, message);
        addCompetitors("Ann\nBob\n");
        // A refused seed is asked for again, as typed, with the reason under
        // the field; cancelled then, nothing is drawn.
        w->ui.textAnswers = {answers.begin(), answers.end()};
        action(*w->form, "ActionDrawWithSeed")->trigger();
        QCOMPARE(w->ui.textQuestions.size(), std::size_t{2});
        const FakeUi::TextQuestion& again = w->ui.textQuestions.back();
        QCOMPARE(again.given, answers.last());
        QVERIFY2(again.note.startsWith(QStringLiteral("The seed is refused: ")) && again.note.contains(message),
            qPrintable(again.note));
        QVERIFY(w->ui.messages.isEmpty());
        QVERIFY(winners(*w->form).isEmpty());
        QVERIFY(historyRecords(history).isEmpty());
    }

    // A draw for a commitment whose competitors are not those in the window
    // is refused before anything is drawn.
    void otherCompetitorsAreRefused()
    {
        addCompetitors("Ann\nBob\n");
        const QString commitment = scratch->filePath(QStringLiteral("c.txt"));
        w->ui.textAnswers = {QStringLiteral("a die"), QStringLiteral("numbers"), QStringLiteral("1")};
        w->ui.confirmNext({commitment});
        action(*w->form, "ActionSaveCommitment")->trigger();
        QVERIFY(finishes());
        addCompetitors("Cid\n");
        w->ui.textQuestions.clear();
        w->ui.textAnswers = {commitment, QStringLiteral("4")};
        action(*w->form, "ActionDrawWithSeed")->trigger();
        // The seed is asked for with the commitment's source and count.
        QCOMPARE(w->ui.textQuestions.back().label, QStringLiteral("The seed, from a die (1 number):"));
        QVERIFY2(
            w->ui.messages.last().contains(QStringLiteral("not the committed")), qPrintable(w->ui.messages.last()));
        QVERIFY(winners(*w->form).isEmpty());
    }

    // A commitment that says nothing of its seed, or that could not be
    // drawn, is refused before any file is asked for or written.
    void impossibleCommitmentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("winners");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty source") << QStringList{QString(), QStringLiteral("numbers"), QStringLiteral("6")} << 1
                                      << QStringLiteral("The seed source is empty");
        QTest::newRow("blank source") << QStringList{QStringLiteral("  "), QStringLiteral("hex"), QStringLiteral("64")}
                                      << 1 << QStringLiteral("The seed source is empty");
        QTest::newRow("no count") << QStringList{QStringLiteral("a die"), QStringLiteral("numbers"),
            QStringLiteral("x")} << 1
                                  << QStringLiteral("from 1 to 1000");
        QTest::newRow("more winners") << QStringList{QStringLiteral("a die"), QStringLiteral("numbers"),
            QStringLiteral("1")} << 3 << QStringLiteral("The winners are more than the partecipant players");
    }
    void impossibleCommitmentsAreRefused()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, winners);
        QFETCH(QString, message);
        addCompetitors("Ann\nBob\n");
        control<QSpinBox>(w->form.get(), "SpinEditHowManyWinners")->setValue(winners);
        w->ui.textAnswers = {answers.begin(), answers.end()};
        w->ui.dialogTitles.clear();
        action(*w->form, "ActionSaveCommitment")->trigger();
        QVERIFY(!w->form->isBusy());
        QCOMPARE(w->ui.messages.size(), 1);
        QVERIFY2(w->ui.messages.front().contains(message), qPrintable(w->ui.messages.front()));
        QVERIFY(w->ui.dialogTitles.isEmpty());
        QCOMPARE(QDir(scratch->path()).entryList(QDir::Files), QStringList{QStringLiteral("entries.txt")});
    }

    // A second seed for a commitment already drawn asks first; the record
    // of the redraw names the earlier seed, and the verifiers print it.
    // An empty name is asked about before it is committed; No saves nothing.
    void anEmptyNameIsAskedAbout()
    {
        addCompetitors("Ann\n\nBob\n");
        w->ui.dialogTitles.clear();
        const QString commitment = scratch->filePath(QStringLiteral("empty.txt"));
        w->ui.textAnswers = {QStringLiteral("a die"), QStringLiteral("numbers"), QStringLiteral("1")};
        action(*w->form, "ActionSaveCommitment")->trigger();
        QCOMPARE(w->ui.yesNoTexts.size(), 1);
        QVERIFY2(w->ui.yesNoTexts.front().startsWith(QStringLiteral("Competitor 2 has an empty name (")),
            qPrintable(w->ui.yesNoTexts.front()));
        QVERIFY(w->ui.dialogTitles.isEmpty());
        QVERIFY(!QFile::exists(commitment));
        // Yes goes on to save it.
        w->ui.textAnswers = {
            QStringLiteral("a die"), QStringLiteral("numbers"), QStringLiteral("1"), QStringLiteral("yes")};
        w->ui.confirmNext({commitment}, QStringLiteral("Save commitment"));
        action(*w->form, "ActionSaveCommitment")->trigger();
        QVERIFY(finishes());
        QVERIFY(QFile::exists(commitment));
    }

    void redrawsAreSeen()
    {
        addCompetitors("Ann\nBob\nCid\nDee\n");
        const QString commitment = scratch->filePath(QStringLiteral("c.txt"));
        w->ui.textAnswers = {QStringLiteral("the die of the stream"), QStringLiteral("numbers"), QStringLiteral("1")};
        w->ui.confirmNext({commitment});
        action(*w->form, "ActionSaveCommitment")->trigger();
        QVERIFY(finishes());
        const auto drawWith = [&](const QString& seed, const QStringList& more = {}) {
            const QStringList answers = QStringList{commitment, seed} + more;
            w->ui.textAnswers = {answers.begin(), answers.end()};
            action(*w->form, "ActionDrawWithSeed")->trigger();
            // The record is kept on a worker.
            QVERIFY(finishes());
        };
        drawWith(QStringLiteral("4"));
        QCOMPARE(historyRecords(history).size(), 1);
        QVERIFY(w->ui.yesNoTexts.isEmpty());
        // The same seed again draws the same winners: nothing to ask.
        drawWith(QStringLiteral("04"));
        QVERIFY(w->ui.yesNoTexts.isEmpty());
        QCOMPARE(historyRecords(history).size(), 2);

        drawWith(QStringLiteral("5"), {QStringLiteral("no")});
        QCOMPARE(w->ui.yesNoTexts.size(), 1);
        QVERIFY2(w->ui.yesNoTexts.front().contains(QStringLiteral("already been drawn with another seed, 4./")),
            qPrintable(w->ui.yesNoTexts.front()));
        QCOMPARE(historyRecords(history).size(), 2);

        drawWith(QStringLiteral("5"), {QStringLiteral("yes")});
        const QStringList kept = historyRecords(history);
        QCOMPARE(kept.size(), 3);
        const QString last = history + u'/' + kept.last();
        QVERIFY(read(last).find("\nseed-hashed: 5./\nearlier-seed: 4./\n") != std::string::npos);
        const auto [status, printed] = verifyWithProgram(last);
        QCOMPARE(status, 0);
        QVERIFY2(printed.contains(QStringLiteral("\nearlier seed: 4./\n")), qPrintable(printed));
        QCOMPARE(verifyWithPython(last), 0);
        // And a third seed names both.
        drawWith(QStringLiteral("6"), {QStringLiteral("yes")});
        QVERIFY(w->ui.yesNoTexts.last().contains(QStringLiteral("2 other seeds")));
        QVERIFY(read(history + u'/' + historyRecords(history).last()).find("\nearlier-seed: 4./\nearlier-seed: 5./\n")
            != std::string::npos);
    }

    // A draw the history cannot keep is drawn all the same, and said.
    void aHistoryThatCannotBeWrittenIsSaid()
    {
        QVERIFY(QDir(scratch->path()).mkpath(QStringLiteral("state/tombolix")));
        QFile blocker(history);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder goes
        blocker.close();
        addCompetitors("Ann\nBob\n");
        w->click("BitBtnMakeExtractions");
        QCOMPARE(winners(*w->form).split(u'\n').size(), 2);
        QCOMPARE(w->ui.messages.size(), 1);
        QVERIFY2(
            w->ui.messages.front().startsWith(QStringLiteral("The draw history could not keep these extractions: ")),
            qPrintable(w->ui.messages.front()));
        QVERIFY(w->ui.errors.isEmpty());
    }

    // The window lists what it kept, newest first; a draw chosen there
    // shows its record, which saves again and reproduces, and its winners
    // go back in the list.
    void historyWindowListsSavesAndPutsBack()
    {
        addCompetitors("Ann\nBob\nCid\nDee\nEve\nFay\nGus\nHal\nIda\nJon\n");
        control<QSpinBox>(w->form.get(), "SpinEditHowManyWinners")->setValue(2);
        w->platform.tick = 111;
        w->click("BitBtnMakeExtractions");
        const QString first = winners(*w->form);
        w->platform.tick = 222;
        w->click("BitBtnMakeExtractions");
        QVERIFY(winners(*w->form) != first);
        w->clearCompetitors();

        action(*w->form, "ActionDrawHistory")->trigger();
        QVERIFY(finishes());
        auto* window = w->form->findChild<tombolix::TFormDrawHistory*>(QStringLiteral("FormDrawHistory"));
        QVERIFY(window != nullptr && window->isVisible());
        auto* list = control<QListWidget>(window, "ListDraws");
        QCOMPARE(list->count(), 2);
        QVERIFY2(list->item(0)->text().startsWith(QStringLiteral("2  ")), qPrintable(list->item(0)->text()));
        QVERIFY2(list->item(1)->text().contains(QStringLiteral("2 wanted  tick count  1 ")),
            qPrintable(list->item(1)->text()));
        list->setCurrentRow(1);
        QTRY_VERIFY_WITH_TIMEOUT(
            !window->reading() && window->recordText().contains(QStringLiteral("seed: 111")), 60000);

        const QString saved = scratch->filePath(QStringLiteral("again.txt"));
        w->ui.confirmNext({saved}, QStringLiteral("Save draw record"));
        QTest::mouseClick(control<QPushButton>(window, "ButtonSaveRecord"), Qt::LeftButton);
        QVERIFY(finishes());
        QVERIFY2(w->ui.errors.isEmpty(), qPrintable(w->ui.errors.join(u'\n')));
        QCOMPARE(tombolix::verifyDraw(saved.toStdString()).status, 3);
        QTest::mouseClick(control<QPushButton>(window, "ButtonPutBack"), Qt::LeftButton);
        QCOMPARE(winners(*w->form), first);
        // They are the last extractions now.
        const QString last = scratch->filePath(QStringLiteral("last.txt"));
        w->ui.confirmNext({last}, QStringLiteral("Save draw record"));
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QVERIFY(finishes());
        QCOMPARE(tombolix::parseDrawRecord(read(last)).outcome.seed.text, std::string("111"));
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!window->isVisible());

        // A history that cannot be read says so in one line.
        QVERIFY(QDir(history).removeRecursively());
        QFile blocker(history);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        action(*w->form, "ActionDrawHistory")->trigger();
        QVERIFY(finishes());
        QCOMPARE(list->count(), 0);
        QVERIFY(control<QLabel>(window, "LabelHistoryProblem")->isVisible());
    }

    // The winners of a record join the exclusions, each once, after the
    // lines already there; the next load leaves them out.
    void earlierWinnersAreExcluded()
    {
        addCompetitors("Ann\nBob\nCid\nDee\nEve\n");
        control<QSpinBox>(w->form.get(), "SpinEditHowManyWinners")->setValue(3);
        w->click("BitBtnMakeExtractions");
        const QString record = scratch->filePath(QStringLiteral("last-month.txt"));
        w->ui.confirmNext({record}, QStringLiteral("Save draw record"));
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QVERIFY(finishes());
        const std::vector<std::string> drawn = tombolix::readDrawnNames(record.toStdString());
        QCOMPARE(drawn.size(), std::size_t{3});

        w->typeExclusions(QStringLiteral("staff\n") + QString::fromStdString(drawn[1]));
        w->ui.confirmNext({record}, QStringLiteral("Exclude the winners of a draw record"));
        action(*w->form, "ActionExcludeWinners")->trigger();
        QVERIFY(finishes());
        QCOMPARE(w->exclusionMemo()->toPlainText(),
            QStringLiteral("staff\n") + QString::fromStdString(drawn[1] + "\n" + drawn[0] + "\n" + drawn[2]));
        w->clearCompetitors();
        addCompetitors("Ann\nBob\nCid\nDee\nEve\n");
        for (const std::string& name : drawn)
            QVERIFY(!w->form->players().contains(name));
        QCOMPARE(w->form->players().size(), std::size_t{2});
    }

    // A backup goes on from the last draw: the next name of the same
    // sequence not yet drawn, numbered on, as --draw --backups draws it; the
    // records, the history's and one saved, hold it and reproduce.
    void backupsGoOnFromTheSameDraw()
    {
        addCompetitors("Ann\nBob\nCid\nDee\nEve\nFay\n");
        control<QSpinBox>(w->form.get(), "SpinEditHowManyWinners")->setValue(2);
        w->click("BitBtnMakeExtractions");
        QVERIFY(finishes());
        const QStringList drawn = winners(*w->form).split(u'\n');
        for (int backup = 0; backup < 4; ++backup) {
            action(*w->form, "ActionDrawBackup")->trigger();
            QVERIFY(finishes());
        }
        QVERIFY(w->ui.messages.isEmpty());
        const QStringList lines = winners(*w->form).split(u'\n');
        QCOMPARE(lines.mid(0, 3), drawn);
        QCOMPARE(lines.size(), 7);
        QStringList names;
        for (int i = 1; i < lines.size(); ++i) {
            QVERIFY(lines[i].startsWith(QString::number(i) + u' '));
            names << lines[i].section(u' ', 1);
        }
        names.removeDuplicates();
        QCOMPARE(names.size(), 6);

        // The same as the command line's, seeded with the same tick count.
        QProcess program;
        program.setWorkingDirectory(scratch->path());
        program.start(QStringLiteral(TOMBOLIX_PROGRAM),
            {QStringLiteral("--draw"), QStringLiteral("--seed"), QString::number(w->platform.tick),
                QStringLiteral("--winners"), QStringLiteral("2"), QStringLiteral("--backups"), QStringLiteral("4"),
                QStringLiteral("entries.txt")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).split(u'\n').mid(1, 6), lines.mid(1));

        // None left: said, and nothing changes.
        action(*w->form, "ActionDrawBackup")->trigger();
        QCOMPARE(w->ui.messages, QStringList{QStringLiteral("The backups are more than the partecipant players left")});
        QCOMPARE(winners(*w->form).split(u'\n').size(), 7);

        const QStringList kept = historyRecords(history);
        QCOMPARE(kept.size(), 1);
        const std::string keptPath = (history + u'/' + kept.front()).toStdString();
        QCOMPARE(tombolix::parseDrawRecord(read(QString::fromStdString(keptPath))).request.backups, 4);
        QCOMPARE(tombolix::verifyDraw(keptPath).status, 3);
        const QString saved = scratch->filePath(QStringLiteral("backups.txt"));
        w->ui.confirmNext({saved}, QStringLiteral("Save draw record"));
        action(*w->form, "ActionSaveDrawRecord")->trigger();
        QVERIFY(finishes());
        QCOMPARE(tombolix::verifyDraw(saved.toStdString()).status, 3);
        QCOMPARE(verifyWithPython(saved), 3);

        // Once the competitors change there is no same draw to go on with.
        w->clearCompetitors();
        addCompetitors("Gus\n");
        const qsizetype said = w->ui.messages.size();
        action(*w->form, "ActionDrawBackup")->trigger();
        QCOMPARE(w->ui.messages.size(), said + 1);
        QVERIFY(w->ui.messages.last().startsWith(QStringLiteral("A backup winner goes on from the last extractions")));
    }

    // The history keeps the last records only, and the lists they name.
    void historyIsBounded()
    {
        const std::string folder = (history + QStringLiteral("-bounded")).toStdString();
        for (const char* name : {"Ann", "Bob", "Cid", "Bob"}) {
            tombolix::TPlayers players;
            players.append(name);
            tombolix::DrawRecord record;
            record.program = "Tombolix";
            record.time = "2026-12-17T22:00:00Z";
            record.outcome.seed = tombolix::tickCountSeed(7);
            record.request.seed = record.outcome.seed;
            record.outcome.lines = {"heading", std::string("1 ") + name};
            record.outcome.competitors = 1;
            record.outcome.competitorsSha256 = tombolix::competitorsDigest(players);
            tombolix::keepDrawInHistory(folder, record, players, nullptr, 2);
        }
        const QStringList kept = historyRecords(QString::fromStdString(folder));
        QCOMPARE(kept.size(), 2);
        QVERIFY2(kept[0].startsWith(QStringLiteral("0003-2026-12-17T220000Z-")), qPrintable(kept[0]));
        QVERIFY2(kept[1].startsWith(QStringLiteral("0004-2026-12-17T220000Z-")), qPrintable(kept[1]));
        // The lists of the kept records stay.
        for (const char* name : {"Cid", "Bob"}) {
            tombolix::TPlayers players;
            players.append(name);
            QVERIFY(QFile::exists(
                QString::fromStdString(folder + "/competitors-" + tombolix::competitorsDigest(players) + ".txt")));
        }
    }
};

QTEST_MAIN(TestCheckable)
#include "tst_checkable.moc"
