/*
 * Drives a main window the way a user does, over fake services: controls are found by name, then
 * clicked, filled in or dropped on. A step that opens a file dialog first queues the answer with
 * the fake, then clicks, then waits until the form is idle, so a test can check the result on its
 * next line. The other helpers set and read whole files and let queued events run. A check that
 * fails inside a helper returns from that helper only: the failure is recorded, but the calling
 * test goes on.
 */
#include "gui/windowfixture.h"

#include "app/linesview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace testing_support {

WindowServices::WindowServices(const QString& folder)
    : programFolder(folder)
{
    platform.programFilePath = (folder + QStringLiteral("/tombolix")).toStdString();
}

// The services are the base class, so they exist before the form that is handed them and are
// destroyed after it.
Window::Window(const QString& folder)
    : WindowServices(folder)
    , form(std::make_unique<tombolix::TFormMain>(platform, ui))
{
}

void Window::click(const char* button)
{
    QTest::mouseClick(control<QPushButton>(form.get(), button), Qt::LeftButton);
    waitUntilIdle(*form);
}

void waitUntilIdle(const tombolix::TFormMain& form)
{
    QDeadlineTimer deadline(60000);
    // qWait runs the event loop, which the form's work needs to get on. A bare loop over isBusy()
    // would block that work until the deadline.
    while (form.isBusy() && !deadline.hasExpired())
        QTest::qWait(1);
    QVERIFY2(!form.isBusy(), "the window stayed busy for a minute");
}

void Window::pickThrough(const char* button, const char* title, const QStringList& files)
{
    // Queued before the click, because the dialog asks for its answer while the click is still
    // being handled.
    ui.confirmNext(files, QString::fromLatin1(title));
    click(button);
}

void Window::add(const QStringList& files)
{
    pickThrough("BitBtnAddCompetitors", "Open competitors text file", files);
}

void Window::saveCompetitors(const QString& file)
{
    pickThrough("BitBtnSaveCompetitors", "Save competitors as", {file});
}

void Window::clearCompetitors()
{
    click("BitBtnClearAllCompetitors");
}

void Window::saveWinners(const QString& file)
{
    pickThrough("BitBtnSaveWinners", "Save winners as", {file});
}

void Window::saveProfile(const QString& file)
{
    pickThrough("BitBtnProfileSave", "Save profile as", {file});
}

void Window::loadProfile(const QString& file)
{
    pickThrough("BitBtnProfileLoad", "Load new profile", {file});
}

void Window::setMarkers(const QString& start, const QString& end)
{
    // Set through the boxes themselves, so text with a line break is cut here as it is for a user.
    control<QLineEdit>(form.get(), "EditParseFrom")->setText(start);
    control<QLineEdit>(form.get(), "EditParseTo")->setText(end);
}

void Window::typeExclusions(const QString& text)
{
    exclusionMemo()->setPlainText(text);
}

QPlainTextEdit* Window::exclusionMemo()
{
    return control<QPlainTextEdit>(form.get(), "MemoExcludedCompetitors");
}

void Window::show(const Shown& values)
{
    setShown(form.get(), values);
}

Shown Window::shown()
{
    return shownBy(form.get());
}

QString Window::shownCompetitors()
{
    return control<tombolix::TLinesView>(form.get(), "MemoPlayers")->toPlainText();
}

QString Window::winners()
{
    return control<tombolix::TLinesView>(form.get(), "MemoWinners")->toPlainText();
}

bool dropOn(QWidget* target, const QMimeData* data)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // QApplication passes the move and the drop on to the widget that took the enter event, so the
    // enter has to come first, and a refused one ends the drag as it does on a desktop.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // A drop may only queue its load. Without this turn of the event loop the form might not be
    // busy yet, and the wait below would return before the load had begun.
    QCoreApplication::processEvents();
    if (const auto* form = qobject_cast<const tombolix::TFormMain*>(target->window()))
        waitUntilIdle(*form);
    return drop.isAccepted();
}

void setShown(QWidget* form, const Shown& values)
{
    control<QLineEdit>(form, "EditParseFrom")->setText(values.from);
    control<QLineEdit>(form, "EditParseTo")->setText(values.to);
    // The spin box holds a number outside its range to the nearest limit, so shownBy() may then
    // give back another value than the one set.
    control<QSpinBox>(form, "SpinEditHowManyWinners")->setValue(values.winners);
    control<QCheckBox>(form, "CheckBoxAllowDuplicateWinners")->setChecked(values.duplicates);
    control<QCheckBox>(form, "CheckBoxEnableVisualEffect")->setChecked(values.effect);
    control<QPlainTextEdit>(form, "MemoExcludedCompetitors")->setPlainText(values.excluded);
}

QByteArrayList entriesOf(const tombolix::TPlayers& players)
{
    QByteArrayList names;
    for (std::size_t i = 0; i < players.size(); ++i)
        names << QByteArray(players[i].data(), static_cast<qsizetype>(players[i].size()));
    return names;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An empty file gives an empty array, so a test can tell it from one that cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).absolutePath()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // What is still buffered reaches the disk when `file` is closed at the end of this function,
    // so callers can read it at once.
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool letQueuedWorkRun()
{
    // A zero timer goes off after the timers already due, a queued call
    // runs after the events already posted. Twice, for work that queues
    // more work: a slice that starts the next one, say.
    for (int round = 0; round < 2; ++round) {
        bool timerRan = false;
        bool callRan = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&timerRan] { timerRan = true; });
        timer.start(0);
        QMetaObject::invokeMethod(qApp, [&callRan] { callRan = true; }, Qt::QueuedConnection);
        // Both must have run, since either may come first. With two rounds, work queued during the
        // first gets its turn in the second.
        if (!QTest::qWaitFor([&] { return timerRan && callRan; }, 60000))
            return false;
    }
    return true;
}

} // namespace testing_support
