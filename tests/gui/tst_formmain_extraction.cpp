// Drawing the winners in the main window: the count test, the flash, the
// heading, the draws, clearing and saving the winners list.
#include "app/linesview.h"
#include "app/unitmain.h"
#include "gui/fakeservices.h"
#include "gui/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <algorithm>
#include <functional>
#include <random>

using namespace testing_support;
using tombolix::TFormMain;
using tombolix::TLinesView;

namespace {

// Fills the register through "Add competitors" with one name per line.
void addCompetitors(Window& w, const QByteArrayList& names)
{
    const QString path = w.programFolder + QStringLiteral("/competitors.txt");
    putFile(path, names.join('\n'));
    w.add({path});
    // The names must differ from each other, since the register drops repeats and the count would
    // then fall short. The check catches that here, before a prediction goes wrong because of it.
    QCOMPARE(w.form->players().size(), static_cast<std::size_t>(names.size()));
}

void setUp(TFormMain& form, int size, bool allowDuplicates, bool visualEffect)
{
    // The options go in through the controls a user would work, so the spin box's own range
    // applies to the size.
    control<QSpinBox>(&form, "SpinEditHowManyWinners")->setValue(size);
    control<QCheckBox>(&form, "CheckBoxAllowDuplicateWinners")->setChecked(allowDuplicates);
    control<QCheckBox>(&form, "CheckBoxEnableVisualEffect")->setChecked(visualEffect);
}

QStringList winnerLines(TFormMain& form)
{
    const QString text = control<TLinesView>(&form, "MemoWinners")->toPlainText();
    // Splitting an empty string gives a list with one empty entry, which would pass for one line.
    // An empty memo must count as no lines.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QColor background(TFormMain& form)
{
    // Reads the colour set for the memo, which is not yet proof that it was painted; the flash
    // test checks painting separately.
    return control<TLinesView>(&form, "MemoWinners")->palette().color(QPalette::Base);
}

// Callers must ask for something that can be reached: with no names the index is out of range, and
// without repetition a size above the number of distinct names would never be filled.
struct Prediction {
    QByteArrayList lines; // winner lines, without the heading
    // Counts rejected draws too, so it can be larger than the number of lines.
    int draws = 0;
};

// The drawing worked out apart from the program: MT19937 seeded with the
// tick count, the index as the high half of u * n, and a linear scan of the
// names accepted so far.
Prediction predict(const QByteArrayList& names, std::uint32_t tick, int size, bool allowDuplicates)
{
    Prediction p;
    std::mt19937 engine(tick);
    QByteArrayList accepted;
    while (p.lines.size() < size) {
        ++p.draws;
        // The 64-bit product keeps all the bits, and since u is below 2^32 the index stays below
        // n. With five names and u = 0x80000000 the product is 5 * 2^31, whose high half is 2: the
        // third name.
        const auto i = static_cast<qsizetype>((std::uint64_t{engine()} * std::uint64_t(names.size())) >> 32);
        // The comparison is byte by byte, so "bob" and "bob " are different winners. A rejected
        // draw has already used up one number of the sequence and been counted.
        if (!allowDuplicates && accepted.contains(names[i]))
            continue;
        accepted << names[i];
        // The number is taken before the line is added, so the first winner gets 1.
        p.lines << QByteArray::number(p.lines.size() + 1) + ' ' + names[i];
    }
    return p;
}

// The heading for the time the fake platform's clock gives until a test sets another one.
const char* const kHeading = "Extraction : 2013-10-07 18:05:31.042";

} // namespace

// The clock, the tick count and the pauses come from fakes held by the window fixture, so a
// drawing can be repeated exactly. The tests set the tick count or read the one in force, work out
// the winners from it with predict, and compare them with the memo or the saved file.
class TestFormMainExtraction : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drawsWhatTheTickCountPredicts_data();
    void drawsWhatTheTickCountPredicts();
    void countTestStopsBeforeAnythingHappens_data();
    void countTestStopsBeforeAnythingHappens();
    void flashRepaintsEachColourBeforeTheHeading();
    void headingFollowsTheClockAndTheLocale();
    void saveWritesTheAddedLinesWithCrLf();
    void failedSaveShowsTheErrorAndKeepsTheList();
    void everyWinnerKeepsOneLineAndItsBytes();

private:
    std::unique_ptr<ScratchFolder> dir_;
};

