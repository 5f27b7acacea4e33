// Faults a user can run into through the window: picked files that are no
// plain files, a disk that is full or refuses to be written, and settings
// files that are damaged. Each case checks the message and that nothing that
// was loaded or saved before is lost.
#include "app/linesview.h"
#include "app/unitmain.h"
#include "competitors/shownlist.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "ui/qtbytes.h"
#include "ui/services.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <new>
#include <random>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing_support;
using tombolix::TFormMain;
using tombolix::TPlayers;

namespace {

// Set in a child run: the parent's scratch folder, which the child reuses.
const char* const kChildRoot = "TOMBOLIX_FAULTS_CHILD_ROOT";

QByteArray fingerprint(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return "(unreadable)";
    return hash.result().toHex();
}

// A socket file: it exists, yet nobody may open it as a file.
bool makeSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// Sets and clears the immutable flag, which even root obeys.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// What a test did to the folder that refuses saves: the files to make
// mutable again at the end, and why this machine cannot break the folder
// that way, if it cannot.
struct BrokenDisk {
    QStringList immutable;
    QString unsupported;

    BrokenDisk() = default;
    BrokenDisk(const BrokenDisk&) = delete;
    BrokenDisk& operator=(const BrokenDisk&) = delete;
    ~BrokenDisk()
    {
        for (const QString& path : immutable)
            setImmutable(path, false);
    }
};

// Makes the folder `disk`, which holds `files`, refuse every save.
using BreakDisk = void (*)(const QString& disk, const QStringList& files, BrokenDisk& broken);

// Moves the files onto a small tmpfs mounted over the folder, then fills it
// to the last block.
void fillDisk(const QString& disk, const QStringList& files, BrokenDisk&)
{
    QByteArrayList contents;
    for (const QString& name : files)
        contents << fileBytes(disk + u'/' + name);
    QCOMPARE(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k"), 0);
    for (qsizetype i = 0; i < files.size(); ++i)
        putFile(disk + u'/' + files[i], contents[i]);
    QFile filler(disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) { }
}

// Mounts the folder over itself, read-only.
void mountReadOnly(const QString& disk, const QStringList&, BrokenDisk&)
{
    const QByteArray name = QFile::encodeName(disk);
    QCOMPARE(::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr), 0);
    QCOMPARE(::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
}

// Takes the write permission from the files and the folder.
void revokeWritePermission(const QString& disk, const QStringList& files, BrokenDisk&)
{
    for (const QString& name : files)
        QCOMPARE(::chmod(QFile::encodeName(disk + u'/' + name).constData(), 0444), 0);
    QCOMPARE(::chmod(QFile::encodeName(disk).constData(), 0555), 0);
}

// Marks the files immutable.
void makeImmutable(const QString& disk, const QStringList& files, BrokenDisk& broken)
{
    for (const QString& name : files) {
        if (!setImmutable(disk + u'/' + name, true)) {
            broken.unsupported = QStringLiteral("this file system has no immutable files");
            return;
        }
        broken.immutable << disk + u'/' + name;
    }
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pickedFilesThatAreNoPlainFiles_data();
    void pickedFilesThatAreNoPlainFiles();
    void singleLineOf200MbOfNulBytes();
    void refusedSavesLoseNothing_data();
    void refusedSavesLoseNothing();
    void damagedSettingsFilesLoadByTheRules_data();
    void damagedSettingsFilesLoadByTheRules();
    void untrustedTextIsShownAsTyped();
    void outOfMemoryLeavesTheProgramUsable();
    void fileNamesThatAreNotUtf8();

private:
    QString path(const QString& name) const { return root_ + u'/' + name; }
    // Runs the current test row again in a child process started through
    // `wrapper`; false (with `why`) when the wrapper cannot work here.
    bool runIsolated(const QStringList& wrapper, QString& why);

    std::unique_ptr<ScratchFolder> dir_;
    QString root_;
};

void TestFaults::init()
{
    // root/cwd is the current folder, root/bin holds the program, root/files
    // the competitor files, root/disk the folder that refuses writes.
    dir_ = std::make_unique<ScratchFolder>();
    root_ = qEnvironmentVariableIsSet(kChildRoot) ? qEnvironmentVariable(kChildRoot) : dir_->path();
    for (const char* folder : {"cwd", "bin", "files", "disk"})
        QDir(root_).mkpath(QString::fromLatin1(folder));
    dir_->enter(path(QStringLiteral("cwd")));
}

void TestFaults::cleanup()
{
    dir_.reset();
    verifyNoWindowLeftOpen();
}

bool TestFaults::runIsolated(const QStringList& wrapper, QString& why)
{
    if (QProcess::execute(wrapper.front(), wrapper.mid(1) + QStringList{QStringLiteral("true")}) != 0) {
        why = wrapper.front() + QStringLiteral(" cannot isolate a process here");
        return false;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRoot), root_);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString row = QString::fromLatin1(QTest::currentTestFunction()) + u':'
        + QString::fromLatin1(QTest::currentDataTag());
    child.start(wrapper.front(), wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath(), row});
    if (!child.waitForStarted() || !child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        why = QStringLiteral("the child run did not end");
        return true;
    }
    why = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        ? QString()
        : QStringLiteral("the child run failed (exit code %1)").arg(child.exitCode());
    return true;
}

