#pragma once

#include "app/unitmain.h"
#include "gui/fakeservices.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <memory>

namespace testing_support {

// The fake services a main window runs on, its program file lying in
// `programFolder`. For tests that set the services up before the window
// exists or open several windows over them.
struct WindowServices {
    explicit WindowServices(const QString& folder);

    QString programFolder;
    FakePlatform platform;
    FakeUi ui;
};

// A main window over fake services, and the steps a user takes in it. Each
// file dialog is answered with the files given and checked for its title.
struct Window : WindowServices {
    explicit Window(const QString& folder);

    // Clicks `button` and waits until the window has done what the click
    // started (a draw, a load, a save, a close).
    void click(const char* button);
    // Answers the dialog that `button` opens with `files`.
    void pickThrough(const char* button, const char* title, const QStringList& files);
    void add(const QStringList& files);
    void saveCompetitors(const QString& file);
    void clearCompetitors();
    void saveWinners(const QString& file);
    void saveProfile(const QString& file);
    void loadProfile(const QString& file);

    void setMarkers(const QString& start, const QString& end);
    void typeExclusions(const QString& text);
    QPlainTextEdit* exclusionMemo();
    // Sets all six settings controls.
    void show(const Shown& values);
    Shown shown();
    // The numbered competitor list and the winners list as shown.
    QString shownCompetitors();
    QString winners();

    std::unique_ptr<tombolix::TFormMain> form;
};

// Waits until `form` is no longer busy with a draw, a load or a save, and
// what came after it has run; fails the test after a minute.
void waitUntilIdle(const tombolix::TFormMain& form);

// Drags `data` over `target` and drops it there, as a file manager does,
// then lets a queued load run. True when the drop was taken.
bool dropOn(QWidget* target, const QMimeData* data);

// Sets the six settings controls of the main window `form`.
void setShown(QWidget* form, const Shown& values);

// The names of a register, byte for byte.
QByteArrayList entriesOf(const tombolix::TPlayers& players);

// The bytes of a file, or "(missing)" when it cannot be read.
QByteArray fileBytes(const QString& path);

// Writes a whole file, making its folder first; fails the test when it cannot.
void putFile(const QString& path, const QByteArray& bytes);

// Every name in a folder, hidden and special files too, sorted.
QStringList filesIn(const QString& folder);

// Runs the event loop until the timers due and the events posted before the
// call have had their turn, and what they queued in turn has had its own.
// A check that something did not happen then rests on proof that it could
// have, not on a fixed wait that a busy machine may outlast. False when the
// event loop did not come round within a minute.
bool letQueuedWorkRun();

} // namespace testing_support
