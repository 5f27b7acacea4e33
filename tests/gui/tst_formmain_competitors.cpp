// The competitor register through the main window: loading files picked in
// the dialog, given on the command line or dropped on the window, the
// exclusion memo, the numbered list, saving and clearing. With no settings
// file the window starts with empty markers, so every line is one name
// unless a test sets them.
#include "app/competitorswindow.h"
#include "app/linesview.h"
#include "app/unitmain.h"
#include "competitors/competitorfile.h"
#include "competitors/competitorsreport.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"
#include "main/commandline.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace testing_support;
using tombolix::TFormMain;

// Each test opens its own window on a scratch folder, writes small competitor files into it, loads
// them and compares two views of the result: the register as raw bytes and the numbered list as
// text. The exclusion memo and the markers are set before the load they are meant for, because a
// load picks up their state at its start. Error boxes gather in w.ui.errors, so a test can check
// both their text and that no further one came up. The report test repeats the load by direct
// calls and expects the window to show the same lines.
class TestFormMainCompetitors : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsFilesInOrderAndShowsThemNumbered();
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it made. The two names must stay in step.
    void exclusionMemoFiltersTheLoad_data();
    void exclusionMemoFiltersTheLoad();
    void exclusionTypedLaterActsOnTheNextLoadOnly();
    void failingFileEndsTheLoad_data();
    void failingFileEndsTheLoad();
    void dropTakesLocalFilesOnly();
    void savesWithTheCurrentMarkersAndLoadsBack();
    void reportTellsWhoIsInAndFindsAName();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Builds the name without touching the disk, so tests also use it for files that must not
    // exist.
    QString path(const QString& name) const { return dir_->path() + u'/' + name; }

    // Owned for one test at a time: init makes it, cleanup lets it go.
    std::unique_ptr<ScratchFolder> dir_;
};

namespace {

// The three ways files reach "Add competitors".
enum class Way { Dialog, CommandLine, Drop };

// Loads `files` the way `way` brings them to "Add competitors".
void addBy(Window& w, Way way, const QStringList& files)
{
    if (way == Way::Dialog) {
        w.add(files);
    } else if (way == Way::CommandLine) {
        // The program's name takes the first place, as in a real argument list, and the files
        // follow it in the file system's encoding.
        std::vector<std::string> arguments{"tombolix"};
        for (const QString& file : files)
            arguments.push_back(QFile::encodeName(file).toStdString());
        // The names go through the real command line reader. The wait matters because callers
        // compare the register as soon as this helper returns.
        w.form->AddPlayersFiles(tombolix::readCommandLine(arguments).files);
        waitUntilIdle(*w.form);
    } else {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        QMimeData data;
        data.setUrls(urls);
        // A failed QVERIFY leaves this helper only; the calling test runs on, though Qt Test has
        // already marked it as failed.
        QVERIFY(dropOn(control<QWidget>(w.form.get(), "MemoPlayers"), &data));
    }
}

} // namespace

void TestFormMainCompetitors::init()
{
    dir_ = std::make_unique<ScratchFolder>();
}

void TestFormMainCompetitors::cleanup()
{
    // Qt Test calls cleanup after a failed test too, so no files carry over into the next one.
    dir_.reset();
    verifyNoWindowLeftOpen();
}

QString TestFormMainCompetitors::writeFile(const QString& name, const QByteArray& bytes)
{
    putFile(path(name), bytes);
    return path(name);
}