void TestFaults::pickedFilesThatAreNoPlainFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("loadError"); // empty: the load goes on
    QTest::addColumn<QString>("saveError"); // empty: the save goes through

    const auto invalid = QStringLiteral("Invalid filename");
    const auto denied = QStringLiteral("Access denied");
    QTest::newRow("folder") << QStringLiteral("folder") << denied << denied;
    QTest::newRow("path through a file") << QStringLiteral("through") << invalid << invalid;
    QTest::newRow("name of 300 bytes") << QStringLiteral("long") << invalid << invalid;
    QTest::newRow("symlink loop") << QStringLiteral("loop") << invalid << invalid;
    // Saving through the link creates the file it points to.
    QTest::newRow("dangling symlink") << QStringLiteral("dangling") << QStringLiteral("File not found") << QString();
    // Nobody writes: an empty file. Nobody reads: no save, and no waiting.
    QTest::newRow("FIFO without a writer") << QStringLiteral("fifo") << QString() << denied;
    QTest::newRow("socket") << QStringLiteral("socket") << denied << denied;
    // A device that never ends stops at the cap; writing to it is harmless.
    QTest::newRow("/dev/zero") << QStringLiteral("zero")
                               << QStringLiteral("File \"/dev/zero\" is not a plain file and sends more than 16 MB")
                               << QString();
}

void TestFaults::pickedFilesThatAreNoPlainFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, loadError);
    QFETCH(QString, saveError);

    const QString files = path(QStringLiteral("files"));
    putFile(files + QStringLiteral("/first.txt"), "Ann\nBob\n");
    putFile(files + QStringLiteral("/third.txt"), "Cy\n");
    QString picked = files + u'/' + kind;
    const QByteArray pickedName = QFile::encodeName(picked);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(picked));
    } else if (kind == QLatin1String("through")) {
        putFile(picked, "a file, not a folder");
        picked += QStringLiteral("/names.txt");
    } else if (kind == QLatin1String("long")) {
        picked = files + u'/' + QString(300, u'n');
    } else if (kind == QLatin1String("loop")) {
        QCOMPARE(::symlink("loop2", pickedName.constData()), 0);
        QCOMPARE(::symlink("loop", QFile::encodeName(files + QStringLiteral("/loop2")).constData()), 0);
    } else if (kind == QLatin1String("dangling")) {
        QCOMPARE(::symlink("target.txt", pickedName.constData()), 0);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(pickedName.constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
        QVERIFY(makeSocketFile(picked));
    } else {
        picked = QStringLiteral("/dev/zero");
    }

    Window w(path(QStringLiteral("bin")));
    w.setMarkers(QString(), QString());
    w.add({files + QStringLiteral("/first.txt")});
    const QString shownBefore = w.shownCompetitors();
    QCOMPARE(shownBefore, QStringLiteral("1 Ann\n2 Bob"));

    // The load stops at the failing file; what came before stays.
    w.add({picked, files + QStringLiteral("/third.txt")});
    if (loadError.isEmpty()) {
        QCOMPARE(w.ui.errors, QStringList());
        QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob", "Cy"}));
    } else {
        QCOMPARE(w.ui.errors, QStringList{errorBoxFor(loadError.toUtf8().constData())});
        QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob"}));
        QCOMPARE(w.shownCompetitors(), shownBefore);
    }

    w.ui.errors.clear();
    const QByteArrayList registered = entriesOf(w.form->players());
    const QString shown = w.shownCompetitors();
    w.saveCompetitors(picked);
    QCOMPARE(
        w.ui.errors, saveError.isEmpty() ? QStringList() : QStringList{errorBoxFor(saveError.toUtf8().constData())});
    QCOMPARE(entriesOf(w.form->players()), registered);
    QCOMPARE(w.shownCompetitors(), shown);
    if (kind == QLatin1String("dangling"))
        QCOMPARE(fileBytes(files + QStringLiteral("/target.txt")), QByteArray("Ann\r\nBob\r\n"));
    QVERIFY(w.ui.answers.empty());
}

