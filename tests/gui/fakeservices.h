#pragma once

#include "runtime/platform.h"
#include "ui/services.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Platform services under the test's control: a fixed tick count and
// clock, chosen folders, recorded process starts. A test may look at the
// window at the moment of the seeding.
class FakePlatform : public tombolix::Platform {
public:
    std::uint32_t tickCount() override
    {
        if (onTick)
            onTick();
        ++tickCalls;
        return tick;
    }
    tombolix::LocalDateTime now() override { return clock; }
    std::string timeSeparator() override { return separator; }
    std::string programFile() override { return programFilePath; }
    std::string userConfigFolder() override { return configFolder; }
    int startDetached(const std::vector<std::string>& argv) override
    {
        started.push_back(argv);
        return startResult;
    }

    std::uint32_t tick = 12345;
    int tickCalls = 0;
    tombolix::LocalDateTime clock{2013, 10, 7, 18, 5, 31, 42};
    std::string separator = ":";
    std::string programFilePath;
    std::string configFolder;
    std::vector<std::vector<std::string>> started;
    int startResult = 0;
    std::function<void()> onTick;
};

// Dialogs and boxes answered in advance, and the draw's pauses under the
// test's control: a test may look at the window at the moment of every
// pause.
class FakeUi : public tombolix::UiServices {
public:
    enum class Pauses {
        AtOnce, // each pause ends before pause() returns: a draw ends in its click
        FromEventLoop, // each pause ends from the event loop, after a millisecond
        Real, // as the program pauses
    };

    struct DialogAnswer {
        QString expectedTitle; // checked when not empty
        bool confirm = false;
        QStringList files;
    };

    bool runFileDialog(QFileDialog& dialog, QStringList& chosen) override;
    void showMessage(QWidget*, const QString& text) override { messages << text; }
    bool showErrorBox(QWidget*, const QString& text) override
    {
        errors << text;
        return errorAnswerOk;
    }
    [[noreturn]] void killProgram() override;
    void pause(unsigned ms, QObject* context, std::function<void()> resume) override;
    // Text and choice questions take the queued answers in order; with none
    // left, the question is cancelled.
    // Each text question's label, the text it was given first and the note
    // under its field are kept, in order.
    bool askText(QWidget*, const QString& title, const QString& label, QString& text, const QString& note = {}) override
    {
        textQuestions.push_back({label, text, note});
        return answerQuestion(title, text);
    }
    struct TextQuestion {
        QString label;
        QString given;
        QString note;
    };
    std::vector<TextQuestion> textQuestions;
    bool askItem(QWidget*, const QString& title, const QString&, const QStringList& items, QString& chosen) override
    {
        if (!answerQuestion(title, chosen))
            return false;
        if (!items.contains(chosen)) {
            QTest::qFail(
                qPrintable(QStringLiteral("\"%1\" is not a choice of \"%2\"").arg(chosen, title)), __FILE__, __LINE__);
            return false;
        }
        return true;
    }
    // Yes when the next queued answer is "yes"; any other answer, or none,
    // is No.
    bool askYesNo(QWidget*, const QString& title, const QString& text) override
    {
        yesNoTexts << text;
        QString answer;
        return answerQuestion(title, answer) && answer == QLatin1String("yes");
    }
    bool answerQuestion(const QString& title, QString& answer)
    {
        questionTitles << title;
        if (textAnswers.empty())
            return false;
        answer = textAnswers.front();
        textAnswers.pop_front();
        return true;
    }

    // Queues the answer to the next file dialog.
    void confirmNext(const QStringList& files, const QString& title = {}) { answers.push_back({title, true, files}); }
    void cancelNext(const QString& title = {}) { answers.push_back({title, false, {}}); }

    std::deque<DialogAnswer> answers;
    std::deque<QString> textAnswers;
    QStringList questionTitles;
    QStringList yesNoTexts; // the texts of the Yes or No questions asked
    QStringList dialogTitles; // every dialog run, in order
    QStringList messages;
    QStringList errors; // error box texts
    bool errorAnswerOk = true;
    std::vector<unsigned> pauses; // every pause asked for, in order
    std::function<void(unsigned)> onPause;
    Pauses pauseMode = Pauses::AtOnce;
};

// A scratch folder that is the current folder while it lives: the main
// window reads and writes "Settings.ini" relative to the current folder.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Makes `folder` the current folder until this object goes.
    void enter(const QString& folder);

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Fails the test when a window is still shown.
void verifyNoWindowLeftOpen();

// The control called `name` below `root`; fails the test when missing.
template <typename T>
T* control(QWidget* root, const char* name)
{
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        QTest::qFail(
            qPrintable(QStringLiteral("no control named %1").arg(QString::fromLatin1(name))), __FILE__, __LINE__);
    return found;
}

// The error box text the window shows for a failure message.
QString errorBoxFor(const char* message);

// The six settings as the main window's controls show them.
struct Shown {
    QString from;
    QString to;
    int winners = 1;
    bool duplicates = false;
    bool effect = false;
    QString excluded;

    QString describe() const
    {
        return QStringLiteral("from[%1] to[%2] winners[%3] duplicates[%4] effect[%5] excluded[%6]")
            .arg(from, to)
            .arg(winners)
            .arg(duplicates)
            .arg(effect)
            .arg(excluded);
    }
};

// Reads the six settings off the main window `form`.
Shown shownBy(QWidget* form);

// True inside the child process that runChildTest started.
bool inChildTest();

// Runs test function `testFunction` of this test program again in a child
// process (where inChildTest() is true) and returns its exit code, or -1
// when it crashed or did not end within a minute. For behaviour that ends
// the process, such as Cancel in the error box.
int runChildTest(const char* testFunction);

} // namespace testing_support
