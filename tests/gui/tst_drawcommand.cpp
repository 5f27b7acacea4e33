// Draws from the command line, run as the real program: the same winners as
// the window with the same seed, no display and no settings needed, the
// record checked by --verify, and failures that leave the output files be.
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <QCryptographicHash>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// What one finished process left behind. Both runners fill it only after a normal exit, so the
// tests can compare exit code, standard output and standard error as exact bytes, line endings
// included.
struct Run {
    // Stays -1 when the process could not start, crashed or ran over the time limit. No test
    // expects -1, so a hang or a crash fails at the first exit code check instead of looking like
    // an empty but successful run.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The program with no display of any kind, its settings folders in `folder`.
Run runProgram(const QString& folder, const QStringList& arguments)
{
    // Starts from the system environment so that the program still finds its libraries and PATH;
    // just the variables that matter here are taken out or replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run may have it set to a platform that needs no screen, and
    // the child would inherit it and hide that the program had asked for a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), folder);
    // Both HOME and XDG_CONFIG_HOME point into the test's folder, so settings written by the usual
    // Qt paths would land where snapshot() sees them, and the settings of the user running the
    // tests have no say in the result.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(TOMBOLIX_PROGRAM), arguments);
    Run run;
    // Waits at most a minute. On a timeout the early return destroys the QProcess, which kills the
    // child, so a program blocked on a pipe or a device cannot stall the whole test run. The
    // output is dropped in that case; only the -1 tells.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

// A bash command line run in `folder`, the program as $TOMBOLIX, with no
// display of any kind.
Run runShell(const QString& folder, const QString& commands)
{
    // Built like the environment of runProgram, except that XDG_CONFIG_HOME is left as the system
    // has it and the program's path is handed over in a variable. The commands can then write
    // "$TOMBOLIX" in quotes and need no escaping of the path.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("TOMBOLIX"), QStringLiteral(TOMBOLIX_PROGRAM));
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(folder);
    // It has to be bash and not sh: some commands use process substitution, <(...), which plain
    // POSIX shells lack. The exit code is that of the last command run, so in a pipeline it is the
    // last program's and in an && chain that of the first step to fail.
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), commands});
    Run run;
    if (!shell.waitForFinished(60000) || shell.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = shell.exitCode();
    run.out = shell.readAllStandardOutput();
    run.err = shell.readAllStandardError();
    return run;
}

// The winner lines of a draw's output, the time-stamped heading left out.
QByteArray winnersOf(const QByteArray& out)
{
    // The heading is the first line, so "Extraction : ...\n1 ann\n2 bob\n" becomes "1 ann\n2
    // bob\n". Two draws made at different seconds can then be compared byte for byte. Output
    // without any LF gives an empty array.
    const qsizetype end = out.indexOf('\n');
    return end < 0 ? QByteArray() : out.mid(end + 1);
}

// Every file under `folder` with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Keyed by path and sorted by it, so two snapshots of the same folder compare equal whatever
    // order the file system lists entries in. Contents are compared, not times: a file rewritten
    // with the same bytes does not show, and neither does a new empty folder.
    QMap<QString, QByteArray> files;
    // Hidden files are asked for because settings and temporary files often start with a dot;
    // without the flag a stray one would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, fileBytes(path));
    }
    return files;
}

// Eight lines with CR LF ends, built to hit the parsing cases: "quote" has no marker and so no
// name, "ann" comes twice, "dora" has text after the end marker, and "café" needs two bytes for
// its last letter. With the markers ">by *" and "]" that leaves six names. Several tests rely on
// these counts, so a line added here changes their numbers.
const QByteArray kFirst = "Post 1 >by *ann]\r\nPost 2 >by *bob]\r\nquote\r\n>by *carl]\r\n>by *dora] x\r\n"
                          ">by *ann]\r\n>by *eve]\r\n>by *caf\xc3\xa9]\r\n";
// Seven lines with bare LF ends. "bob" is also in kFirst, so the two lists together give 6 + 7 - 1
// = 12 different names. " jo " keeps a blank on both sides, to show that names are not trimmed.
const QByteArray kSecond = ">by *fay]\n>by *gus]\n>by *bob]\n>by *hal]\n>by *ivy]\n>by * jo ]\n>by *kai]\n";

} // namespace

// Qt Test calls each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Each test works in its own temporary folder, so none depends on another having run.
// The exit codes they expect: 0 for success or a record that checks out, 1 for a draw that cannot
// be made or a record that does not hold, 2 for arguments that are refused, 3 for a record that
// reproduces without proving a single draw.
class TestDrawCommand : public QObject {
    Q_OBJECT

private slots:
    void sameWinnersAsTheWindow_data();
    void sameWinnersAsTheWindow();
    void needsNoDisplayAndWritesNoSettings();
    void recordVerifies();
    void failuresLeaveTheFilesAlone_data();
    void failuresLeaveTheFilesAlone();
    void commitmentHoldsTheList();
    void reportTellsWhoIsInAndWhy();
    void oneSpellingPerSeed();
    void fifoDrawVerifies();
    void recordsHoldAwayFromTheHostsDisk();
    void recordsNamingDevicesAndFifosEnd();
    void commitmentsThatCannotBeDrawnAreRefused_data();
    void commitmentsThatCannotBeDrawnAreRefused();
    void terminalSeesNoRawControls();
    void outputAndRecordAreComparedAsFiles_data();
    void outputAndRecordAreComparedAsFiles();
    void streamsWorkAsFileNames_data();
    void streamsWorkAsFileNames();
    void outputsGoToOpenStreams();
    void backupsGoOnWithTheDraw_data();
    void backupsGoOnWithTheDraw();
    void earlierWinnersAreLeftOut();
};

void TestDrawCommand::sameWinnersAsTheWindow_data()
{
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("duplicates");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("excluded");
    // Of the twelve names two are excluded, which leaves ten for eight winners: enough without
    // repetition, yet close enough to the limit that most names are drawn.
    QTest::newRow("without repetition, markers, exclusions")
        << 12345u << 8 << false << QStringLiteral(">by *") << QStringLiteral("]") << QStringLiteral("carl\nivy");
    // The largest value a 32-bit tick can hold, so a seed read as a signed number would show here.
    // Without an end marker a name runs to the end of its line, as in "dora] x". Thirty winners
    // from twelve names are possible only with repetition.
    QTest::newRow("with repetition, more winners than names")
        << 4294967295u << 30 << true << QStringLiteral(">by *") << QString() << QString();
    // Twelve winners from twelve names: the draw has to go on to the last name left. The one
    // exclusion matches nobody and must not lower the count.
    QTest::newRow("every name, tick 0") << 0u << 12 << false << QStringLiteral(">by *") << QStringLiteral("]")
                                        << QStringLiteral("nobody");
}

void TestDrawCommand::sameWinnersAsTheWindow()
{
    QFETCH(quint32, tick);
    QFETCH(int, size);
    QFETCH(bool, duplicates);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, excluded);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    putFile(first, kFirst);
    putFile(second, kSecond);
    putFile(dir.filePath(QStringLiteral("excluded.txt")), excluded.toUtf8());

    Window window(dir.path());
    // The window takes its seed from the platform's tick count, so the fake one is set before the
    // click. The same number goes to the program as decimal text in --seed further down.
    window.platform.tick = tick;
    setShown(window.form.get(), Shown{from, to, size, duplicates, false, excluded});
    window.add({first, second});
    window.click("BitBtnMakeExtractions");
    QStringList shown = window.winners().split(u'\n');
    // A heading and one line per winner. Checking the size first means that a window which drew
    // nothing cannot agree with a program that printed nothing.
    QCOMPARE(shown.size(), size + 1);

    QStringList arguments{QStringLiteral("--draw"), QStringLiteral("--seed"), QString::number(tick),
        QStringLiteral("--winners"), QString::number(size), QStringLiteral("--from"), from, QStringLiteral("--to"), to,
        QStringLiteral("--exclude"), QStringLiteral("excluded.txt"), first, second};
    if (duplicates)
        arguments << QStringLiteral("--allow-duplicates");
    const Run run = runProgram(dir.path(), arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // The window's text has no line end after the last winner while the program's output has one,
    // so splitting gives the program one empty item more. It is taken off before the two lists are
    // compared.
    QStringList printed = QString::fromUtf8(run.out).split(u'\n');
    QCOMPARE(printed.takeLast(), QString()); // the last line ends in LF too
    QVERIFY(printed.front().startsWith(QStringLiteral("Extraction : ")));
    // Everything but the time stamp.
    shown.removeFirst();
    printed.removeFirst();
    QCOMPARE(printed, shown);
}