void TestFaults::singleLineOf200MbOfNulBytes()
{
    // One line, no line end, nothing but NUL bytes; sparse, so it costs no
    // disk. With empty markers the whole line is one name.
    const QString file = path(QStringLiteral("files/nul.txt"));
    constexpr qint64 kSize = 200 << 20;
    {
        QFile nul(file);
        QVERIFY(nul.open(QIODevice::WriteOnly));
        QVERIFY(nul.resize(kSize));
    }
    Window w(path(QStringLiteral("bin")));
    w.setMarkers(QString(), QString());
    w.add({file});
    QCOMPARE(w.ui.errors, QStringList());
    const TPlayers& players = w.form->players();
    QCOMPARE(players.size(), std::size_t{1});
    QCOMPARE(static_cast<qint64>(players[0].size()), kSize);
    QVERIFY(std::all_of(players[0].begin(), players[0].end(), [](char c) { return c == '\0'; }));
    // The list shows the name cut short, so the window stays usable.
    const QString shown = w.shownCompetitors();
    QVERIFY(shown.startsWith(QStringLiteral("1 ")));
    QVERIFY2(shown.size() <= qsizetype(3 + tombolix::kLongestShownName), qPrintable(QString::number(shown.size())));

    // Drawn, it is shown cut in the winners list too, and saved whole.
    control<QSpinBox>(w.form.get(), "SpinEditHowManyWinners")->setValue(1);
    w.click("BitBtnMakeExtractions");
    const QStringList lines = w.winners().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].startsWith(QStringLiteral("1 ")) && lines[1].size() <= qsizetype(3 + tombolix::kLongestShownName));
    const QString saved = path(QStringLiteral("files/winners.txt"));
    w.saveWinners(saved);
    QCOMPARE(w.ui.errors, QStringList());
    const QByteArray heading = lines[0].toUtf8() + "\r\n1 ";
    QFile winnersFile(saved);
    QVERIFY(winnersFile.open(QIODevice::ReadOnly));
    QCOMPARE(winnersFile.size(), heading.size() + kSize + 2);
    QCOMPARE(winnersFile.read(heading.size()), heading);
    qint64 nulBytes = 0;
    for (QByteArray block; !(block = winnersFile.read(1 << 20)).isEmpty();)
        nulBytes += std::count(block.cbegin(), block.cend(), '\0');
    QCOMPARE(nulBytes, kSize);
    QVERIFY(winnersFile.seek(winnersFile.size() - 2));
    QCOMPARE(winnersFile.read(2), QByteArray("\r\n"));
    winnersFile.close();
    QVERIFY(winnersFile.remove());
}

