#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QThread;
class QTimer;

namespace tombolix {

class TLinesView;

// "Competitors report...": who is in and why. It shows the report of the
// loads (the counts, names that look alike, the empty name, the lines that
// gave nobody) and answers, as the host types a name, what became of it.
// The answer's first line comes at once; the lines of the files, read
// again, follow from a worker thread. The window only shows: the main
// window makes the report and the answers.
class TFormCompetitorsReport : public QWidget {
    Q_OBJECT

public:
    using Lines = std::vector<std::string>;
    // What a name typed gets: the lines shown at once, and the work that
    // reads the files again (run on a worker; it must not touch what the
    // main window may change meanwhile), whose lines then take their place,
    // followed by `after`.
    struct Answer {
        Lines now;
        std::function<Lines()> fromFiles;
        Lines after;
    };
    using Finder = std::function<Answer(const std::string& name)>;

    explicit TFormCompetitorsReport(QWidget* parent = nullptr);
    ~TFormCompetitorsReport() override;

    // A new report, and how to answer a name for it; a name in the find
    // field is answered again.
    void showReport(const Lines& report, Finder finder);

    // The answer shown, line by line (for tests and screen readers alike).
    QString answerText() const;
    QString reportText() const;
    // True while the lines of the files are being read for a name.
    bool finding() const { return thread_ != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void find();
    void showAnswer(const Lines& lines, bool append);

    QLineEdit* edit_ = nullptr;
    TLinesView* found_ = nullptr;
    TLinesView* report_ = nullptr;
    QTimer* typing_ = nullptr;
    Finder finder_;
    QThread* thread_ = nullptr; // reading the files for the name asked last
    bool again_ = false; // another name came while it read
};

} // namespace tombolix
