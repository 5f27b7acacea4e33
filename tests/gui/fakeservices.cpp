/*
 * Stands in for the user and the system in window tests: file dialogs take their answers from a
 * queue the test fills, and a draw's pauses end in the way the test picks. Helpers make a scratch
 * folder the current one, read the settings off a window and run a test function again in a child
 * process. The current folder belongs to the whole process, so scratch folders must not overlap
 * carelessly.
 */
#include "gui/fakeservices.h"

#include "app/memolines.h"
#include "runtime/errorbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace testing_support {

bool FakeUi::runFileDialog(QFileDialog& dialog, QStringList& chosen)
{
    // Recorded before any check, so a dialog the test did not expect is listed too.
    dialogTitles << dialog.windowTitle();
    if (answers.empty()) {
        QTest::qFail("a file dialog ran that the test did not expect", __FILE__, __LINE__);
        return false;
    }
    // Copied, because pop_front destroys the queued element. The answer is used up even when the
    // title turns out wrong.
    DialogAnswer answer = answers.front();
    answers.pop_front();
    if (!answer.expectedTitle.isEmpty() && answer.expectedTitle != dialog.windowTitle()) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("expected dialog \"%1\", got \"%2\"").arg(answer.expectedTitle, dialog.windowTitle())),
            __FILE__, __LINE__);
        return false;
    }
    chosen = answer.files;
    return answer.confirm;
}

void FakeUi::pause(unsigned ms, QObject* context, std::function<void()> resume)
{
    // Recorded and reported before resume runs, so onPause sees the window as it stands when the
    // pause begins.
    pauses.push_back(ms);
    if (onPause)
        onPause(ms);
    // With AtOnce, resume runs inside this call, so the caller's code after pause() comes last.
    // The timer is tied to context and does not fire once that object is gone.
    switch (pauseMode) {
    case Pauses::AtOnce: resume(); break;
    case Pauses::FromEventLoop:
        // A timer, not a posted call: the window's own posted events (a
        // repaint, input) come first, as they do in a real pause.
        QTimer::singleShot(1, Qt::PreciseTimer, context, std::move(resume));
        break;
    case Pauses::Real: tombolix::UiServices::pause(ms, context, std::move(resume)); break;
    }
}

void FakeUi::killProgram()
{
    // _exit flushes no stdio buffers, so output still waiting would be lost without this.
    std::fflush(nullptr);
    ::_exit(0);
}

ScratchFolder::ScratchFolder()
    : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

ScratchFolder::~ScratchFolder()
{
    // Runs before dir_ is destroyed, so the process has left the folder by the time it is removed.
    QDir::setCurrent(previous_);
}

void ScratchFolder::enter(const QString& folder)
{
    QDir::setCurrent(folder);
}

void verifyNoWindowLeftOpen()
{
    // QVERIFY2 returns from this helper only; the caller goes on, with the failure recorded.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(QStringLiteral("a window was left open: ") + w->objectName()));
}

Shown shownBy(QWidget* form)
{
    // What the exclusion box holds once all its lines are there.
    tombolix::finishMemoLines(*control<QPlainTextEdit>(form, "MemoExcludedCompetitors"));
    return {control<QLineEdit>(form, "EditParseFrom")->text(), control<QLineEdit>(form, "EditParseTo")->text(),
        control<QSpinBox>(form, "SpinEditHowManyWinners")->value(),
        control<QCheckBox>(form, "CheckBoxAllowDuplicateWinners")->isChecked(),
        control<QCheckBox>(form, "CheckBoxEnableVisualEffect")->isChecked(),
        control<QPlainTextEdit>(form, "MemoExcludedCompetitors")->toPlainText()};
}

bool inChildTest()
{
    return qEnvironmentVariableIsSet("TOMBOLIX_CHILD_TEST");
}

int runChildTest(const char* testFunction)
{
    QProcess child;
    // Starts from the parent's environment, since setProcessEnvironment replaces all of it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOMBOLIX_CHILD_TEST"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(testFunction)});
    if (!child.waitForFinished(60000)) {
        child.kill();
        // Collects the killed child before the QProcess object goes.
        child.waitForFinished();
        return -1;
    }
    // The exit code means nothing after a crash, so that case is reported as -1.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

QString errorBoxFor(const char* message)
{
    return QString::fromUtf8(tombolix::errorBoxText(message));
}

} // namespace testing_support