void TestFormMainExtraction::init()
{
    dir_ = std::make_unique<ScratchFolder>();
}

void TestFormMainExtraction::cleanup()
{
    dir_.reset();
    verifyNoWindowLeftOpen();
}

void TestFormMainExtraction::drawsWhatTheTickCountPredicts_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("allowDuplicates");
    QTest::addColumn<quint32>("tick");
    // Three of the five differ just in case or in a blank at the end; treating any two as equal
    // would change the register and all the indexes.
    const QByteArrayList five{"alice", "Bob", "bob", "bob ", "carol"};
    QTest::newRow("with repetition, more winners than names") << five << 12 << true << quint32(12345);
    QTest::newRow("one competitor, with repetition") << QByteArrayList{"solo"} << 3 << true << quint32(7);
    // This row and the last one use the largest and the smallest 32-bit tick count as the seed.
    QTest::newRow("without repetition, some of them") << five << 3 << false << quint32(0xFFFFFFFF);
    QTest::newRow("without repetition, all of them") << five << 5 << false << quint32(12345);
    QTest::newRow("one competitor, without repetition") << QByteArrayList{"solo"} << 1 << false << quint32(0);
}

void TestFormMainExtraction::drawsWhatTheTickCountPredicts()
{
    QFETCH(QByteArrayList, names);
    QFETCH(int, size);
    QFETCH(bool, allowDuplicates);
    QFETCH(quint32, tick);
    Window w(dir_->path());
    TFormMain& form = *w.form;
    // The order of the names decides which name an index picks, so the register must be filled
    // from the same list that predict gets.
    addCompetitors(w, names);
    setUp(form, size, allowDuplicates, false);
    w.platform.tick = tick;
    int linesWhenSeeded = -1;
    // Runs when the program asks for the tick count and notes how many lines the memo holds then.
    // The start value of -1 would remain if it were not asked at all.
    w.platform.onTick = [&] { linesWhenSeeded = int(winnerLines(form).size()); };

    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);

    const Prediction expected = predict(names, tick, size, allowDuplicates);
    QStringList expectedLines{QString::fromLatin1(kHeading)};
    for (const QByteArray& line : expected.lines)
        expectedLines << QString::fromUtf8(line);
    QCOMPARE(winnerLines(form), expectedLines);
    // One seed serves the whole drawing. Seeding again for each draw with this fixed tick count
    // would pick the same name every time.
    QCOMPARE(w.platform.tickCalls, 1);
    QCOMPARE(linesWhenSeeded, 1); // seeded right after the heading
    // One pause of 20 ms before every draw, rejected draws included.
    QCOMPARE(w.ui.pauses, std::vector<unsigned>(std::size_t(expected.draws), 20u));
    // Applies when all the names must be drawn. A single name is left out because its first draw
    // always succeeds, so there is no rejection to look for.
    if (!allowDuplicates && size == names.size() && size > 1) {
        QVERIFY2(expected.draws > size, "the fixture should include a rejected draw");
        QByteArrayList drawn;
        // Cuts at the first blank, which follows the number, so "3 bob " gives "bob " with its own
        // blank kept.
        for (const QByteArray& line : expected.lines)
            drawn << line.mid(line.indexOf(' ') + 1);
        std::sort(drawn.begin(), drawn.end());
        std::sort(names.begin(), names.end());
        // Both lists are sorted because the draw order does not matter here; equality then means
        // each name won exactly once.
        QCOMPARE(drawn, names);
    }
    QVERIFY(w.ui.messages.isEmpty());
    QVERIFY(w.ui.errors.isEmpty());
}

void TestFormMainExtraction::countTestStopsBeforeAnythingHappens_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("allowDuplicates");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("Please add some competitors");
    const QString tooMany = QStringLiteral("The winners are more than the partecipant players");
    QTest::newRow("no competitors, with repetition") << QByteArrayList{} << 1 << true << none;
    // Without repetition the size is held against the register first: 1 is more than 0, so this
    // message comes up and not the one asking for competitors.
    QTest::newRow("no competitors, without repetition") << QByteArrayList{} << 1 << false << tooMany;
    QTest::newRow("more winners than competitors") << QByteArrayList{"a", "b"} << 3 << false << tooMany;
}