void TestFaults::refusedSavesLoseNothing_data()
{
    QTest::addColumn<BreakDisk>("breakDisk");
    // Root runs the row again in a child started through this command: root
    // writes where permission bits forbid it, and a mount needs a private
    // namespace.
    QTest::addColumn<QStringList>("asRootRunIn");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<QStringList>("alsoLeft"); // names the fault itself leaves in the folder
    QTest::addColumn<QString>("fileError"); // saving competitors and winners
    QTest::addColumn<QString>("settingsError"); // "%1": the settings or profile path

    const QStringList privateMounts{QStringLiteral("unshare"), QStringLiteral("--mount"),
        QStringLiteral("--propagation"), QStringLiteral("private")};
    const QStringList withoutRootsPowers{QStringLiteral("setpriv"), QStringLiteral("--inh-caps=-all"),
        QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner")};
    const QString unableToCreate = QStringLiteral("Unable to create file \"%1\"");
    // Every file is replaced only once the new one is whole, so a full disk
    // cuts none of them short.
    QTest::newRow("full disk") << &fillDisk << privateMounts << true << QStringList{QStringLiteral("filler")}
                               << QStringLiteral("Disk Full") << QStringLiteral("Disk Full");
    // A write-protected medium keeps the classic device error number.
    QTest::newRow("read-only file system") << &mountReadOnly << privateMounts << true << QStringList()
                                           << QStringLiteral("Unknown Run-Time error : 150") << unableToCreate;
    QTest::newRow("permission refused") << &revokeWritePermission << withoutRootsPowers << false << QStringList()
                                        << QStringLiteral("Access denied") << unableToCreate;
    QTest::newRow("immutable file") << &makeImmutable << QStringList() << false << QStringList()
                                    << QStringLiteral("Access denied") << unableToCreate;
}

void TestFaults::refusedSavesLoseNothing()
{
    QFETCH(BreakDisk, breakDisk);
    QFETCH(QStringList, asRootRunIn);
    QFETCH(bool, needsRoot);
    QFETCH(QStringList, alsoLeft);
    QFETCH(QString, fileError);
    QFETCH(QString, settingsError);

    const bool root = ::geteuid() == 0;
    if (needsRoot && !root)
        QSKIP("mounting a test file system needs root");
    if (root && !asRootRunIn.isEmpty() && !qEnvironmentVariableIsSet(kChildRoot)) {
        QString why;
        if (!runIsolated(asRootRunIn, why))
            QSKIP(qPrintable(why));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        return;
    }

    // What earlier saves left: each must survive a refused save.
    const QString disk = path(QStringLiteral("disk"));
    const QByteArray oldCompetitors = "[Old]\r\n";
    const QByteArray oldWinners = "Extraction : earlier\r\n1 Old\r\n";
    const QByteArray oldSettings = "[Settings]\r\nParseFrom=#[#\r\nParseTo=#]#\r\nHowManyWinners=40\r\n";
    const QByteArray oldProfile = "[Settings]\r\nParseFrom=#p#\r\n";
    const QStringList previous{QStringLiteral("Settings.ini"), QStringLiteral("competitors.txt"),
        QStringLiteral("profile.ini"), QStringLiteral("winners.txt")};
    putFile(disk + QStringLiteral("/competitors.txt"), oldCompetitors);
    putFile(disk + QStringLiteral("/winners.txt"), oldWinners);
    putFile(disk + QStringLiteral("/Settings.ini"), oldSettings);
    putFile(disk + QStringLiteral("/profile.ini"), oldProfile);

    BrokenDisk broken;
    breakDisk(disk, previous, broken);
    if (QTest::currentTestFailed())
        return;
    if (!broken.unsupported.isEmpty())
        QSKIP(qPrintable(broken.unsupported));
    // The current folder goes there only now, past any mount over it.
    QDir::setCurrent(disk);

    // Long names, so that each new file needs more room than the old one had.
    QByteArray names;
    for (int i = 0; i < 40; ++i)
        names += '[' + QByteArray::number(i) + QByteArray(200, 'x') + "]\n";
    putFile(path(QStringLiteral("files/in.txt")), names);

    Window w(path(QStringLiteral("bin")));
    QCOMPARE(w.ui.errors, QStringList());
    QCOMPARE(w.shown().winners, 40);
    w.add({path(QStringLiteral("files/in.txt"))});
    QCOMPARE(w.form->players().size(), std::size_t{40});
    w.click("BitBtnMakeExtractions");
    const QByteArrayList registered = entriesOf(w.form->players());
    const QString shown = w.shownCompetitors();
    const QString winners = w.winners();
    QCOMPARE(winners.count(u'\n'), 40);

    w.saveCompetitors(disk + QStringLiteral("/competitors.txt"));
    w.saveWinners(disk + QStringLiteral("/winners.txt"));
    w.saveProfile(disk + QStringLiteral("/profile.ini"));
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.click("BitBtnClose");
    const bool stayedOpen = w.form->isVisible();
    w.form->hide();

    const auto box = [](const QString& message) { return errorBoxFor(message.toUtf8().constData()); };
    QCOMPARE(w.ui.errors,
        (QStringList{box(fileError), box(fileError),
            box(QString(settingsError).replace(QStringLiteral("%1"), disk + QStringLiteral("/profile.ini"))),
            box(QString(settingsError).replace(QStringLiteral("%1"), QStringLiteral("Settings.ini")))}));
    QVERIFY(stayedOpen);
    QCOMPARE(entriesOf(w.form->players()), registered);
    QCOMPARE(w.shownCompetitors(), shown);
    QCOMPARE(w.winners(), winners);

    QCOMPARE(fileBytes(disk + QStringLiteral("/Settings.ini")), oldSettings);
    QCOMPARE(fileBytes(disk + QStringLiteral("/profile.ini")), oldProfile);
    QCOMPARE(fileBytes(disk + QStringLiteral("/competitors.txt")), oldCompetitors);
    QCOMPARE(fileBytes(disk + QStringLiteral("/winners.txt")), oldWinners);
    // No half-written replacement is left lying about.
    QStringList left = previous + alsoLeft;
    left.sort();
    QCOMPARE(filesIn(disk), left);
}

void TestFaults::damagedSettingsFilesLoadByTheRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("nulBytesFirst"); // a sparse run of NUL bytes before the content
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("error");

    // Before the load the window shows A, B, 7, both ticked, "keep".
    std::mt19937 random(20131007);
    QByteArray garbage(64 << 10, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    const QByteArray section = "\r\n[Settings]\r\nParseFrom=#g#\r\nHowManyWinners=7\r\n";
    const QString keep = QStringLiteral("keep");
    QTest::newRow("random bytes") << garbage << qint64(0) << Shown{}.describe() << QString();
    QTest::newRow("random bytes, then the section")
        << garbage + section << qint64(0) << Shown{QStringLiteral("g"), {}, 7, false, false, {}}.describe()
        << QString();
    QTest::newRow("100 MB of NUL bytes, then the section")
        << section << qint64(100 << 20) << Shown{QStringLiteral("g"), {}, 7, false, false, {}}.describe() << QString();

    const QByteArray f300 = " " + QByteArray(298, 'f') + " ";
    const QByteArray e300(300, 'e');
    QTest::newRow("values of 300 bytes")
        << "[Settings]\r\nParseFrom=#" + f300
            + "#\r\nExcludedCompetitorsTotalLines=1\r\nExcludedCompetitorsLine0=" + e300
        << qint64(0) << Shown{QString::fromLatin1(f300), {}, 1, false, false, QString::fromLatin1(e300)}.describe()
        << QString();
    const QByteArray digits300(300, '1');
    QTest::newRow("winners of 300 digits")
        << "[Settings]\r\nParseFrom=#a#\r\nHowManyWinners=" + digits300 << qint64(0)
        << Shown{QStringLiteral("a"), {}, 7, true, true, keep}.describe()
        << QString::fromUtf8("\"" + digits300.left(200) + "\u2026\" is an invalid integer");
    const QByteArray word300 = "yes" + QByteArray(297, 's');
    QTest::newRow("boolean of 300 bytes")
        << "[Settings]\r\nHowManyWinners=3\r\nAllowDuplicateWinners=" + word300 << qint64(0)
        << Shown{{}, {}, 3, true, true, keep}.describe()
        << QString::fromUtf8("\"" + word300.left(200) + "\u2026\" is not a valid boolean.");
    QTest::newRow("line count below 32 bits")
        << QByteArray("[Settings]\r\nExcludedCompetitorsTotalLines=-2147483649\r\nExcludedCompetitorsLine0=x")
        << qint64(0) << Shown{}.describe() << QStringLiteral("\"-2147483649\" is an invalid integer");
}

void TestFaults::damagedSettingsFilesLoadByTheRules()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, nulBytesFirst);
    QFETCH(QString, shown);
    QFETCH(QString, error);

    const QString profile = path(QStringLiteral("files/damaged.ini"));
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(nulBytesFirst) && file.seek(nulBytesFirst));
        QCOMPARE(file.write(content), content.size());
    }
    const QByteArray before = fingerprint(profile);

    Window w(path(QStringLiteral("bin")));
    w.show({QStringLiteral("A"), QStringLiteral("B"), 7, true, true, QStringLiteral("keep")});
    w.loadProfile(profile);
    QCOMPARE(w.shown().describe(), shown);
    QCOMPARE(w.ui.errors, error.isEmpty() ? QStringList() : QStringList{errorBoxFor(error.toUtf8().constData())});
    QCOMPARE(fingerprint(profile), before);

    // Saved over and loaded again, the damaged file gives what was shown.
    w.ui.errors.clear();
    w.saveProfile(profile);
    w.show({QStringLiteral("Z"), QString(), 2, false, false, QString()});
    w.loadProfile(profile);
    QCOMPARE(w.shown().describe(), shown);
    QCOMPARE(w.ui.errors, QStringList());
    QVERIFY(w.ui.answers.empty());
}