void TestDrawCommand::needsNoDisplayAndWritesNoSettings()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("list.txt")), kSecond);
    // The profile wraps its markers in # signs: "#>by *#" stands for ">by *". The draw gets no
    // --from, --winners or --exclude of its own, so the result shows whether the profile was
    // applied.
    putFile(dir.filePath(QStringLiteral("profile.ini")),
        "[Settings]\r\nParseFrom=#>by *#\r\nParseTo=#]#\r\nHowManyWinners=3\r\nExcludedCompetitorsTotalLines=1\r\n"
        "ExcludedCompetitorsLine0=bob\r\n");
    // The folder XDG_CONFIG_HOME names is made beforehand, so that a settings file could be
    // written there without any further step and would then turn up in the snapshot.
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const QString programFolder = QFileInfo(QStringLiteral(TOMBOLIX_PROGRAM)).absolutePath();
    // The folder of the program is not the test's own and may hold other files, so only the two
    // names of interest are read there, before and after the run.
    const auto beside = [&] {
        return fileBytes(programFolder + QStringLiteral("/Settings.ini")) + '|'
            + fileBytes(programFolder + QStringLiteral("/chk.tmp"));
    };
    const QByteArray programBefore = beside();

    const Run run = runProgram(dir.path(),
        {QStringLiteral("--draw"), QStringLiteral("--profile"), QStringLiteral("profile.ini"), QStringLiteral("--seed"),
            QStringLiteral("lottery"), QStringLiteral("list.txt")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.size(), 5); // heading, three winners, the end after the last LF
    // Each condition shows one profile entry at work: no winner ends in "bob" because of the
    // exclusion, and no "]" is left because ParseTo cut the name there.
    for (const QByteArray& line : lines.mid(1, 3))
        QVERIFY2(!line.endsWith("bob") && !line.contains(']'), line.constData());
    // Nothing written: no settings, no probe, here or beside the program.
    QCOMPARE(snapshot(dir.path()), before);
    QCOMPARE(beside(), programBefore);
}

void TestDrawCommand::recordVerifies()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("first.txt")), kFirst);
    putFile(dir.filePath(QStringLiteral("second.txt")), kSecond);
    // No --seed is given, so the program takes its own tick count. The winners differ from run to
    // run, and everything below has to be checked against this run's output and not against fixed
    // names.
    const Run draw = runProgram(dir.path(),
        {QStringLiteral("--draw"), QStringLiteral("--from"), QStringLiteral(">by *"), QStringLiteral("--winners"),
            QStringLiteral("3"), QStringLiteral("--record"), QStringLiteral("draw.txt"), QStringLiteral("--output"),
            QStringLiteral("winners.txt"), QStringLiteral("first.txt"), QStringLiteral("second.txt")});
    QCOMPARE(draw.exitCode, 0);
    // The winners file as "Save all winners" writes it: CR LF lines.
    QByteArray crlf = draw.out;
    // The winners file holds the same text as standard output, heading included; just the line
    // ends differ. The comparison also shows that --output does not silence what the draw prints.
    crlf.replace("\n", "\r\n");
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("winners.txt"))), crlf);
    const QByteArray record = fileBytes(dir.filePath(QStringLiteral("draw.txt")));
    QVERIFY(record.contains("seed-rule: tick count\n"));

    const Run verify = runProgram(dir.path(), {QStringLiteral("--verify"), dir.filePath(QStringLiteral("draw.txt"))});
    // A tick count draw reproduces, but nothing shows it was made once.
    QCOMPARE(verify.err, QByteArray());
    // Exit code 3 keeps this case apart from both success and failure, so a script that tests for
    // 0 does not take a repeatable draw for a proven one.
    QCOMPARE(verify.exitCode, 3);
    QVERIFY2(verify.out.startsWith("reproduces, but does not show the draw was made once: its seed is a tick count "
                                   "of the host's computer, so the host could have drawn again until a favourite "
                                   "won.\nseed as given: "),
        verify.out.constData());

    // The record moved to another folder with its files still finds them.
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    QFile::copy(dir.filePath(QStringLiteral("draw.txt")), dir.filePath(QStringLiteral("elsewhere/draw.txt")));
    QFile::copy(dir.filePath(QStringLiteral("first.txt")), dir.filePath(QStringLiteral("elsewhere/first.txt")));
    QFile::copy(dir.filePath(QStringLiteral("second.txt")), dir.filePath(QStringLiteral("elsewhere/second.txt")));
    // Run from the system's temporary folder, where first.txt and second.txt are not expected: the
    // names in the record must be looked up beside the record and not in the working folder.
    QCOMPARE(
        runProgram(QDir::tempPath(), {QStringLiteral("--verify"), dir.filePath(QStringLiteral("elsewhere/draw.txt"))})
            .exitCode,
        3);

    // One winner line changed (the whole line: a name drawn from the tick
    // count may hold escapes).
    const qsizetype at = record.indexOf("\n1 ") + 1;
    // `at` is the first byte of the line "1 name", one past the LF that was searched for. The
    // replacement stops before the next LF, so the record keeps its number of lines and the only
    // difference is the winner.
    QByteArray changed = record;
    changed.replace(at, record.indexOf('\n', at) - at, "1 nobody drew this");
    putFile(dir.filePath(QStringLiteral("draw.txt")), changed);
    const Run tampered = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("draw.txt")});
    QCOMPARE(tampered.exitCode, 1);
    QVERIFY2(tampered.out.startsWith("does not check out: winner line 1 differs"), tampered.out.constData());
    QCOMPARE(tampered.err, QByteArray());
}

