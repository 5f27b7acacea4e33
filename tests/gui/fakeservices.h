#pragma once

#include "app/services.h"
#include "runtime/platform.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <deque>
#include <string>
#include <vector>

namespace testing_support {

// Platform services under the test's control: no real pause, a fixed tick
// count and clock, chosen folders, recorded process starts.
class FakePlatform : public tombolix::Platform {
public:
    void pause(unsigned ms) override { pauses.push_back(ms); }
    std::uint32_t tickCount() override { ++tickCalls; return tick; }
    tombolix::LocalDateTime now() override { return clock; }
    std::string timeSeparator() override { return separator; }
    std::string programFile() override { return programFilePath; }
    std::string userConfigFolder() override { return configFolder; }
    int startDetached(const std::vector<std::string>& argv) override
    {
        started.push_back(argv);
        return startResult;
    }

    std::vector<unsigned> pauses;
    std::uint32_t tick = 12345;
    int tickCalls = 0;
    tombolix::LocalDateTime clock {2013, 10, 7, 18, 5, 31, 42};
    std::string separator = ":";
    std::string programFilePath;
    std::string configFolder;
    std::vector<std::vector<std::string>> started;
    int startResult = 0;
};

// Dialogs and boxes answered in advance.
class FakeUi : public tombolix::UiServices {
public:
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

    // Queues the answer to the next file dialog.
    void confirmNext(const QStringList& files, const QString& title = {})
    {
        answers.push_back({title, true, files});
    }
    void cancelNext(const QString& title = {}) { answers.push_back({title, false, {}}); }

    std::deque<DialogAnswer> answers;
    QStringList dialogTitles; // every dialog run, in order
    QStringList messages;
    QStringList errors; // error box texts
    bool errorAnswerOk = true;
};

// The control called `name` below `root`; fails the test when missing.
template <typename T>
T* control(QWidget* root, const char* name)
{
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        QTest::qFail(qPrintable(QStringLiteral("no control named %1").arg(QString::fromLatin1(name))), __FILE__,
                     __LINE__);
    return found;
}

// The error box text the window shows for a failure message.
QString errorBoxFor(const char* message);

} // namespace testing_support