void TestFormMainCompetitors::loadsFilesInOrderAndShowsThemNumbered()
{
    Window w(dir_->path());
    auto* winners = control<tombolix::TLinesView>(w.form.get(), "MemoWinners");
    winners->appendLine("1 earlier winner");
    w.typeExclusions(QStringLiteral("Zed"));
    w.setMarkers(QStringLiteral(">by *"), QString());
    // This covers all three line ends: CR LF, LF and a lone CR. If the CR after Bob did not end
    // the line, the rest up to the LF would become part of his name.
    const QString first = writeFile(QStringLiteral("first.txt"), "x >by *Ann\r\nno marker\n>by *Bob\r>by *Ann\n");
    const QString second = writeFile(
        QStringLiteral("second.txt"), ">by *Zo\xc3\xab\n>by *\xff\xfe bad\n>by *\n>by *Bob\n>by *Zed\n\x1a>by *Late");
    const QString nothing = writeFile(QStringLiteral("nothing.txt"), "no names here\n");
    // The files are passed in neither alphabetical nor creation order, so the result shows that
    // the order of the list counts. The file without a marker adds nothing and raises no error.
    w.add({second, nothing, first});
    QVERIFY(w.ui.errors.isEmpty());
    // From second.txt come four names: Zed is excluded, and Late, behind the 0x1A byte, does not
    // arrive. From first.txt just Ann is new, since Bob is already in and her second line repeats
    // the first. An empty name counts as a name.
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Zo\xc3\xab", "\xff\xfe bad", "", "Bob", "Ann"}));
    // The list shows one U+FFFD for each of the two bytes that are not UTF-8, while the register
    // keeps the bytes themselves.
    QCOMPARE(w.shownCompetitors(), QStringLiteral("1 Zo\u00eb\n2 \ufffd\ufffd bad\n3 \n4 Bob\n5 Ann"));

    // The markers are read again for every load.
    w.setMarkers(QStringLiteral("["), QStringLiteral("]"));
    // A line gives one name at most, so Di is passed over, and Ann is already in from the earlier
    // load. That leaves Cy as number 6.
    w.add({writeFile(QStringLiteral("third.txt"), "[Cy] [Di]\n[Ann]\n")});
    QCOMPARE(w.shownCompetitors(), QStringLiteral("1 Zo\u00eb\n2 \ufffd\ufffd bad\n3 \n4 Bob\n5 Ann\n6 Cy"));

    // Clearing empties the register and its list, nothing else; numbers
    // start again at 1.
    w.clearCompetitors();
    QVERIFY(w.form->players().empty());
    QCOMPARE(w.shownCompetitors(), QString());
    QCOMPARE(w.exclusionMemo()->toPlainText(), QStringLiteral("Zed"));
    QCOMPARE(entriesOf(w.form->excludedPlayers()), QByteArrayList{"Zed"});
    QCOMPARE(winners->toPlainText(), QStringLiteral("1 earlier winner"));
    // Ann was refused from this same file before the clearing and now gets number 2, so the check
    // for duplicates starts afresh as well.
    w.add({path(QStringLiteral("third.txt"))});
    QCOMPARE(w.shownCompetitors(), QStringLiteral("1 Cy\n2 Ann"));
    QVERIFY(w.ui.answers.empty());
    QVERIFY(w.ui.errors.isEmpty());
}

void TestFormMainCompetitors::exclusionMemoFiltersTheLoad_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArrayList>("excluded");
    QTest::addColumn<QByteArrayList>("accepted");
    // Names are compared byte by byte: "Bob" and "Al " are kept out, while "bob", "Al" without the
    // blank and " Bob" with one in front are three other names.
    QTest::newRow("case and blanks differ") << QStringLiteral("Bob\nAl ") << QByteArray("Bob\nbob\nAl \nAl\n Bob\nBob")
                                            << QByteArrayList{"Bob", "Al "} << QByteArrayList{"bob", "Al", " Bob"};
    // The blank line in the memo is an entry of its own and keeps out the empty name that the
    // file's first line gives.
    QTest::newRow("empty line inside") << QStringLiteral("Bob\n\nCy") << QByteArray("\nBob\nCy\nDi")
                                       << QByteArrayList{"Bob", "", "Cy"} << QByteArrayList{"Di"};
    // A final line break ends Bob's line and starts no new entry, so the empty name is accepted
    // here.
    QTest::newRow("line break at the end")
        << QStringLiteral("Bob\n") << QByteArray("\nBob") << QByteArrayList{"Bob"} << QByteArrayList{""};
    // A lone line break does make one empty entry, unlike the empty memo in the next row, which
    // makes none.
    QTest::newRow("only a line break") << QStringLiteral("\n") << QByteArray("\nBob") << QByteArrayList{""}
                                       << QByteArrayList{"Bob"};
    QTest::newRow("empty memo") << QString() << QByteArray("\nBob") << QByteArrayList{} << QByteArrayList{"", "Bob"};
    // The memo's text is turned into UTF-8 before the comparison, so U+00EB matches the two bytes
    // C3 AB in the file.
    QTest::newRow("beyond ASCII") << QStringLiteral("Zo\u00eb") << QByteArray("Zo\xc3\xab\nZoe")
                                  << QByteArrayList{"Zo\xc3\xab"} << QByteArrayList{"Zoe"};
    // QPlainTextEdit's toPlainText turns U+00A0 into an ordinary blank. Exclusions taken from it
    // would keep out "Ann Lee" and let the name with the no-break space in, the reverse of what
    // this row expects.
    QTest::newRow("no-break space kept") << QStringLiteral("Ann\u00a0Lee") << QByteArray("Ann\xc2\xa0Lee\nAnn Lee")
                                         << QByteArrayList{"Ann\xc2\xa0Lee"} << QByteArrayList{"Ann Lee"};
}

