// The command line: --help, --version and wrong options end the program
// before any window, and file arguments come through byte for byte.
#include "main/commandline.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <sys/syscall.h>

using tombolix::CommandLine;
using tombolix::readCommandLine;

namespace {

// Waits until `program` has ended or sleeps in its event loop, its main
// thread waiting in poll() for something to happen: up, and with nothing
// left to do. True when it is waiting there.
bool waitsForEvents(QProcess& program)
{
    // Linux shows here the call the main thread is blocked in, its number first: on x86-64 a line
    // starting with 7 means poll(). A running thread gives a word instead, so reading a number
    // fails and the answer is no, as it is once the process is gone.
    const QString calls = QStringLiteral("/proc/%1/syscall").arg(program.processId());
    const auto inPoll = [&] {
        std::ifstream call(calls.toStdString());
        long number = -1;
        return call >> number
            && (number == SYS_ppoll
#ifdef SYS_poll
                || number == SYS_poll
#endif
            );
    };
    // At 10 ms a round this gives up after about a minute. state() is asked first because
    // waitForFinished() also returns false for a program that is no longer running.
    for (int i = 0; i < 6000; ++i) {
        if (program.state() == QProcess::NotRunning || program.waitForFinished(10))
            return false;
        if (inPoll())
            return true;
    }
    return false;
}

} // namespace

// All cases but one run the built program as a child process, so that its exit code, output and
// aborts are seen from outside. filesComeThroughInOrderAndWhole() calls the parser directly, to
// compare its result field by field.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void endsBeforeAnyWindow_data();
    void endsBeforeAnyWindow();
    void filesComeThroughInOrderAndWhole();
    void windowWithoutDisplay_data();
    void windowWithoutDisplay();
    void toolkitOptionsEndAtDoubleDash();
};

void TestCommandLine::endsBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // An empty `out` or `err` demands that nothing at all is printed there; otherwise the text
    // need only occur somewhere in the output.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Usage: tombolix")
                            << QString();
    QTest::newRow("-h with a file") << QStringList{QStringLiteral("a.txt"), QStringLiteral("-h")} << 0
                                    << QStringLiteral("--version") << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("Tombolix 2.0\n")
                               << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("a.txt")} << 2 << QString()
                                    << QStringLiteral("'tombolix --help'");
    QTest::newRow("missing value") << QStringList{QStringLiteral("a.txt"), QStringLiteral("-style")} << 2 << QString()
                                   << QStringLiteral("style");
    QTest::newRow("--help lists the draw's options")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("--seed <SEED>") << QString();
    // Fills in what all refused combinations share: exit code 2 and a silent standard output. No
    // row creates a.txt, so the complaint expected is about the options, not the file.
    const auto usage = [](const char* row, const QStringList& arguments, const char* err) {
        QTest::newRow(row) << arguments << 2 << QString() << QString::fromUtf8(err);
    };
    const QString draw = QStringLiteral("--draw");
    const QString file = QStringLiteral("a.txt");
    usage("--draw and --verify", {draw, QStringLiteral("--verify"), file},
        "--draw, --commit, --verify and --report do not go together.");
    usage("--draw without a file", {draw, QStringLiteral("--seed"), QStringLiteral("1")},
        "--draw needs at least one FILE.");
    usage(
        "a draw option without --draw", {QStringLiteral("--seed"), QStringLiteral("7"), file}, "--seed needs --draw.");
    usage("a draw option with --verify",
        {QStringLiteral("--verify"), QStringLiteral("--winners"), QStringLiteral("2"), file},
        "--winners needs --draw.");
    usage("--verify with two records", {QStringLiteral("--verify"), file, file}, "--verify takes one RECORD.");
    // 0 and 100000 lie just outside the range; the others are a negative, a number with a letter
    // after it and an empty value. The row's name is a temporary, which is enough because QtTest
    // copies it.
    for (const char* count : {"0", "100000", "-3", "2x", ""})
        usage(qPrintable(QStringLiteral("--winners ") + QString::fromLatin1(count)),
            {draw, QStringLiteral("--winners"), QString::fromLatin1(count), file},
            "--winners takes a number from 1 to 99999.");
    // 0 is a valid count here, so -1 is the nearest wrong one below; 1e3 must not be taken for
    // 1000.
    for (const char* count : {"100000", "-1", "1e3", ""})
        usage(qPrintable(QStringLiteral("--backups ") + QString::fromLatin1(count)),
            {draw, QStringLiteral("--backups"), QString::fromLatin1(count), file},
            "--backups takes a number from 0 to 99999.");
    usage("backups without a draw",
        {QStringLiteral("--commit"), QStringLiteral("--backups"), QStringLiteral("1"), file},
        "--backups needs --draw.");
    usage("earlier winners with --verify",
        {QStringLiteral("--verify"), QStringLiteral("--exclude-winners"), file, file},
        "--exclude-winners needs --draw.");
    // Arguments reach the program without a shell, so the line break arrives as part of the value.
    usage("a marker over two lines", {draw, QStringLiteral("--from"), QStringLiteral(">by\n"), file},
        "--from takes one line");
    // U+2029, the paragraph separator, counts as a line break as well, although the value holds no
    // newline character.
    usage(
        "a marker with U+2029", {draw, QStringLiteral("--to"), QStringLiteral("a\u2029"), file}, "--to takes one line");
    usage("--draw without the value of --seed", {draw, file, QStringLiteral("--seed")}, "Missing value after '--seed'");
    usage("--output and --record alike",
        {draw, QStringLiteral("--output"), QStringLiteral("x"), QStringLiteral("--record"), QStringLiteral("x"), file},
        "--output and --record name the same file.");
}

