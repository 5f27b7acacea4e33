// The command line: --help, --version and wrong options end the program
// before any window, and file arguments come through byte for byte.
#include "main/commandline.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

using tombolix::CommandLine;
using tombolix::readCommandLine;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void endsBeforeAnyWindow_data();
    void endsBeforeAnyWindow();
    void filesComeThroughInOrderAndWhole();
};

void TestCommandLine::endsBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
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
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TOMBOLIX_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    const QString complaint = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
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
    const std::vector<std::string> expected{"b.txt", "a\xff\xfe.txt", "-dash.txt", "--help"};
    QCOMPARE(line.files, expected);

    const CommandLine none = readCommandLine({"tombolix"});
    QVERIFY(!none.exitCode.has_value());
    QVERIFY(none.files.empty());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