void TestFormMainCompetitors::exclusionMemoFiltersTheLoad()
{
    QFETCH(QString, memo);
    QFETCH(QByteArray, file);
    QFETCH(QByteArrayList, excluded);
    QFETCH(QByteArrayList, accepted);
    Window w(dir_->path());
    w.typeExclusions(memo);
    w.add({writeFile(QStringLiteral("c.txt"), file)});
    QCOMPARE(entriesOf(w.form->excludedPlayers()), excluded);
    QCOMPARE(entriesOf(w.form->players()), accepted);
    QVERIFY(w.ui.errors.isEmpty());
}

void TestFormMainCompetitors::exclusionTypedLaterActsOnTheNextLoadOnly()
{
    Window w(dir_->path());
    w.add({writeFile(QStringLiteral("a.txt"), "Ann\nBob\n")});
    w.typeExclusions(QStringLiteral("Bob\nCy"));
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob"}));
    // Typing alone leaves the list of exclusions empty; the memo is read when the next load
    // starts.
    QVERIFY(w.form->excludedPlayers().empty());
    w.add({writeFile(QStringLiteral("b.txt"), "Bob\nCy\nDi\n")});
    // Bob stays although he is excluded by now, because a load does not go back over names already
    // in. Cy is refused and Di becomes number 3.
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob", "Di"}));
    QCOMPARE(w.shownCompetitors(), QStringLiteral("1 Ann\n2 Bob\n3 Di"));
}

void TestFormMainCompetitors::failingFileEndsTheLoad_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");
    const std::pair<Way, const char*> ways[] = {
        {Way::Dialog, "dialog"}, {Way::CommandLine, "command line"}, {Way::Drop, "drop"}};
    // Three ways times two kinds of failure make six rows. The expected message depends on the
    // failure and not on the way the files came in.
    for (const auto& [way, name] : ways) {
        QTest::addRow("%s, missing file", name)
            << way << QStringLiteral("missing.txt") << QStringLiteral("File not found");
        // A folder that does not exist gives a different message from a file missing in an
        // existing folder, so the two need separate rows.
        QTest::addRow("%s, missing folder", name)
            << way << QStringLiteral("nowhere/b.txt") << QStringLiteral("Invalid filename");
    }
}

void TestFormMainCompetitors::failingFileEndsTheLoad()
{
    QFETCH(Way, way);
    QFETCH(QString, failing);
    QFETCH(QString, message);
    Window w(dir_->path());
    w.typeExclusions(QStringLiteral("Zed"));
    const QString first = writeFile(QStringLiteral("first.txt"), "Ann\nZed\nBob\n");
    const QString third = writeFile(QStringLiteral("third.txt"), "Cy\n");
    // The failing file stands in the middle: names from the file before it must stay, and Cy from
    // the file after it must not appear. One error box is expected for the whole load.
    addBy(w, way, {first, path(failing), third});
    QCOMPARE(w.ui.errors, QStringList{errorBoxFor(message.toUtf8().constData())});
    QCOMPARE(entriesOf(w.form->excludedPlayers()), QByteArrayList{"Zed"});
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob"}));
    QCOMPARE(w.shownCompetitors(), QStringLiteral("1 Ann\n2 Bob"));
}

