/*
 * Shows a report and, below a find field, what became of the name typed there. An edit restarts a
 * timer whose timeout runs find(), and Enter runs it at once; find() asks the current finder,
 * shows its first lines, and hands any reading of files to a worker thread. While thread_ is set
 * no second read starts: again_ notes the request, and find() runs once more when the read ends.
 */
#include "app/competitorswindow.h"

#include "app/busywindow.h"
#include "app/linesview.h"
#include "ui/qtbytes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tombolix {

namespace {

// Typing pauses this long before the files are read again for a name.
constexpr int kTypingPauseMs = 150;

} // namespace

TFormCompetitorsReport::TFormCompetitorsReport(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormCompetitorsReport"));
    setWindowTitle(QStringLiteral("Competitors report"));
    resize(640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* findLabel = new QLabel(QStringLiteral("&Find a name:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("EditFind"));
    edit_->setAccessibleName(QStringLiteral("Find a name"));
    findLabel->setBuddy(edit_);
    found_ = new TLinesView(this);
    found_->setObjectName(QStringLiteral("MemoFound"));
    found_->setAccessibleName(QStringLiteral("What became of the name"));
    auto* reportLabel = new QLabel(QStringLiteral("&Report:"), this);
    report_ = new TLinesView(this);
    report_->setObjectName(QStringLiteral("MemoReport"));
    report_->setAccessibleName(QStringLiteral("Report"));
    reportLabel->setBuddy(report_);
    layout->addWidget(findLabel);
    layout->addWidget(edit_);
    layout->addWidget(found_, 1);
    layout->addWidget(reportLabel);
    layout->addWidget(report_, 2);

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPauseMs);
    connect(typing_, &QTimer::timeout, this, &TFormCompetitorsReport::find);
    // Each edit restarts the running timer: keys at 0, 100 and 200 ms give a single find() at 350
    // ms. textEdited comes only from the user's edits, not from setText().
    connect(edit_, &QLineEdit::textEdited, typing_, qOverload<>(&QTimer::start));
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        // Without this a pending timeout would run find() a second time for the same name.
        typing_->stop();
        find();
    });
}

TFormCompetitorsReport::~TFormCompetitorsReport()
{
    // The worker reads only what it was given, but it must end before its
    // thread object goes.
    if (thread_ != nullptr)
        thread_->wait();
}

void TFormCompetitorsReport::showReport(const Lines& report, Finder finder)
{
    report_->clear();
    for (const std::string& line : report)
        report_->appendLine(line);
    // Set before find(), which must not ask the old finder. If a read is under way, find() only
    // sets again_, and this finder answers when that read ends.
    finder_ = std::move(finder);
    found_->clear();
    if (!edit_->text().isEmpty())
        find();
}

void TFormCompetitorsReport::find()
{
    if (!finder_)
        return;
    // One read of the files at a time: a name typed meanwhile is answered
    // when it ends.
    if (thread_ != nullptr) {
        again_ = true;
        return;
    }
    // Tested after the thread check, so a field emptied during a read also sets again_, and the
    // old name's lines are not shown.
    if (edit_->text().isEmpty())
        return found_->clear();
    Answer answer = finder_(bytesFromQString(edit_->text()));
    showAnswer(answer.now, false);
    if (!answer.fromFiles) {
        showAnswer(answer.after, true);
        return;
    }
    // Shared by both callbacks: the worker fills it, and the window's thread reads it only after
    // the work has ended.
    auto lines = std::make_shared<Lines>();
    thread_ = runOnWorker(
        this, [lines, work = std::move(answer.fromFiles)] { *lines = work(); },
        [this, lines, after = std::move(answer.after)](std::exception_ptr failure) {
            // Cleared first, since find() would otherwise take the read for one still running; the
            // thread also deletes itself after this callback.
            thread_ = nullptr;
            if (std::exchange(again_, false))
                return find();
            // A throw from the work skips the assignment, so the list is still empty and this is
            // its only line.
            if (failure)
                lines->push_back("The files could not be read again.");
            showAnswer(*lines, false);
            showAnswer(after, true);
        });
}

void TFormCompetitorsReport::showAnswer(const Lines& lines, bool append)
{
    if (!append)
        found_->clear();
    for (const std::string& line : lines)
        found_->appendLine(line);
}

QString TFormCompetitorsReport::answerText() const
{
    return found_->toPlainText();
}

QString TFormCompetitorsReport::reportText() const
{
    return report_->toPlainText();
}

void TFormCompetitorsReport::keyPressEvent(QKeyEvent* event)
{
    // Escape closes it, as it closes a dialog.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tombolix