void TestFormMainExtraction::countTestStopsBeforeAnythingHappens()
{
    QFETCH(QByteArrayList, names);
    QFETCH(int, size);
    QFETCH(bool, allowDuplicates);
    QFETCH(QString, message);
    Window w(dir_->path());
    TFormMain& form = *w.form;
    if (!names.isEmpty())
        addCompetitors(w, names);
    // The visual effect is switched on so that the empty list of pauses further down shows that
    // the flash did not start either.
    setUp(form, size, allowDuplicates, true);
    auto* memo = control<TLinesView>(&form, "MemoWinners");
    // Lines from an earlier drawing: they must be gone afterwards, although the new drawing is
    // refused.
    memo->appendLine("Extraction : earlier");
    memo->appendLine("1 x");

    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);

    QCOMPARE(w.ui.messages, QStringList{message});
    QCOMPARE(winnerLines(form), QStringList{}); // the earlier list is gone
    QVERIFY(w.ui.pauses.empty()); // no flash, no draw
    QCOMPARE(w.platform.tickCalls, 0); // no seeding
    QCOMPARE(background(form), QColor(Qt::white));
    QVERIFY(w.ui.errors.isEmpty());
}

void TestFormMainExtraction::flashRepaintsEachColourBeforeTheHeading()
{
    // A default memo colour other than the design's white, so that going
    // back to white could not pass for the default.
    const QPalette previous = QApplication::palette("tombolix::TLinesView");
    QPalette standard = previous;
    standard.setColor(QPalette::Base, QColor(0xFF, 0xF8, 0xDC));
    QApplication::setPalette(standard, "tombolix::TLinesView");
    // A failing QCOMPARE returns from the test at once. The guard still puts the old palette back,
    // so that the colour does not reach the tests that follow.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(previous, "tombolix::TLinesView"); });

    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, {"a", "b", "c"});
    // With repetition no draw is rejected, so two winners mean exactly two draws and two pauses of
    // 20 ms.
    setUp(form, 2, true, true);
    // The window starts in the design's white even though the default for the class is now another
    // colour.
    QCOMPARE(background(form), QColor(Qt::white));
    form.show();
    // Paint events reach a window once it is exposed, so without this wait the recorder could miss
    // the flash.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    auto* memo = control<TLinesView>(&form, "MemoWinners");
    // Notes the memo's base colour at each paint. As a local class it cannot carry Q_OBJECT, and
    // it needs none, because it merely overrides a virtual function.
    struct Painted : QObject {
        TLinesView* memo = nullptr;
        QList<QColor> colours;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                colours << memo->palette().color(QPalette::Base);
            // False passes the event on, so the memo still paints itself.
            return false;
        }
    } painted;
    painted.memo = memo;
    // A scroll area draws its content in its viewport, and the paint events arrive there rather
    // than at the memo itself.
    memo->viewport()->installEventFilter(&painted);

    // What could be seen as a pause began: the colour set, the colour last painted, the paints so
    // far and the lines in the memo. Comparing the first two colours tells a change that was
    // painted from one that was merely set.
    struct Seen {
        unsigned ms;
        QColor colour;
        QColor lastPainted;
        qsizetype paints;
        qsizetype lines;
    };
    QList<Seen> seen;
    w.ui.onPause = [&](unsigned ms) {
        seen << Seen{ms, background(form), painted.colours.isEmpty() ? QColor() : painted.colours.last(),
            painted.colours.size(), winnerLines(form).size()};
    };
    // The pauses end from the event loop, which paints in them.
    w.ui.pauseMode = FakeUi::Pauses::FromEventLoop;
    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);
    waitUntilIdle(form);
    memo->viewport()->removeEventFilter(&painted);

    const QColor red(Qt::red);
    const QColor deflt = standard.color(QPalette::Base);
    // Three flash pauses of 50 ms and two drawing pauses of 20 ms. The fourth colour change, back
    // to the default, has no pause of its own and shows up in the first drawing pause.
    QCOMPARE(seen.size(), 5);
    const QColor flashColours[] = {red, deflt, red};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(seen[i].ms, 50u);
        QCOMPARE(seen[i].colour, flashColours[i]);
        QCOMPARE(seen[i].lastPainted, flashColours[i]); // painted before the pause
        QCOMPARE(seen[i].lines, qsizetype(0)); // the memo is empty while it flashes
    }
    // The last colour change is painted too, and then each pause of the
    // drawing paints the line drawn before it, once.
    for (int i = 3; i < 5; ++i) {
        QCOMPARE(seen[i].ms, 20u);
        QCOMPARE(seen[i].lastPainted, deflt);
    }
    // One more paint between the two pauses means that adding a winner repaints the memo once, not
    // several times and not at all.
    QCOMPARE(seen[4].paints, seen[3].paints + 1);
    // A drawing pause comes before its draw: the first sees the heading alone, the second the
    // heading and winner 1. The last winner follows the last pause, which makes three lines at the
    // end.
    QCOMPARE(seen[3].lines, qsizetype(1)); // the heading, then one line per draw
    QCOMPARE(seen[4].lines, qsizetype(2));
    QCOMPARE(winnerLines(form).size(), 3);
    // The flash ends on the class's default colour and does not return to the white the window
    // started with.
    QCOMPARE(background(form), deflt);
    form.close();
    waitUntilIdle(form);
}

