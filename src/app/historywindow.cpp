/*
 * Fills a window with a list of draws and shows the chosen one's record, read from its file on a
 * worker thread. showDraws takes the entries and selects the first row; a change of the current
 * row runs showChosen, which starts the read and fills the record view when it ends. List rows and
 * draws_ share their indexes, so a row number is all that links a click or a choice to a path.
 * thread_ is non-null while a read runs, and again_ remembers that the choice changed meanwhile.
 */
#include "app/historywindow.h"

#include "app/busywindow.h"
#include "app/linesview.h"
#include "runtime/showntext.h"
#include "runtime/textfile.h"
#include "ui/qtbytes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace tombolix {

TFormDrawHistory::TFormDrawHistory(Act save, Act putBack, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormDrawHistory"));
    setWindowTitle(QStringLiteral("Draw history"));
    resize(680, 560);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Draws kept, newest first:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListDraws"));
    caption->setBuddy(list_);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("LabelHistoryProblem"));
    // Plain text keeps QLabel from taking markup-like characters in a message as rich text.
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->hide();
    record_ = new TLinesView(this);
    record_->setObjectName(QStringLiteral("MemoRecord"));
    record_->setAccessibleName(QStringLiteral("The draw's record"));
    save_ = new QPushButton(QStringLiteral("&Save record..."), this);
    save_->setObjectName(QStringLiteral("ButtonSaveRecord"));
    putBack_ = new QPushButton(QStringLiteral("&Put winners back"), this);
    putBack_->setObjectName(QStringLiteral("ButtonPutBack"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(putBack_);
    layout->addWidget(caption);
    layout->addWidget(list_, 1);
    layout->addWidget(problem_);
    layout->addWidget(record_, 2);
    layout->addLayout(buttons);

    // currentRow() is -1 when nothing is chosen; that gives an empty path, on which neither button
    // calls its action.
    const auto chosen = [this]() -> std::string {
        const int row = list_->currentRow();
        return row >= 0 && static_cast<std::size_t>(row) < draws_.size() ? draws_[static_cast<std::size_t>(row)].path
                                                                         : std::string();
    };
    connect(save_, &QPushButton::clicked, this, [chosen, save = std::move(save)] {
        if (const std::string path = chosen(); !path.empty())
            save(path);
    });
    connect(putBack_, &QPushButton::clicked, this, [chosen, putBack = std::move(putBack)] {
        if (const std::string path = chosen(); !path.empty())
            putBack(path);
    });
    connect(list_, &QListWidget::currentRowChanged, this, &TFormDrawHistory::showChosen);
}

TFormDrawHistory::~TFormDrawHistory()
{
    // Blocks until the read under way has ended, since nothing here can stop it early.
    if (thread_ != nullptr)
        thread_->wait();
}

void TFormDrawHistory::showDraws(const std::vector<Entry>& draws, const std::string& problem)
{
    draws_ = draws;
    list_->clear();
    // One item per entry, in order, keeps the indexes equal. A summary "A" with the problem "bad"
    // is listed as "A (bad)".
    for (const Entry& draw : draws_)
        list_->addItem(qStringFromBytes(
            draw.problem.empty() ? draw.summary : draw.summary + " (" + escapedText(draw.problem) + ")"));
    problem_->setText(qStringFromBytes(problem));
    problem_->setVisible(!problem.empty());
    if (draws_.empty()) {
        record_->clear();
        if (problem.empty()) {
            problem_->setText(QStringLiteral("No draw has been kept yet."));
            problem_->show();
        }
    } else {
        // The list was just emptied, so this changes the current row and thereby starts the read.
        list_->setCurrentRow(0);
    }
    save_->setEnabled(!draws_.empty());
    putBack_->setEnabled(!draws_.empty());
}

void TFormDrawHistory::showChosen()
{
    const int row = list_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= draws_.size())
        return;
    // One read at a time; a choice made meanwhile is read when it ends.
    if (thread_ != nullptr) {
        // Further choices only set the flag: with row 1 being read, picking 2, 3 and then 4 leads
        // to one more read, of row 4.
        again_ = true;
        return;
    }
    // Both lambdas share ownership of the lines. The path is copied here, so the worker never
    // touches draws_, which showDraws may replace during the read.
    auto lines = std::make_shared<std::vector<std::string>>();
    thread_ = runOnWorker(
        this,
        [lines, path = draws_[static_cast<std::size_t>(row)].path] {
            // As written: every line of a record is printable already. A
            // record of a hundred thousand long names is shown only so far.
            constexpr std::size_t kLinesShown = 10000;
            try {
                // Lines past the limit are only counted: a file of 10003 lines gives 10000 lines
                // and a note of 3 more.
                std::size_t more = 0;
                forEachLineOfFile(path, [&](std::string_view line) {
                    if (lines->size() < kLinesShown)
                        lines->emplace_back(line);
                    else
                        ++more;
                });
                if (more > 0)
                    lines->push_back("(" + std::to_string(more) + " more lines: \"Save record...\" keeps them all)");
            } catch (const std::exception& failure) {
                *lines = {"The record cannot be read: " + escapedText(failure.what())};
            }
        },
        [this, lines](std::exception_ptr) {
            // Must be cleared before showChosen is called again, which would otherwise take the
            // read as still running and only set again_.
            thread_ = nullptr;
            if (std::exchange(again_, false))
                return showChosen();
            record_->clear();
            for (const std::string& line : *lines)
                record_->appendLine(line);
        });
}

QString TFormDrawHistory::recordText() const
{
    // For a record cut at the limit, this includes the closing note instead of the remaining
    // lines.
    return record_->toPlainText();
}

void TFormDrawHistory::keyPressEvent(QKeyEvent* event)
{
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tombolix