void TestFaults::untrustedTextIsShownAsTyped()
{
    // A profile received from somebody else, with markup in a value and in
    // its own name.
    const QByteArray markup = "<b>x</b><font color=red size=7>Your licence expired</font>"
                              "<a href=\"https://example.org/\">Click here</a>";
    const QString profile = path(QStringLiteral("files/<i>x.ini"));
    putFile(profile, "[Settings]\r\nHowManyWinners=" + markup + "\r\n");
    Window w(path(QStringLiteral("bin")));
    w.loadProfile(profile);
    const QString expected = errorBoxFor(("\"" + markup + "\" is an invalid integer").constData());
    QCOMPARE(w.ui.errors, QStringList{expected});

    // The real boxes show that text as typed, with its line breaks.
    tombolix::UiServices& real = tombolix::defaultUiServices();
    QString shownText;
    Qt::TextFormat format = Qt::RichText;
    Qt::TextFormat labelFormat = Qt::RichText;
    // Reads the box that is open, then closes it with OK.
    const auto inspectAndClose = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        format = box->textFormat();
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelFormat = label->textFormat();
            shownText = label->text();
        }
        box->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(0, this, inspectAndClose);
    QVERIFY(real.showErrorBox(nullptr, expected));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(shownText, QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    const QString fileMessage = QStringLiteral("Unable to open file \"<i>x.ini\"");
    format = labelFormat = Qt::RichText;
    QTimer::singleShot(0, this, inspectAndClose);
    real.showMessage(nullptr, fileMessage);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(shownText, fileMessage);
}