void TestFormMainCompetitors::dropTakesLocalFilesOnly()
{
    Window w(dir_->path());
    w.typeExclusions(QStringLiteral("Zed"));
    // The number field, which would take dropped text itself.
    QWidget* memo = control<QSpinBox>(w.form.get(), "SpinEditHowManyWinners")->findChild<QLineEdit*>();

    // Text is no file: the memo keeps its own text and nothing loads.
    QMimeData text;
    text.setText(QStringLiteral("Ann"));
    QVERIFY(!dropOn(control<QWidget>(w.form.get(), "MemoPlayers"), &text));
    QVERIFY(w.form->players().empty());

    // A name that is not UTF-8 comes through byte for byte; a web address is
    // left out. Over the number field the files are still files.
    const QByteArray oddName = QFile::encodeName(dir_->path()) + "/odd\xe9.txt";
    const int fd = ::open(oddName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "Bob\nZed\n", 8), 8);
    ::close(fd);
    QMimeData files;
    files.setUrls({QUrl(QStringLiteral("https://www.example.org/list.txt")),
        QUrl::fromLocalFile(writeFile(QStringLiteral("plain.txt"), "Ann\n")),
        QUrl::fromEncoded("file://" + oddName.toPercentEncoding("/"))});
    // The same drop also offers text, which the number field could take. The files must win, and
    // the value must still be 1 afterwards.
    files.setText(QStringLiteral("dropped text"));
    QVERIFY(dropOn(memo, &files));
    QCOMPARE(control<QSpinBox>(w.form.get(), "SpinEditHowManyWinners")->value(), 1);
    QCOMPARE(w.exclusionMemo()->toPlainText(), QStringLiteral("Zed"));
    QCOMPARE(entriesOf(w.form->players()), (QByteArrayList{"Ann", "Bob"}));
    QCOMPARE(entriesOf(w.form->excludedPlayers()), QByteArrayList{"Zed"});
    QVERIFY(w.ui.errors.isEmpty());
}

void TestFormMainCompetitors::savesWithTheCurrentMarkersAndLoadsBack()
{
    Window w(dir_->path());
    w.setMarkers(QStringLiteral("["), QStringLiteral("]"));
    // Three names come out of four lines: Ann, the empty name between "[]" and the two odd bytes.
    // "[Bob" lacks the end marker and gives none.
    w.add({writeFile(QStringLiteral("in.txt"), "[Ann] x\n[]\n[\xff\xfe]\n[Bob\n")});
    const QByteArrayList loaded{"Ann", "", "\xff\xfe"};
    QCOMPARE(entriesOf(w.form->players()), loaded);
    const QString shown = w.shownCompetitors();

    // Saving takes the markers of the moment and changes nothing it reads.
    w.setMarkers(QStringLiteral(">by *"), QString());
    const QString saved = path(QStringLiteral("saved.txt"));
    w.saveCompetitors(saved);
    // Each name is written between the start and end marker, here an empty one, and closed with CR
    // LF. The bytes FF FE come out as they came in, not as the replacement characters on screen.
    QCOMPARE(fileBytes(saved), QByteArray(">by *Ann\r\n>by *\r\n>by *\xff\xfe\r\n"));
    // A save that fails must show its error and leave both the register and the list as they were.
    w.saveCompetitors(path(QStringLiteral("nowhere/saved.txt")));
    QCOMPARE(w.ui.errors, QStringList{errorBoxFor("Invalid filename")});
    QCOMPARE(entriesOf(w.form->players()), loaded);
    QCOMPARE(w.shownCompetitors(), shown);

    w.clearCompetitors();
    // Reading back works because the markers set for the save are still in force, and the line
    // with the bare marker brings the empty name back.
    w.add({saved});
    QCOMPARE(entriesOf(w.form->players()), loaded);
    QCOMPARE(w.shownCompetitors(), shown);

    // An empty register empties the file.
    w.clearCompetitors();
    w.saveCompetitors(saved);
    // The file held three lines from the earlier save, so zero bytes shows that the old content
    // was replaced.
    QCOMPARE(fileBytes(saved), QByteArray());
    QCOMPARE(w.ui.errors.size(), 1);
    QVERIFY(w.ui.answers.empty());
}