void TestDrawCommand::failuresLeaveTheFilesAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("exitCode");
    const QString list = QStringLiteral("list.txt");
    // The good file comes first and the missing one second, so the failure is met after part of
    // the input has been accepted. Nothing may have been written by then.
    QTest::newRow("missing file") << QStringList{list, QStringLiteral("missing.txt")}
                                  << QByteArray("tombolix: missing.txt: File not found\n") << 1;
    QTest::newRow("missing exclusions") << QStringList{QStringLiteral("--exclude"), QStringLiteral("none.txt"), list}
                                        << QByteArray("tombolix: none.txt: File not found\n") << 1;
    QTest::newRow("too many winners") << QStringList{QStringLiteral("--winners"), QStringLiteral("99"), list}
                                      << QByteArray("tombolix: The winners are more than the partecipant players\n")
                                      << 1;
    // Seven lines give at most seven names, and three winners leave four: five backups are one too
    // many.
    QTest::newRow("too many backups") << QStringList{QStringLiteral("--winners"), QStringLiteral("3"),
        QStringLiteral("--backups"), QStringLiteral("5"),
        list} << QByteArray("tombolix: The backups are more than the partecipant players left\n")
                                      << 1;
    QTest::newRow("earlier winners from no record")
        << QStringList{QStringLiteral("--exclude-winners"), list, list}
        << QByteArray("tombolix: list.txt: this is no draw record: its first line is not \"Tombolix draw record\"\n")
        << 1;
    // With repetition the winners may outnumber the names, so the limit on winners is out of the
    // way and the empty list itself is what gets refused.
    QTest::newRow("no competitors") << QStringList{QStringLiteral("--allow-duplicates"), QStringLiteral("--from"),
        QStringLiteral("nowhere"), list}
                                    << QByteArray("tombolix: Please add some competitors\n") << 1;
    QTest::newRow("bad profile value") << QStringList{QStringLiteral("--profile"), QStringLiteral("bad.ini"), list}
                                       << QByteArray("tombolix: bad.ini: \"many\" is an invalid integer\n") << 1;
    // Only the record cannot be written here; out.txt is a fine target. Since the snapshot must
    // match, the winners file may not be replaced when the record's turn is going to fail.
    QTest::newRow("record in no folder") << QStringList{QStringLiteral("--record"), QStringLiteral("gone/record.txt"),
        list} << QByteArray("tombolix: gone/record.txt: Invalid filename\n")
                                         << 1;
    // A mistyped output must not replace what the draw reads.
    QTest::newRow("output over a competitor file")
        << QStringList{QStringLiteral("out.txt")}
        << QByteArray("tombolix: --output would replace the input file out.txt\n") << 2;
    // The profile is spelt "./record.txt" and the output "record.txt", so comparing the two as
    // text would miss that they are one file. The message repeats the input's spelling.
    QTest::newRow("record over the profile")
        << QStringList{QStringLiteral("--profile"), QStringLiteral("./record.txt"), list}
        << QByteArray("tombolix: --record would replace the input file ./record.txt\n") << 2;
}

void TestDrawCommand::failuresLeaveTheFilesAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("list.txt")), kSecond);
    putFile(dir.filePath(QStringLiteral("bad.ini")), "[Settings]\r\nHowManyWinners=many\r\n");
    putFile(dir.filePath(QStringLiteral("out.txt")), "old winners\r\n");
    putFile(dir.filePath(QStringLiteral("record.txt")), "old record\n");
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    // Old contents stand under both output names, so a file that is emptied or truncated before
    // the failure shows up in the snapshot as surely as one that is overwritten.
    QStringList all{QStringLiteral("--draw"), QStringLiteral("--output"), QStringLiteral("out.txt")};
    // A row that brings its own --record keeps it; the others get the existing record.txt, so that
    // each failure has two files it could damage.
    if (!arguments.contains(QStringLiteral("--record")))
        all << QStringLiteral("--record") << QStringLiteral("record.txt");
    const Run run = runProgram(dir.path(), all + arguments);
    QCOMPARE(run.err, message);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(snapshot(dir.path()), before);
}

namespace {

// The source of the seed as a commitment announces it, in words. It is compared as text in the
// output and the records; no test reads numbers out of it, though it contains some.
const QString kSeedSource = QStringLiteral("the six main numbers of the lottery of Friday 18 December 2026");

} // namespace

void TestDrawCommand::commitmentHoldsTheList()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst);
    const Run commit = runProgram(dir.path(),
        {QStringLiteral("--commit"), QStringLiteral("--from"), QStringLiteral(">by *"), QStringLiteral("--to"),
            QStringLiteral("]"), QStringLiteral("--winners"), QStringLiteral("2"), QStringLiteral("--seed-source"),
            kSeedSource, QStringLiteral("--seed-numbers"), QStringLiteral("6"), QStringLiteral("--record"),
            QStringLiteral("commit.txt"), QStringLiteral("posts.txt")});
    QCOMPARE(commit.err, QByteArray());
    QCOMPARE(commit.exitCode, 0);
    const QByteArray commitment = fileBytes(dir.filePath(QStringLiteral("commit.txt")));
    // The counts add up from kFirst: eight lines, less one without a name and one repeat, give six
    // competitors. The fingerprint is the SHA-256 of the commitment file's bytes as they are on
    // disk, so anyone holding the file can work it out with a standard tool.
    QCOMPARE(commit.out,
        "lines: 8\nno name: 1\nrepeats: 1\nexcluded: 0\ncompetitors: 6\nseed source: " + kSeedSource.toUtf8()
            + "\nfingerprint: " + QCryptographicHash::hash(commitment, QCryptographicHash::Sha256).toHex() + "\n");

    // The options are the commitment's alone.
    const QStringList fromCommitment{QStringLiteral("--draw"), QStringLiteral("--commitment"),
        QStringLiteral("commit.txt"), QStringLiteral("--seed"), QStringLiteral("Friday 3 17 22 35 41 44")};
    // Each of these would change who takes part or how many win, which the commitment has already
    // settled. They are refused as wrong arguments, code 2, even where the value might agree with
    // the committed one.
    for (const QStringList& extra : {QStringList{QStringLiteral("--winners"), QStringLiteral("1")},
             QStringList{QStringLiteral("--from"), QStringLiteral(">")},
             QStringList{QStringLiteral("--allow-duplicates")},
             QStringList{QStringLiteral("--exclude"), QStringLiteral("posts.txt")},
             QStringList{QStringLiteral("--exclude-winners"), QStringLiteral("commit.txt")}}) {
        const Run refused = runProgram(dir.path(), fromCommitment + extra);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("does not go with --commitment"), refused.err.constData());
    }

    const Run draw = runProgram(
        dir.path(), fromCommitment + QStringList{QStringLiteral("--record"), QStringLiteral("draw.txt")});
    QCOMPARE(draw.err, QByteArray());
    QCOMPARE(draw.exitCode, 0);
    const Run verify = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("draw.txt")});
    // The one way to code 0 from --verify: competitors fixed beforehand and a seed that came later
    // from the announced source. The draw itself named no list; it found posts.txt through the
    // commitment.
    QCOMPARE(verify.exitCode, 0);
    QVERIFY2(verify.out.startsWith("checks out: the winners follow from the committed competitors and this seed.\n"),
        verify.out.constData());
    QVERIFY(verify.out.contains("\nseed source: " + kSeedSource.toUtf8() + "\n"));

    // Backups are not committed: the seed alone fixes them, after the same
    // winners, and the draw still checks out.
    const Run backups = runProgram(dir.path(),
        fromCommitment
            + QStringList{QStringLiteral("--backups"), QStringLiteral("2"), QStringLiteral("--record"),
                QStringLiteral("backups.txt")});
    QCOMPARE(backups.exitCode, 0);
    QVERIFY(winnersOf(backups.out).startsWith(winnersOf(draw.out)));
    // Two committed winners and two backups make four lines. Comparing from the start of the
    // output, as above, shows that asking for backups does not disturb the winners drawn before
    // them.
    QCOMPARE(winnersOf(backups.out).count('\n'), 4);
    const Run checked = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("backups.txt")});
    QCOMPARE(checked.exitCode, 0);
    QCOMPARE(checked.out.count("\nbackup: "), 2);

    // The seed is public; two authors are swapped so that another wins.
    QByteArray swapped = kFirst;
    // The two names are equally long, so the file keeps its size, its number of lines and its set
    // of names; only the order of the competitors changes. A check by size or by a sorted list
    // would let this through, yet the same seed could pick someone else.
    swapped.replace(">by *ann]\r\nPost 2 >by *bob]", ">by *bob]\r\nPost 2 >by *ann]");
    putFile(dir.filePath(QStringLiteral("posts.txt")), swapped);
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const Run again = runProgram(
        dir.path(), fromCommitment + QStringList{QStringLiteral("--record"), QStringLiteral("draw.txt")});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.startsWith("tombolix: the files no longer give the committed competitors: file 1 \"posts.txt\" "
                                  "differs"),
        again.err.constData());
    QCOMPARE(again.out, QByteArray());
    // draw.txt still holds the record of the good draw: the refused one was pointed at the same
    // name and must not touch it. The check that follows needs that old record, to show that it
    // too notices the changed file.
    QCOMPARE(snapshot(dir.path()), before);
    const Run check = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("draw.txt")});
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.startsWith("does not check out: file 1 \"posts.txt\" differs"), check.out.constData());
}