void TestFormMainExtraction::headingFollowsTheClockAndTheLocale()
{
    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, {"x"});
    // One name with repetition makes both winner lines certain whatever the seed is, so the
    // heading is all that can vary.
    setUp(form, 2, true, false);
    auto* make = control<QPushButton>(&form, "BitBtnMakeExtractions");

    make->click();
    waitUntilIdle(form);
    QCOMPARE(
        winnerLines(form), (QStringList{QString::fromLatin1(kHeading), QStringLiteral("1 x"), QStringLiteral("2 x")}));

    // The regional settings change while the program runs.
    w.platform.separator.assign(1, '.');
    // Single digits throughout show the padding: two places for month, day and time, three for the
    // milliseconds, so 6 becomes 006.
    w.platform.clock = {2024, 1, 2, 3, 4, 5, 6};
    QEvent localeChange(QEvent::LocaleChange);
    // sendEvent returns after the window has handled the event, so the new separator is in force
    // before the next click.
    QCoreApplication::sendEvent(&form, &localeChange);
    make->click();
    waitUntilIdle(form);
    // The separator changes between hours, minutes and seconds; the dashes in the date stay. The
    // second drawing replaces the first list and does not add to it.
    QCOMPARE(winnerLines(form),
        (QStringList{
            QStringLiteral("Extraction : 2024-01-02 03.04.05.006"), QStringLiteral("1 x"), QStringLiteral("2 x")}));
}

void TestFormMainExtraction::saveWritesTheAddedLinesWithCrLf()
{
    Window w(dir_->path());
    TFormMain& form = *w.form;
    // A name far wider than the memo wraps on screen but stays one line; a
    // no-break space stays what it is.
    const QByteArray wide = QByteArray("long").repeated(100);
    const QByteArrayList names{"Zo\xC3\xAB", "Ann\xC2\xA0Lee", wide, "d\xC3\xA9j\xC3\xA0 vu"};
    addCompetitors(w, names);
    setUp(form, 4, false, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);
    // The heading and four winners, however many rows the wide name takes up.
    QCOMPARE(control<TLinesView>(&form, "MemoWinners")->lineCount(), std::size_t{5});

    QByteArray expected = QByteArray(kHeading) + "\r\n";
    // The seed is whatever tick count the fake platform holds, read from it here so that the
    // prediction uses the same one. The last line ends with CR LF as well.
    for (const QByteArray& line : predict(names, w.platform.tick, 4, false).lines)
        expected += line + "\r\n";
    const QString path = dir_->filePath(QStringLiteral("winners.txt"));
    {
        QFile old(path); // saving over a file replaces all of it, without a question
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is longer than the new content, so a save that overwrote without cutting
        // the file would leave z's at the end. The block closes the file before the save opens it.
        old.write(QByteArray(5000, 'z'));
    }
    auto* save = control<QPushButton>(&form, "BitBtnSaveWinners");
    // The dialog's answer and its expected title must be in place before the click that opens it.
    w.ui.confirmNext({path}, QStringLiteral("Save winners as"));
    save->click();
    waitUntilIdle(form);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
    saved.close();

    control<QPushButton>(&form, "BitBtnClearAllWinners")->click();
    QCOMPARE(winnerLines(form), QStringList{});
    w.ui.confirmNext({path}, QStringLiteral("Save winners as"));
    save->click();
    waitUntilIdle(form);
    // An empty list leaves a file of zero bytes, without a heading or a stray line end.
    QCOMPARE(QFileInfo(path).size(), qint64(0));
    QVERIFY(w.ui.errors.isEmpty());
    form.close();
    waitUntilIdle(form);
}