namespace {

// Puts line breaks between the lines and none after the last, which is the form the window's
// report and answer texts are compared in.
QString joined(const std::vector<std::string>& lines)
{
    QStringList texts;
    for (const std::string& line : lines)
        texts << QString::fromStdString(line);
    return texts.join(u'\n');
}

} // namespace

void TestFormMainCompetitors::reportTellsWhoIsInAndFindsAName()
{
    Window w(dir_->path());
    w.setMarkers(QStringLiteral(">by *"), QString());
    w.typeExclusions(QStringLiteral("staff"));
    // Six lines, three accepted names: Bob, then Zoé, then the same word with a Cyrillic letter in
    // place of the o. The line for staff is excluded, Alice's lacks the marker's asterisk, and "hi
    // Bob" has no marker.
    const QString posts = writeFile(QStringLiteral("posts.txt"),
        "a >by *Bob\nb >by *staff\nc >by Alice\nd >by *Zo\xC3\xA9\ne >by *Z\xD0\xBE\xC3\xA9\nhi Bob\n");
    const QString more = writeFile(QStringLiteral("more.txt"), "f >by *Bob\ng >by *\n");
    w.add({posts, more});
    w.form->findChild<QAction*>(QStringLiteral("ActionCompetitorsReport"))->trigger();
    waitUntilIdle(*w.form);
    auto* report = w.form->findChild<tombolix::TFormCompetitorsReport*>(QStringLiteral("FormCompetitorsReport"));
    QVERIFY(report != nullptr && report->isVisible());

    // The same report and answers as the command line's, from the same
    // files, markers and exclusions.
    tombolix::TPlayers players;
    tombolix::TPlayers excluded;
    excluded.append("staff");
    tombolix::LoadReport loaded;
    // Both files add to the same register and the same LoadReport, so the order must match that of
    // the window's load for numbers and counts to agree.
    for (const QString& file : {posts, more})
        tombolix::loadCompetitorFile(
            QFile::encodeName(file).toStdString(), ">by *", "", players, nullptr, excluded, loaded);
    QCOMPARE(report->reportText(), joined(tombolix::competitorsReport(loaded, players)));
    QVERIFY(report->reportText().contains(QStringLiteral("look-alike groups: 1")));

    auto* find = control<QLineEdit>(report, "EditFind");
    // The three names take different routes: one accepted and then repeated, one on a line without
    // the full marker, and one with a look-alike in the register.
    for (const char* name : {"Bob", "Alice", "Zo\xC3\xA9"}) {
        find->clear();
        // Typed as a keyboard types it, letters beyond ASCII too.
        for (const QChar c : QString::fromUtf8(name))
            QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, QString(c), Qt::NoModifier);
        const QString expected = joined(tombolix::findCompetitor(name, loaded, players,
            [&](std::size_t, std::string_view candidate) { return excluded.contains(candidate); }));
        // The answer may come after the last key, so the test polls for it, for up to a minute.
        QTRY_COMPARE_WITH_TIMEOUT(report->answerText(), expected, 60000);
    }
    // This looks at the answer for the last name typed. Zoé is competitor 2, and the look-alike
    // with the Cyrillic letter is number 3.
    QVERIFY(report->answerText().contains(QStringLiteral("looks like competitor 3")));

    // A load while it is open makes it anew; Escape closes it.
    w.add({writeFile(QStringLiteral("late.txt"), "h >by *Cy\n")});
    // Six lines from the first file, two from the second and one from the late file make nine. The
    // report window found earlier is still the one in use.
    QTRY_VERIFY_WITH_TIMEOUT(report->reportText().startsWith(QStringLiteral("lines: 9\n")), 60000);
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!report->isVisible());
}

// Creates the QApplication and runs the slots. The moc file has to be included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormMainCompetitors)
#include "tst_formmain_competitors.moc"