void TestDrawCommand::reportTellsWhoIsInAndWhy()
{
    // The profile's markers and exclusions act on the report as on a draw;
    // --commit warns of what the report would show before it fixes it.
    QTemporaryDir dir;
    // One line per case: Bob takes part, staff is excluded by the profile, Alice lacks the "*" of
    // the start marker, line d has the marker with nothing after it, and e and f are "Zoé" with a
    // Latin and with a Cyrillic o. The last two look the same on screen but are different bytes,
    // so both count.
    putFile(dir.filePath(QStringLiteral("posts.txt")),
        "a >by *Bob\nb >by *staff\nc >by Alice\nd >by *\ne >by *Zo\xC3\xA9\nf >by *Z\xD0\xBE\xC3\xA9\n");
    putFile(dir.filePath(QStringLiteral("profile.ini")),
        "[Settings]\r\nParseFrom=#>by *#\r\nExcludedCompetitorsTotalLines=1\r\nExcludedCompetitorsLine0=staff\r\n");
    const QStringList load{QStringLiteral("--profile"), QStringLiteral("profile.ini"), QStringLiteral("posts.txt")};
    const Run report = runProgram(dir.path(), QStringList{QStringLiteral("--report")} + load);
    QCOMPARE(report.exitCode, 0);
    // Six lines, less one without a name and one excluded, leave four competitors. The empty name
    // and the look-alikes are reported but stay in: they are notes on the list, not grounds for
    // leaving someone out.
    QVERIFY2(report.out.startsWith("lines: 6\nno name: 1\nrepeats: 0\nexcluded: 1\ncompetitors: 4\nempty names: 1\n"
                                   "look-alike groups: 1\n"),
        report.out.constData());
    QVERIFY(report.out.contains("posts.txt line 3: no name (no start marker): c >by Alice\n"));
    const Run found = runProgram(
        dir.path(), QStringList{QStringLiteral("--report"), QStringLiteral("--find"), QStringLiteral("staff")} + load);
    // The search explains a name that is absent from the competitors: it gives the line where the
    // name stood and the rule that took it out.
    QCOMPARE(found.out,
        QByteArray(
            "not a competitor: \"staff\"\nposts.txt line 2: excluded (the exclusion \"staff\"): b >by *staff\n"));
    const Run commit = runProgram(dir.path(),
        QStringList{QStringLiteral("--commit"), QStringLiteral("--seed-source"), QStringLiteral("a lottery"),
            QStringLiteral("--seed-numbers"), QStringLiteral("6"), QStringLiteral("--record"), QStringLiteral("c.txt")}
            + load);
    QCOMPARE(commit.exitCode, 0);
    // Competitors are numbered in the order of the list after exclusions: Bob 1, the empty name 2,
    // the look-alikes 3 and 4. The warnings go to standard error and leave the exit code at 0, so
    // the commitment is still made.
    QVERIFY2(commit.err.contains("warning: competitor 2 has an empty name (posts.txt line 4)")
            && commit.err.contains("warning: competitors 3, 4 look alike"),
        commit.err.constData());
    // --find belongs to --report, the count to a draw.
    for (const QStringList& wrong :
        {QStringList{QStringLiteral("--draw"), QStringLiteral("--find"), QStringLiteral("x")},
            QStringList{QStringLiteral("--report"), QStringLiteral("--winners"), QStringLiteral("2")}})
        QCOMPARE(runProgram(dir.path(), wrong + load).exitCode, 2);
}

void TestDrawCommand::oneSpellingPerSeed()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst + kSecond);
    QCOMPARE(runProgram(dir.path(),
                 {QStringLiteral("--commit"), QStringLiteral("--from"), QStringLiteral(">by *"),
                     QStringLiteral("--winners"), QStringLiteral("4"), QStringLiteral("--seed-source"), kSeedSource,
                     QStringLiteral("--seed-numbers"), QStringLiteral("6"), QStringLiteral("--record"),
                     QStringLiteral("commit.txt"), QStringLiteral("posts.txt")})
                 .exitCode,
        0);
    // Only the seed varies between the calls; competitors, markers and number of winners come from
    // the one commitment. A difference in the winners can therefore come from nothing but the way
    // the seed was read.
    const auto drawWith = [&](const QString& seed) {
        return runProgram(dir.path(),
            {QStringLiteral("--draw"), QStringLiteral("--commitment"), QStringLiteral("commit.txt"),
                QStringLiteral("--seed"), seed});
    };
    const Run first = drawWith(QStringLiteral("Friday 3 17 22 35 41 44"));
    QCOMPARE(first.exitCode, 0);
    // Words, commas, a colon and a leading zero may vary because the numbers are what counts: all
    // four spellings give 3, 17, 22, 35, 41 and 44 in that order. People who type the same result
    // differently must get the same winners.
    for (const QString& seed : {QStringLiteral("3 17 22 35 41 44"), QStringLiteral("3,17,22,35,41,44"),
             QStringLiteral("03 17 22 35 41 44"), QStringLiteral("Friday: 3 17 22 35 41 44")}) {
        const Run run = drawWith(seed);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(winnersOf(run.out), winnersOf(first.out));
    }
    // A blank at the end, and the characters that hide: refused, named.
    const std::pair<QString, QByteArray> refused[] = {
        {QStringLiteral("Friday 3 17 22 35 41 44 "), "U+0020 at position 24"},
        {QStringLiteral("Friday 3 17 22 35 41 44\U000E0020\uFE0C"), "U+E0020 at position 24"},
        {QStringLiteral("Friday\u00A03"), "U+00A0 at position 7"},
        // Readings a host could choose between: the count is fixed.
        {QStringLiteral("Draw 2417: 3 17 22 35 41 44"), "the seed gives 7 numbers, and the commitment fixes 6"},
        {QStringLiteral("18 12 2026 3 17 22 35 41 44"), "the seed gives 9 numbers"},
        {QStringLiteral("3 17 22 35 41 44 bonus 9"), "the seed gives 7 numbers"},
    };
    for (const auto& [seed, named] : refused) {
        const Run run = drawWith(seed);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(named), run.err.constData());
        // A refused seed prints no winners at all, so nobody can try out spellings and see what
        // each would have drawn.
        QCOMPARE(run.out, QByteArray());
    }
}