void TestFormMainExtraction::failedSaveShowsTheErrorAndKeepsTheList()
{
    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, {"a", "b"});
    setUp(form, 2, false, false);
    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);
    const QString before = control<TLinesView>(&form, "MemoWinners")->toPlainText();
    // Two line breaks separate three lines: the heading and two winners. This makes sure there is
    // a list to lose before the save fails.
    QCOMPARE(before.count(u'\n'), 2);

    w.ui.confirmNext({dir_->filePath(QStringLiteral("no such folder/winners.txt"))});
    control<QPushButton>(&form, "BitBtnSaveWinners")->click();
    waitUntilIdle(form);

    QCOMPARE(w.ui.errors, QStringList{errorBoxFor("Invalid filename")});
    QCOMPARE(control<TLinesView>(&form, "MemoWinners")->toPlainText(), before);
    // The missing folder must not be created on the way to the error.
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("no such folder"))));
}

void TestFormMainExtraction::everyWinnerKeepsOneLineAndItsBytes()
{
    // Separators, the text layout's frame marks, directional controls and
    // bytes that are not UTF-8: one line each, saved byte for byte.
    const QByteArrayList names{"para\xE2\x80\xA9graph", "line\xE2\x80\xA8sep",
        "\xEF\xB7\x90"
        "frame\xEF\xB7\x91",
        "\xE2\x80\xAE"
        "nimda",
        "zero\xE2\x80\x8Bwidth", "bad \xFF\xFE bytes", "Ann\xC2\xA0Lee"};
    Window w(dir_->path());
    TFormMain& form = *w.form;
    addCompetitors(w, names);
    setUp(form, static_cast<int>(names.size()), false, false);
    control<QPushButton>(&form, "BitBtnMakeExtractions")->click();
    waitUntilIdle(form);
    const QByteArrayList drawn = predict(names, w.platform.tick, static_cast<int>(names.size()), false).lines;
    const QStringList shown = winnerLines(form);
    // Seven names and the heading make eight lines. A separator inside a name that was treated as
    // a line break would raise the count.
    QCOMPARE(shown.size(), names.size() + 1);
    // The shift by one skips the heading. Both sides are decoded as UTF-8, so the bytes FF FE
    // appear as replacement characters in the expected text too.
    for (qsizetype i = 0; i < drawn.size(); ++i)
        QCOMPARE(shown[i + 1], QString::fromUtf8(drawn[i]));

    const QString path = dir_->filePath(QStringLiteral("winners.txt"));
    w.ui.confirmNext({path}, QStringLiteral("Save winners as"));
    control<QPushButton>(&form, "BitBtnSaveWinners")->click();
    waitUntilIdle(form);
    QByteArray expected = QByteArray(kHeading) + "\r\n";
    for (const QByteArray& line : drawn)
        expected += line + "\r\n";
    // The shown text no longer holds the bytes that are not UTF-8, so this equality needs the save
    // to work from the names' own bytes.
    QCOMPARE(fileBytes(path), expected);
    QVERIFY(w.ui.errors.isEmpty());
}

QTEST_MAIN(TestFormMainExtraction)
#include "tst_formmain_extraction.moc"
