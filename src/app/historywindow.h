#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QThread;

namespace tombolix {

class TLinesView;

// "Draw history...": the draws the window kept, newest first, one line each;
// the record of the one chosen, which can be saved or whose winners can be
// put back in the winners list. Records are read on a worker thread of its
// own: they hold only what the files hold.
class TFormDrawHistory : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        std::string path;
        std::string summary;
        std::string problem;
    };
    // What the buttons do with the chosen record's path.
    using Act = std::function<void(const std::string& path)>;

    TFormDrawHistory(Act save, Act putBack, QWidget* parent = nullptr);
    ~TFormDrawHistory() override;

    // The draws to list; `problem`, when not empty, says in one line why the
    // history could not be read.
    void showDraws(const std::vector<Entry>& draws, const std::string& problem);
    // The record shown, line by line.
    QString recordText() const;
    bool reading() const { return thread_ != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showChosen();

    QListWidget* list_ = nullptr;
    TLinesView* record_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* putBack_ = nullptr;
    std::vector<Entry> draws_;
    QThread* thread_ = nullptr;
    bool again_ = false;
};

} // namespace tombolix