void TestDrawCommand::fifoDrawVerifies()
{
    // The record describes the bytes the draw read, in the same pass: a FIFO
    // cannot be read twice.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("posts.txt"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Started before the draw and waited for only after it: opening a FIFO for writing blocks
    // until someone opens it for reading. Waiting for the writer first would never end.
    QProcess writer;
    writer.setStandardInputFile(QProcess::nullDevice());
    // The text travels as $0 and the path as $1, outside the script, so neither needs quoting for
    // the shell. printf '%s' adds no line end, which the size check below depends on.
    writer.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$0\" > \"$1\""), QString::fromUtf8(kFirst), fifo});
    const Run draw = runProgram(dir.path(),
        {QStringLiteral("--draw"), QStringLiteral("--from"), QStringLiteral(">by *"), QStringLiteral("--seed"),
            QStringLiteral("Friday 3"), QStringLiteral("--record"), QStringLiteral("draw.txt"),
            QStringLiteral("posts.txt")});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(draw.err, QByteArray());
    QCOMPARE(draw.exitCode, 0);
    const QByteArray record = fileBytes(dir.filePath(QStringLiteral("draw.txt")));
    // The size is that of all the bytes that went through the pipe. A FIFO has no size of its own
    // to ask the file system for, so the number has to come from counting what was read.
    QVERIFY2(record.contains("\nfile-size: " + QByteArray::number(kFirst.size()) + "\n"), record.constData());
    // The FIFO's bytes kept as a file: the record verifies.
    QVERIFY(QFile::remove(fifo));
    // The FIFO is removed first; opening it by name for writing would wait for a reader instead of
    // creating a file. The plain file takes the same name because that is the name the record
    // looks for.
    putFile(fifo, kFirst);
    const Run verify = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("draw.txt")});
    QCOMPARE(verify.exitCode, 3);
    QVERIFY2(verify.out.contains("no commitment fixed the competitors"), verify.out.constData());

    // Standard input, drawn from a pipe and checked from another.
    // The record names it by its last part, "stdin": its bytes kept under
    // that name beside the record check out.
    const Run piped = runShell(dir.path(),
        QStringLiteral("cat posts.txt | \"$TOMBOLIX\" --draw --from '>by *' --seed 'Friday 3' --record stdin.txt "
                       "/dev/stdin && grep -qx 'file: stdin' stdin.txt && cp posts.txt stdin && \"$TOMBOLIX\" "
                       "--verify stdin.txt"));
    QCOMPARE(piped.err,
        QByteArray("tombolix: note: \"/dev/stdin\" is not in the folder of \"stdin.txt\": the record names it "
                   "\"stdin\", so publish it beside the record\n"));
    // The steps are joined by &&, so the code 3 of the last one, --verify, also says that the
    // draw, the grep for "file: stdin" and the copy worked. The draw's own output comes first,
    // which is why the verdict is looked for after a line end and not at the start.
    QCOMPARE(piped.exitCode, 3);
    QVERIFY2(piped.out.contains("\nreproduces, but does not show the draw was made once: no commitment"),
        piped.out.constData());
}

// Given absolute paths, the commitment and the record still name their files
// relative to themselves: copied to another machine's folder, they check out
// from anywhere, with the program and with verify.py. No output replaces a
// file the commitment names, however spelt.
void TestDrawCommand::recordsHoldAwayFromTheHostsDisk()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("host/contest/thread")));
    const QString contest = dir.filePath(QStringLiteral("host/contest"));
    putFile(contest + QStringLiteral("/thread/posts.txt"), kFirst);
    putFile(contest + QStringLiteral("/more.txt"), kSecond);
    // Files are given in one subfolder and in the commitment's own folder, the two places that can
    // be named without leaving that folder.
    const Run commit = runProgram(dir.path(),
        {QStringLiteral("--commit"), QStringLiteral("--from"), QStringLiteral(">by *"), QStringLiteral("--winners"),
            QStringLiteral("3"), QStringLiteral("--seed-source"), kSeedSource, QStringLiteral("--seed-numbers"),
            QStringLiteral("6"), QStringLiteral("--record"), contest + QStringLiteral("/commit.txt"),
            contest + QStringLiteral("/thread/posts.txt"), contest + QStringLiteral("/more.txt")});
    QCOMPARE(commit.err, QByteArray());
    QCOMPARE(commit.exitCode, 0);
    const QByteArray commitment = fileBytes(contest + QStringLiteral("/commit.txt"));
    QVERIFY2(commitment.contains("\nfile: thread/posts.txt\n") && commitment.contains("\nfile: more.txt\n"),
        commitment.constData());
    // Not even a part of the path may slip in: the host's absolute folder would mean nothing on
    // another machine and would tell readers how the host's disk is laid out.
    QVERIFY(!commitment.contains(dir.path().toUtf8()));

    // However spelt, an output onto a committed file is refused, and
    // nothing changes.
    const QStringList draw{QStringLiteral("--draw"), QStringLiteral("--commitment"),
        contest + QStringLiteral("/commit.txt"), QStringLiteral("--seed"), QStringLiteral("3 17 22 35 41 44")};
    // The alias lies outside the contest folder and shares no part of its name with posts.txt.
    // Only following the link shows that writing to it would overwrite a committed file.
    QVERIFY(QFile::link(contest + QStringLiteral("/thread/posts.txt"), dir.filePath(QStringLiteral("alias.txt"))));
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    // Two options with three targets each give six refused draws. The commitment names the inputs
    // here, not the command line, so the guard has to read them from there before it writes
    // anything.
    for (const QString& option : {QStringLiteral("--output"), QStringLiteral("--record")})
        for (const QString& target : {QStringLiteral("host/contest/./thread/posts.txt"), QStringLiteral("alias.txt"),
                 QStringLiteral("host/contest/more.txt")}) {
            const Run refused = runProgram(dir.path(), draw + QStringList{option, target});
            QCOMPARE(refused.exitCode, 2);
            QVERIFY2(refused.err.contains("would replace the input file"), refused.err.constData());
        }
    QCOMPARE(snapshot(dir.path()), before);

    const Run drawn = runProgram(
        dir.path(), draw + QStringList{QStringLiteral("--record"), contest + QStringLiteral("/draw.txt")});
    QCOMPARE(drawn.err, QByteArray());
    QCOMPARE(drawn.exitCode, 0);
    const QByteArray record = fileBytes(contest + QStringLiteral("/draw.txt"));
    QVERIFY2(record.contains("\ncommitment: commit.txt\n") && record.contains("\nfile: thread/posts.txt\n"),
        record.constData());
    QVERIFY(!record.contains(dir.path().toUtf8()));

    // As a community member gets them: in another folder, checked from a
    // third one.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("checker/got/thread")));
    const QString got = dir.filePath(QStringLiteral("checker/got"));
    for (const char* name : {"commit.txt", "draw.txt", "more.txt", "thread/posts.txt"})
        QVERIFY(QFile::copy(contest + u'/' + QLatin1String(name), got + u'/' + QLatin1String(name)));
    // The working folder is host, which has no thread/posts.txt directly below it. Looking the
    // names up from there would fail, so success means they were taken relative to draw.txt. The
    // path printed is likewise the one in the record.
    const Run check = runProgram(
        dir.filePath(QStringLiteral("host")), {QStringLiteral("--verify"), got + QStringLiteral("/draw.txt")});
    QCOMPARE(check.exitCode, 0);
    QVERIFY2(check.out.contains("\nfile 1: \"thread/posts.txt\", "), check.out.constData());
    // The three values are filled in by one arg() call, so a percent sign in one path is not taken
    // as a place for the next. The quotes in the command let the paths contain blanks.
    const Run python = runShell(dir.filePath(QStringLiteral("host")),
        QStringLiteral("\"%1\" \"%2\" \"%3/draw.txt\"").arg(QStringLiteral(PYTHON3), QStringLiteral(VERIFY_PY), got));
    QCOMPARE(python.exitCode, 0);
    // The two verifiers have to agree byte for byte and not just in the verdict. A change to the
    // wording of one therefore needs the same change in the other.
    QCOMPARE(python.out, check.out);
}