void TestCommandLine::endsBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // No display at all: a program that tried to open a window here would
    // abort instead of exiting with the code asked for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Overrides a platform such as offscreen inherited from the test run, under which a window
    // would open without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TOMBOLIX_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    const QString complaint = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    // contains() is true for an empty text, so silence needs a comparison of its own.
    if (out.isEmpty())
        QCOMPARE(printed, QString());
    else
        QVERIFY2(printed.contains(out), qPrintable(printed));
    if (err.isEmpty())
        QCOMPARE(complaint, QString());
    else
        QVERIFY2(complaint.contains(err), qPrintable(complaint));
}

void TestCommandLine::filesComeThroughInOrderAndWhole()
{
    // Qt's own options and their values are no files; "--" ends the options.
    const CommandLine line = readCommandLine({"/usr/bin/tombolix", "b.txt", "-platform", "offscreen", "a\xff\xfe.txt",
        "-style=Fusion", "--reverse", "--", "-dash.txt", "--help"});
    QVERIFY(!line.exitCode.has_value());
    QVERIFY(line.out.empty() && line.err.empty());
    // Left out are offscreen, as the value of -platform, and -style=Fusion, which carries its
    // value in itself. --reverse takes none, so the double dash after it still counts, and the
    // --help behind that is a file name.
    const std::vector<std::string> expected{"b.txt", "a\xff\xfe.txt", "-dash.txt", "--help"};
    QCOMPARE(line.files, expected);
    // Only what stands before "--" may reach the application object.
    const std::vector<std::string> toolkit{
        "/usr/bin/tombolix", "b.txt", "-platform", "offscreen", "a\xff\xfe.txt", "-style=Fusion", "--reverse"};
    QCOMPARE(line.toolkitArguments, toolkit);
    QVERIFY(line.platformGiven);
    const CommandLine after = readCommandLine({"tombolix", "--", "-platform", "x"});
    QCOMPARE(after.toolkitArguments, std::vector<std::string>{"tombolix"});
    QCOMPARE(after.files, (std::vector<std::string>{"-platform", "x"}));
    QVERIFY(!after.platformGiven);

    // No files is no error: without an exit code there is nothing to end the program early.
    const CommandLine none = readCommandLine({"tombolix"});
    QVERIFY(!none.exitCode.has_value());
    QVERIFY(none.files.empty());
}

void TestCommandLine::windowWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("a file") << QStringList{QStringLiteral("a.txt")};
    // Qt would read these as its own option and abort on the plugin "x".
    QTest::newRow("-platform after --") << QStringList{
        QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("x")};
}

void TestCommandLine::windowWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three must go: a display would let the window open, and so would an inherited
    // QT_QPA_PLATFORM=offscreen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // A fresh folder as home and working directory keeps the user's own settings out of the run;
    // it is removed at the end of the case.
    QTemporaryDir home;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(TOMBOLIX_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QByteArray complaint = program.readAllStandardError();
    // Qt itself aborts when it can load no platform for want of a display, so a normal exit shows
    // that the program noticed first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(complaint.startsWith("tombolix: no display to show the window on"), complaint.constData());
    // With the right start, a single line break and that one at the end, the message is exactly
    // one line, with nothing from Qt around it.
    QCOMPARE(complaint.count('\n'), 1);
    QVERIFY(complaint.endsWith('\n'));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::toolkitOptionsEndAtDoubleDash()
{
    // "-platform x" after "--" names two files: the window comes up (and
    // stays, its error box about them open) instead of Qt aborting on a
    // platform plugin "x".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen needs no display, so the program can get as far as its event loop.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QTemporaryDir home;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(
        QStringLiteral(TOMBOLIX_PROGRAM), {QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("x")});
    // The process id that waitsForEvents() looks up in /proc is known only once the program has
    // started.
    QVERIFY(program.waitForStarted());
    // Kept until the program is ended: a failed QVERIFY2 returns at once and would skip the kill
    // below.
    const bool waiting = waitsForEvents(program);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(waiting, program.readAllStandardError().constData());
}

// A core application is enough here, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