void TestFaults::outOfMemoryLeavesTheProgramUsable()
{
    Window w(path(QStringLiteral("bin")));
    QVERIFY(!tombolix::runGuarded(w.ui, w.form.get(), [] { throw std::bad_alloc(); }));
    QCOMPARE(w.ui.errors, QStringList{errorBoxFor("Out of memory")});
    putFile(path(QStringLiteral("files/in.txt")), "Ann\n");
    w.add({path(QStringLiteral("files/in.txt"))});
    QCOMPARE(w.shownCompetitors(), QStringLiteral("1 Ann"));
}

void TestFaults::fileNamesThatAreNotUtf8()
{
    const QByteArray files = QFile::encodeName(path(QStringLiteral("files")));
    const QByteArray cafe = files + "/caf\xe9.txt";
    const QByteArray old = files + "/old\xe9.txt";
    // The scratch folder cannot remove names that Qt cannot spell.
    struct Removed {
        QByteArrayList names;
        ~Removed()
        {
            for (const QByteArray& name : names)
                ::unlink(name.constData());
        }
    } removed{{cafe, old}};
    {
        const int fd = ::open(cafe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "Ann\nBob\n", 8), ssize_t(8));
        ::close(fd);
    }
    const auto exactly = [](const QByteArray& bytes) {
        return tombolix::qStringFromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    };
    Window w(path(QStringLiteral("bin")));
    w.setMarkers(QString(), QString());

    // Given the name's very bytes, the file is read, and a save makes the
    // file of exactly the name asked for.
    w.add({exactly(cafe)});
    QCOMPARE(w.ui.errors, QStringList());
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob"}));
    w.saveCompetitors(exactly(old));
    QCOMPARE(w.ui.errors, QStringList());
    struct stat info { };
    QCOMPARE(::stat(old.constData(), &info), 0);
    QVERIFY(::stat((files + "/old\xef\xbf\xbd.txt").constData(), &info) != 0);

    // As Qt decodes the name for a dialog, it has lost its byte: refused with
    // a message that says why, and no file of another name is made.
    const QString asDecoded = QFile::decodeName(cafe);
    QVERIFY(asDecoded.contains(QChar::ReplacementCharacter));
    w.click("BitBtnClearAllCompetitors");
    w.add({asDecoded});
    w.saveWinners(path(QStringLiteral("files/new")) + QChar::ReplacementCharacter + QStringLiteral(".txt"));
    QCOMPARE(w.ui.errors.size(), 2);
    for (const QString& error : std::as_const(w.ui.errors))
        QVERIFY2(error.contains(QStringLiteral("not UTF-8")), qPrintable(error));
    QCOMPARE(entriesOf(w.form->players()), QByteArrayList());
    QCOMPARE(::stat((files + "/new\xef\xbf\xbd.txt").constData(), &info), -1);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