// A record whose file is a device or a FIFO, reached by a name in its
// folder, gets a message from both verifiers, the same, instead of filling
// memory or waiting for ever.
void TestDrawCommand::recordsNamingDevicesAndFifosEnd()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst);
    QCOMPARE(runProgram(dir.path(),
                 {QStringLiteral("--draw"), QStringLiteral("--from"), QStringLiteral(">by *"), QStringLiteral("--seed"),
                     QStringLiteral("Friday 3"), QStringLiteral("--record"), QStringLiteral("draw.txt"),
                     QStringLiteral("posts.txt")})
                 .exitCode,
        0);
    const QString posts = dir.filePath(QStringLiteral("posts.txt"));
    // Three ways for a read to go wrong: /dev/zero never ends, a FIFO without a writer blocks as
    // soon as it is opened, and /dev/ptmx is a terminal device that is not a plain file either.
    // Each maker returns whether it put its entry in place, since a failed one would leave
    // posts.txt merely missing and test something else.
    const std::function<bool()> makers[] = {
        [&] { return QFile::link(QStringLiteral("/dev/zero"), posts); },
        [&] { return ::mkfifo(QFile::encodeName(posts).constData(), 0600) == 0; },
        [&] { return QFile::link(QStringLiteral("/dev/ptmx"), posts); },
    };
    for (const auto& make : makers) {
        // Takes away what the last round left, the regular file in the first one. Removing a link
        // removes the link alone, so the device behind it is not touched.
        QVERIFY(QFile::remove(posts));
        QVERIFY(make());
        const Run program = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("draw.txt")});
        const Run python = runShell(dir.path(),
            QStringLiteral("\"%1\" \"%2\" draw.txt").arg(QStringLiteral(PYTHON3), QStringLiteral(VERIFY_PY)));
        // A verifier that waited for ever would be stopped by the runner's time limit and give -1,
        // so code 1 shows both the right verdict and that it came by itself.
        QCOMPARE(program.exitCode, 1);
        QVERIFY2(program.out.startsWith("does not check out: file 1 \"posts.txt\""), program.out.constData());
        QCOMPARE(python.exitCode, 1);
        QCOMPARE(python.out, program.out);
    }
}

void TestDrawCommand::commitmentsThatCannotBeDrawnAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    // The valid halves of a commitment's seed options. The rows combine them with one bad or
    // absent part each, so that a single thing is wrong and the message can be tied to it.
    const QStringList numbers{QStringLiteral("--seed-numbers"), QStringLiteral("6")};
    const QStringList source{QStringLiteral("--seed-source"), kSeedSource};
    QTest::newRow("text form") << source + QStringList{QStringLiteral("--seed-form"), QStringLiteral("text")} << 2
                               << QByteArray("\"numbers\" with --seed-numbers, or \"hex\" with --seed-length");
    QTest::newRow("no count") << source << 2 << QByteArray("needs --seed-numbers");
    // Zero is just below the range of 1 to 1000: a seed of no numbers would leave nothing to draw
    // from.
    QTest::newRow("count 0") << source + QStringList{QStringLiteral("--seed-numbers"), QStringLiteral("0")} << 2
                             << QByteArray("from 1 to 1000");
    QTest::newRow("hex without length") << source + QStringList{QStringLiteral("--seed-form"), QStringLiteral("hex")}
                                        << 2 << QByteArray("needs --seed-length");
    // Blanks alone count as no source, the same as the empty text in the next row, since readers
    // of the commitment could not tell where the seed is to come from.
    QTest::newRow("blank source") << QStringList{QStringLiteral("--seed-source"), QStringLiteral("  ")} + numbers << 2
                                  << QByteArray("needs --seed-source");
    QTest::newRow("empty source") << QStringList{QStringLiteral("--seed-source"), QString()} + numbers << 2
                                  << QByteArray("needs --seed-source");
    // One more than the twenty names the test writes. The arguments are well formed, and only
    // reading the list shows the draw to be impossible, hence code 1 and not 2.
    QTest::newRow("more winners than names")
        << source + numbers + QStringList{QStringLiteral("--winners"), QStringLiteral("21")} << 1
        << QByteArray("The winners are more than the partecipant players");
    QTest::newRow("no competitors") << source + numbers
            + QStringList{QStringLiteral("--from"), QStringLiteral("nobody writes this"),
                QStringLiteral("--allow-duplicates")}
                                    << 1 << QByteArray("Please add some competitors");
}

void TestDrawCommand::commitmentsThatCannotBeDrawnAreRefused()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    // Names "name 0" to "name 19", all different and without any marker. Where a row gives no
    // --from, the whole line is the name.
    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "name " + QByteArray::number(i) + "\n";
    putFile(dir.filePath(QStringLiteral("posts.txt")), twenty);
    const Run run = runProgram(dir.path(),
        QStringList{QStringLiteral("--commit")} + options
            + QStringList{QStringLiteral("--record"), QStringLiteral("commit.txt"), QStringLiteral("posts.txt")});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    // A commitment that could never be drawn must not come into being, not even as a partly
    // written file: once published it would bind the host to nothing.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("commit.txt"))));
}

void TestDrawCommand::terminalSeesNoRawControls()
{
    QTemporaryDir dir;
    // Three names that would act on a terminal: one clears the screen, one sets the window title,
    // one holds U+202E, which turns the reading direction. The last string is split before "bob"
    // because b is a hex digit, and the escape \xae would otherwise swallow it.
    putFile(dir.filePath(QStringLiteral("names.txt")),
        ">by \x1b[2Jclear\n>by \x1b]0;title\x07\n>by \xe2\x80\xae"
        "bob\n");
    // Three winners from three names without repetition: all of them are printed whatever the
    // seed, so each kind of control is put to the test in a single draw.
    const QStringList draw{QStringLiteral("--draw"), QStringLiteral("--from"), QStringLiteral(">by "),
        QStringLiteral("--winners"), QStringLiteral("3"), QStringLiteral("--seed"), QStringLiteral("7"),
        QStringLiteral("names.txt")};
    // To a pipe: the bytes, as ls gives them.
    const Run piped = runProgram(dir.path(), draw);
    QCOMPARE(piped.exitCode, 0);
    QVERIFY(piped.out.contains("\x1b[2Jclear\n"));
    // To a terminal (script gives the program one): the display rule.
    QString command = QStringLiteral(TOMBOLIX_PROGRAM);
    // script passes the command to a shell, so each argument is wrapped in single quotes; the bare
    // ">" in ">by " would otherwise redirect the output into a file.
    for (const QString& argument : draw)
        command += QStringLiteral(" '") + argument + QStringLiteral("'");
    QProcess script;
    script.setWorkingDirectory(dir.path());
    // With -e script returns the exit code of the program it runs, and with -q it adds no lines of
    // its own. The log it would keep goes to /dev/null.
    script.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(script.waitForFinished(60000));
    const QByteArray out = script.readAllStandardOutput();
    QCOMPARE(script.exitCode(), 0);
    QVERIFY2(out.contains("\\x1b[2Jclear") && out.contains("\\x1b]0;title\\x07") && out.contains("\\xe2\\x80\\xaebob"),
        out.constData());
    // Finding the escaped form is not enough, since the raw bytes could have been printed as well;
    // this shows that none got through in the whole output.
    QVERIFY2(!out.contains('\x1b') && !out.contains('\x07') && !out.contains("\xe2\x80\xae"), out.constData());

    // Messages always: a file name with an escape sequence in it.
    const Run missing = runProgram(dir.path(), {QStringLiteral("--draw"), QStringLiteral("gone\x1b[2J.txt")});
    QCOMPARE(missing.err, QByteArray("tombolix: gone\\x1b[2J.txt: File not found\n"));
}

void TestDrawCommand::outputAndRecordAreComparedAsFiles_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("record");
    QTest::newRow("new file, two spellings") << QStringLiteral("./same.txt") << QStringLiteral("same.txt");
    // The folder sub really exists, so the system would accept this path too. Neither target
    // exists yet, which means the comparison cannot rest on looking up two existing files.
    QTest::newRow("new file through a folder") << QStringLiteral("sub/../same.txt") << QStringLiteral("same.txt");
    QTest::newRow("existing file") << QStringLiteral("old.txt") << QStringLiteral(".//old.txt");
    QTest::newRow("a link to it") << QStringLiteral("link.txt") << QStringLiteral("old.txt");
}

void TestDrawCommand::outputAndRecordAreComparedAsFiles()
{
    QFETCH(QString, output);
    QFETCH(QString, record);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    putFile(dir.filePath(QStringLiteral("list.txt")), kSecond);
    putFile(dir.filePath(QStringLiteral("old.txt")), "old winners\r\n");
    // The target is given relative to the link's own folder, so it reaches the old.txt beside it
    // wherever the temporary folder lies.
    QVERIFY(QFile::link(QStringLiteral("old.txt"), dir.filePath(QStringLiteral("link.txt"))));
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const Run run = runProgram(dir.path(),
        {QStringLiteral("--draw"), QStringLiteral("--output"), output, QStringLiteral("--record"), record,
            QStringLiteral("list.txt")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QByteArray("tombolix: --output and --record name the same file.\n"));
    QCOMPARE(snapshot(dir.path()), before);
}

void TestDrawCommand::streamsWorkAsFileNames_data()
{
    // Each draws as `D posts.txt` (with `--exclude excluded.txt` where the
    // exclusions are used) would: standard input, process substitution and
    // open descriptors are files like any other.
    QTest::addColumn<QString>("commands");
    QTest::addColumn<bool>("excluding");
    // Data from cat arrives through a pipe, which can be read once and cannot be rewound. In the
    // next row the same name stands for a regular file that could be.
    QTest::newRow("piped to /dev/stdin") << QStringLiteral("cat posts.txt | D /dev/stdin") << false;
    QTest::newRow("redirected to /dev/stdin") << QStringLiteral("D /dev/stdin < posts.txt") << false;
    // bash replaces <(...) by the name of an open descriptor, so the program receives a path and
    // has to open it as it would any other.
    QTest::newRow("process substitution") << QStringLiteral("D <(cat posts.txt)") << false;
    QTest::newRow("/dev/fd/N") << QStringLiteral("D /dev/fd/3 3< posts.txt") << false;
    QTest::newRow("exclusions substituted") << QStringLiteral("D --exclude <(cat excluded.txt) posts.txt") << true;
    QTest::newRow("exclusions on /dev/stdin")
        << QStringLiteral("cat excluded.txt | D --exclude /dev/stdin posts.txt") << true;
}

void TestDrawCommand::streamsWorkAsFileNames()
{
    QFETCH(QString, commands);
    QFETCH(bool, excluding);
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst + kSecond);
    putFile(dir.filePath(QStringLiteral("excluded.txt")), "ann\nbob\n");
    // A shell function keeps the options the same for the plain run and the streamed one. "$@"
    // passes on each argument whole, and the fixed seed makes the winners depend on nothing but
    // the bytes that were read.
    const QString draw = QStringLiteral(
        "D() { \"$TOMBOLIX\" --draw --from '>by *' --to ']' --winners 4 --seed 1 \"$@\"; }; ");
    // The reference is drawn from regular files in the same way, with the exclusions where the row
    // uses them. If a streamed exclusion list were taken as empty, ann and bob would be back among
    // the names and the draw would be a different one.
    const Run fromFile = runShell(dir.path(),
        draw + (excluding ? QStringLiteral("D --exclude excluded.txt posts.txt") : QStringLiteral("D posts.txt")));
    QCOMPARE(fromFile.exitCode, 0);
    QCOMPARE(winnersOf(fromFile.out).count('\n'), 4);
    const Run run = runShell(dir.path(), draw + commands);
    // No note or warning is wanted here: unlike in the test with --record, no file has to be named
    // for later checking.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(winnersOf(run.out), winnersOf(fromFile.out));
}

void TestDrawCommand::outputsGoToOpenStreams()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst);
    const QString draw = QStringLiteral("\"$TOMBOLIX\" --draw --from '>by *' --to ']' --seed 1 ");

    // Into a pipe: the winners file (CR LF lines), then what the draw
    // prints (LF lines).
    const Run piped = runShell(dir.path(), draw + QStringLiteral("--output /dev/stdout posts.txt | cat"));
    QCOMPARE(piped.exitCode, 0);
    // The winners file uses CR LF throughout and the printed text bare LF, so the last CR LF marks
    // where one ends and the other begins, as in "H\r\n1 ann\r\nH\n1 ann\n". Were there none, the
    // index -1 would give 1, which the test for more than 2 catches.
    const qsizetype split = piped.out.lastIndexOf("\r\n") + 2;
    const QByteArray printed = piped.out.mid(split);
    // Two lines, the heading and one winner, as no --winners was given. The exit code above is
    // that of cat, so these checks on the text are what show that the draw went well.
    QVERIFY2(split > 2 && printed.count('\n') == 2, piped.out.constData());
    QCOMPARE(piped.out.left(split), QByteArray(printed).replace("\n", "\r\n"));

    // Into a file the shell opened: the same file, written at its end as
    // ">>" would, so nothing printed before or after is lost.
    putFile(dir.filePath(QStringLiteral("log.txt")), "before\n");
    const Run logged = runShell(dir.path(),
        QStringLiteral("ls -i log.txt > inode; ") + draw
            + QStringLiteral("--record /dev/stdout posts.txt >> log.txt && ls -i log.txt | cmp - inode"));
    QCOMPARE(logged.err, QByteArray());
    // ls -i prints the file's inode number, before the draw and after it. cmp finds them equal
    // only if the log was written in place; a new file renamed over it would have another number,
    // and the shell's open descriptor would point to the old one.
    QCOMPARE(logged.exitCode, 0);
    const QByteArray log = fileBytes(dir.filePath(QStringLiteral("log.txt")));
    QVERIFY2(log.startsWith("before\n") && log.contains("seed-rule: ") && log.endsWith("\n"), log.constData());
}

namespace {

// The names of "k name" lines, and whether they are numbered 1, 2, ...
QList<QByteArray> namesOf(const QByteArray& lines, bool* numbered = nullptr)
{
    QList<QByteArray> names;
    if (numbered)
        *numbered = true;
    for (const QByteArray& line : lines.split('\n')) {
        if (line.isEmpty())
            continue;
        // The number expected comes from the names collected so far, so it runs on through winners
        // and backups and a gap or a restart at 1 is noticed. Empty lines, such as the one after
        // the last LF, are skipped and not counted.
        const QByteArray k = QByteArray::number(names.size() + 1) + ' ';
        if (numbered && !line.startsWith(k))
            *numbered = false;
        // Cuts after the first blank only, so a name keeps its own: "6  jo " gives " jo ". A line
        // without a blank is kept whole, because the search then gives -1.
        names << line.mid(line.indexOf(' ') + 1);
    }
    return names;
}

} // namespace

void TestDrawCommand::backupsGoOnWithTheDraw_data()
{
    QTest::addColumn<int>("winners");
    QTest::addColumn<bool>("duplicates");
    QTest::newRow("without repetition") << 5 << false;
    // Fifteen draws from twelve names must repeat at least three times, so the winners as a set
    // are fewer than the winners as a list. The backups depend on the set.
    QTest::newRow("with repetition") << 15 << true;
}

void TestDrawCommand::backupsGoOnWithTheDraw()
{
    QFETCH(int, winners);
    QFETCH(bool, duplicates);
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst + kSecond); // twelve names
    QStringList draw{QStringLiteral("--draw"), QStringLiteral("--from"), QStringLiteral(">by *"),
        QStringLiteral("--to"), QStringLiteral("]"), QStringLiteral("--winners"), QString::number(winners),
        QStringLiteral("--seed"), QStringLiteral("Friday 3")};
    if (duplicates)
        draw << QStringLiteral("--allow-duplicates");
    const Run plain = runProgram(dir.path(), draw + QStringList{QStringLiteral("posts.txt")});
    QCOMPARE(plain.exitCode, 0);
    const QList<QByteArray> drawn = namesOf(winnersOf(plain.out));
    QCOMPARE(drawn.size(), winners);
    // Names not drawn yet: with five different winners 12 - 5 = 7. With repetition it depends on
    // how many different names the seed picked, so the set is counted instead of the list.
    const qsizetype left = 12 - QSet<QByteArray>(drawn.begin(), drawn.end()).size();
    // With repetition all twelve names might have come up, and no backup would be left to test.
    // Should a change of seed or list bring that about, it stops here and not in a puzzling
    // comparison later.
    QVERIFY(left > 0);

    // Every name left as a backup: the winners as without backups, then
    // names never drawn before, each once, numbered on.
    const Run run = runProgram(dir.path(),
        draw
            + QStringList{QStringLiteral("--backups"), QString::number(left), QStringLiteral("--record"),
                QStringLiteral("draw.txt"), QStringLiteral("--output"), QStringLiteral("winners.txt"),
                QStringLiteral("posts.txt")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    bool numbered = false;
    const QList<QByteArray> names = namesOf(winnersOf(run.out), &numbered);
    QVERIFY(numbered);
    QCOMPARE(names.mid(0, winners), drawn);
    const QList<QByteArray> backups = names.mid(winners);
    QCOMPARE(backups.size(), left);
    // Backups are drawn without repetition even when the winners were allowed to repeat: someone
    // who has already won, or already is a backup, cannot stand in for a winner.
    for (const QByteArray& name : backups)
        QVERIFY2(!drawn.contains(name) && backups.count(name) == 1, name.constData());
    QByteArray crlf = run.out;
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("winners.txt"))), crlf.replace("\n", "\r\n"));
    const QByteArray record = fileBytes(dir.filePath(QStringLiteral("draw.txt")));
    QVERIFY(record.contains(
        "\nwinners-wanted: " + QByteArray::number(winners) + "\nbackups: " + QByteArray::number(left) + "\n"));

    // Both verifiers say the same, the backups as backups.
    const Run verify = runProgram(dir.path(), {QStringLiteral("--verify"), QStringLiteral("draw.txt")});
    QCOMPARE(verify.exitCode, 3);
    QCOMPARE(verify.out.count("\nwinner: "), winners);
    // The last backup carries the number winners plus backups, for example 5 + 7 = 12: the
    // numbering goes on and does not start again at 1.
    QVERIFY2(verify.out.contains("\nbackup: " + QByteArray::number(winners + left) + " "), verify.out.constData());
    QCOMPARE(verify.out.count("\nbackup: "), left);
    const Run python = runShell(
        dir.path(), QStringLiteral("\"%1\" \"%2\" draw.txt").arg(QStringLiteral(PYTHON3), QStringLiteral(VERIFY_PY)));
    QCOMPARE(python.exitCode, 3);
    QCOMPARE(python.out, verify.out);

    // One more than the names left is refused, and writes nothing.
    const Run tooMany = runProgram(dir.path(),
        draw
            + QStringList{QStringLiteral("--backups"), QString::number(left + 1), QStringLiteral("--record"),
                QStringLiteral("more.txt"), QStringLiteral("posts.txt")});
    // The arguments are well formed and only the list shows that too few names are left, so this
    // is code 1, as with too many winners.
    QCOMPARE(tooMany.exitCode, 1);
    QCOMPARE(tooMany.err, QByteArray("tombolix: The backups are more than the partecipant players left\n"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("more.txt"))));
}

void TestDrawCommand::earlierWinnersAreLeftOut()
{
    QTemporaryDir dir;
    putFile(dir.filePath(QStringLiteral("posts.txt")), kFirst + kSecond); // twelve names
    const QStringList load{QStringLiteral("--from"), QStringLiteral(">by *"), QStringLiteral("--to"),
        QStringLiteral("]"), QStringLiteral("posts.txt")};
    const auto drawn = [&](const QStringList& options) {
        const Run run = runProgram(dir.path(), QStringList{QStringLiteral("--draw")} + options + load);
        // On failure the message comes back as the only name. The size checks expect more than
        // one, so they fail and a draw that did not work cannot pass for a short one; an expected
        // refusal can be compared directly.
        return run.exitCode == 0 ? namesOf(winnersOf(run.out)) : QList<QByteArray>{run.err};
    };
    const QList<QByteArray> first = drawn(
        {QStringLiteral("--winners"), QStringLiteral("3"), QStringLiteral("--backups"), QStringLiteral("2"),
            QStringLiteral("--seed"), QStringLiteral("one"), QStringLiteral("--record"), QStringLiteral("first.txt")});
    // Three winners and two backups. The record lists both, and --exclude-winners leaves out all
    // five, so a backup of an earlier draw does not take part again either.
    QCOMPARE(first.size(), 5);
    const QList<QByteArray> second = drawn({QStringLiteral("--exclude-winners"), QStringLiteral("first.txt"),
        QStringLiteral("--winners"), QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("two"),
        QStringLiteral("--record"), QStringLiteral("second.txt")});
    QCOMPARE(second.size(), 2);

    // Every name left drawn from the same files: none of the earlier ones.
    const QStringList both{QStringLiteral("--exclude-winners"), QStringLiteral("first.txt"),
        QStringLiteral("--exclude-winners"), QStringLiteral("second.txt")};
    // Twelve names less five and less two leave five, so five winners use up the list. If one
    // earlier name had slipped through, it could appear here, and the request for six below would
    // succeed.
    const QList<QByteArray> rest = drawn(both
        + QStringList{
            QStringLiteral("--winners"), QStringLiteral("5"), QStringLiteral("--seed"), QStringLiteral("three")});
    QCOMPARE(rest.size(), 5);
    for (const QByteArray& name : rest)
        QVERIFY2(!first.contains(name) && !second.contains(name), name.constData());
    QCOMPARE(drawn(both + QStringList{QStringLiteral("--winners"), QStringLiteral("6")}),
        QList<QByteArray>{"tombolix: The winners are more than the partecipant players\n"});

    // A commitment lists them as it lists every exclusion.
    const Run commit = runProgram(dir.path(),
        QStringList{QStringLiteral("--commit"), QStringLiteral("--seed-source"), kSeedSource,
            QStringLiteral("--seed-numbers"), QStringLiteral("6"), QStringLiteral("--record"),
            QStringLiteral("commit.txt")}
            + both + load);
    QCOMPARE(commit.err, QByteArray());
    QCOMPARE(commit.exitCode, 0);
    QVERIFY2(commit.out.contains("\ncompetitors: 5\n"), commit.out.constData());
    QByteArray listed;
    // Goes through a copy of each name, as it may be rewritten below. The order matters: the names
    // of the first record, winners before backups, then those of the second, as the two options
    // were given.
    for (QByteArray name : first + second) {
        // " jo " as a record writes it.
        if (name.startsWith(' '))
            name = "\\x20" + name.mid(1);
        // A blank at either end cannot be seen in a text file, so it is written as an escape: " jo
        // " becomes "\x20jo\x20". Blanks inside a name stay as they are.
        if (name.endsWith(' '))
            name = name.chopped(1) + "\\x20";
        listed += "excluded: " + name + "\n";
    }
    // The lines must stand together, directly before the count of competitors. An extra exclusion
    // or a different order breaks the match.
    QVERIFY2(fileBytes(dir.filePath(QStringLiteral("commit.txt"))).contains("\n" + listed + "competitors: 5\n"),
        listed.constData());
}

// Creates the application object that the window in the comparison test needs inside this process.
// The programs under test are separate processes and gain nothing from it.
QTEST_MAIN(TestDrawCommand)
#include "tst_drawcommand.moc"
