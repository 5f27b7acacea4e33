// Times the window's own paths, offscreen, with pauses taken out:
//   bench_window load EXCLUSIONS FILE...   "Add competitors" until the list is on screen;
//                                          the files are picked in the real file dialog
//   bench_window show EXCLUSIONS FILE      scroll to the end, select all, copy
//   bench_window draw N SIZE               per-draw work at n = N, with and without repetition
//   bench_window settings N FILE           a profile save with N exclusion lines to FILE
//   bench_window append N                  N winner lines appended to the winners list, each
//                                          painted, at names of 10 B, 1 KB, 10 KB and 100 KB
// Each prints "name value unit" lines; peak memory is the whole process's
// peak resident set.
#include "app/linesview.h"
#include "app/unitmain.h"
#include "main/application.h"
#include "runtime/platform.h"
#include "ui/services.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelection>
#include <QListView>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

class BenchPlatform : public tombolix::Platform {
public:
    std::string programFile() override { return folder + "/tombolix"; }
    std::string userConfigFolder() override { return folder + "/config"; }
    std::string folder;
};

class BenchUi : public tombolix::UiServices {
public:
    bool runFileDialog(QFileDialog& dialog, QStringList& chosen) override
    {
        if (!realDialog) {
            chosen = next;
            return true;
        }
        // Picks the files in the dialog's list itself, as a user's click,
        // shift-click or Ctrl+A picks them (one selection, not a name typed
        // per file), and lets the dialog hand them over.
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            auto* model = dialog.findChild<QFileSystemModel*>();
            auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
            if (model == nullptr || list == nullptr) {
                std::fprintf(stderr, "the file dialog has no list\n");
                std::exit(1);
            }
            const QString folder = QFileInfo(next.first()).absolutePath();
            const auto pick = [this, &dialog, model, list, folder] {
                QItemSelection selection;
                const QModelIndex parent = model->index(folder);
                for (const QString& file : next) {
                    const QModelIndex index = model->index(file);
                    if (index.parent() == parent)
                        selection.merge(QItemSelection(index, index), QItemSelectionModel::Select);
                }
                list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                static_cast<QDialog&>(dialog).accept(); // the file dialog's own accept, as its Open button
            };
            dialog.setDirectory(folder);
            pick();
        });
        const bool confirmed = UiServices::runFileDialog(dialog, chosen);
        handed = chosen.size();
        return confirmed;
    }
    void showMessage(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool showErrorBox(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        return true;
    }
    // A draw's pauses end at once. In the program the event loop paints the
    // line just added during the pause: that is the pause's time, as its
    // waiting is, and the row "Winner appended and painted" measures it
    // apart.
    void pause(unsigned ms, QObject*, std::function<void()> resume) override
    {
        if (ms == 20)
            ++draws;
        resume();
    }
    QStringList next;
    bool realDialog = false;
    qsizetype handed = 0;
    long draws = 0;
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

template <typename T>
T* control(QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return found;
}

// Until the window has done what a click started (loads and saves run on a
// worker thread).
void settle(const tombolix::TFormMain& form)
{
    while (form.isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void paintNow(QWidget& form)
{
    QCoreApplication::processEvents();
    form.repaint();
}

QString readAll(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return QString::fromUtf8(file.readAll());
}

// What the user puts in before the load: the markers and the exclusions.
void prepareLoad(tombolix::TFormMain& form, const char* exclusions)
{
    control<QLineEdit>(form, "EditParseFrom")->setText(QStringLiteral(">by *"));
    control<QLineEdit>(form, "EditParseTo")->clear();
    control<QPlainTextEdit>(form, "MemoExcludedCompetitors")->setPlainText(readAll(exclusions));
    paintNow(form);
}

// "Add competitors", from the click until the list is on screen.
void addFiles(tombolix::TFormMain& form, BenchUi& ui, QStringList files)
{
    ui.next = std::move(files);
    control<QPushButton>(form, "BitBtnAddCompetitors")->click();
    settle(form);
    paintNow(form);
}

} // namespace

int main(int argc, char* argv[])
{
    // The process and its window set up as the program's own (see main.cpp).
    tombolix::tuneAllocator();
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];

    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    BenchPlatform platform;
    platform.folder = scratch.path().toStdString();
    BenchUi ui;
    const auto windows = tombolix::startApplication(platform, ui);
    tombolix::TFormMain& form = *windows.main;
    paintNow(form);

    if (mode == "load" && argc >= 4) {
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        prepareLoad(form, argv[2]);
        const long before = peakKib();
        ui.realDialog = std::getenv("BENCH_NO_DIALOG") == nullptr;
        const auto start = std::chrono::steady_clock::now();
        addFiles(form, ui, files);
        std::printf("load_seconds %.4f s\n", seconds(start));
        std::printf("competitors %zu count\n", form.players().size());
        std::printf("peak_memory %ld KiB\n", peakKib());
        std::printf("baseline_memory %ld KiB\n", before);
        if (ui.handed != files.size())
            return 1; // the dialog did not hand over every file
    } else if (mode == "show" && argc == 4) {
        prepareLoad(form, argv[2]);
        addFiles(form, ui, {QString::fromLocal8Bit(argv[3])});
        auto* memo = control<tombolix::TLinesView>(form, "MemoPlayers");
        auto start = std::chrono::steady_clock::now();
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        paintNow(form);
        std::printf("scroll_to_end_seconds %.4f s\n", seconds(start));
        start = std::chrono::steady_clock::now();
        memo->selectAll();
        memo->copy();
        paintNow(form);
        std::printf("select_copy_seconds %.4f s\n", seconds(start));
        std::printf("peak_after_copy %ld KiB\n", peakKib());
        std::printf(
            "clipboard_characters %lld count\n", static_cast<long long>(QGuiApplication::clipboard()->text().size()));
    } else if (mode == "draw" && argc == 4) {
        const long n = std::atol(argv[2]);
        const QString path = scratch.filePath(QStringLiteral("names.txt"));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            for (long i = 0; i < n; ++i)
                file.write("name " + QByteArray::number(static_cast<qlonglong>(i)) + "\n");
        }
        control<QLineEdit>(form, "EditParseFrom")->clear();
        control<QLineEdit>(form, "EditParseTo")->clear();
        control<QPlainTextEdit>(form, "MemoExcludedCompetitors")->clear();
        ui.next = {path};
        control<QPushButton>(form, "BitBtnAddCompetitors")->click();
        settle(form);
        const int size = std::atoi(argv[3]);
        control<QSpinBox>(form, "SpinEditHowManyWinners")->setValue(size);
        for (bool repeat : {true, false}) {
            control<QCheckBox>(form, "CheckBoxAllowDuplicateWinners")->setChecked(repeat);
            ui.draws = 0;
            const auto start = std::chrono::steady_clock::now();
            control<QPushButton>(form, "BitBtnMakeExtractions")->click();
            settle(form);
            const double s = seconds(start);
            std::printf("%s_draws %ld count\n", repeat ? "with_repetition" : "without_repetition", ui.draws);
            std::printf("%s_per_draw %.3f us\n", repeat ? "with_repetition" : "without_repetition",
                ui.draws ? s * 1e6 / static_cast<double>(ui.draws) : 0.0);
        }
    } else if (mode == "settings" && argc == 4) {
        QString lines;
        for (int i = 0, n = std::atoi(argv[2]); i < n; ++i)
            lines += QStringLiteral("excluded user %1\n").arg(i);
        control<QPlainTextEdit>(form, "MemoExcludedCompetitors")->setPlainText(lines);
        ui.next = {QString::fromLocal8Bit(argv[3])};
        const auto start = std::chrono::steady_clock::now();
        control<QPushButton>(form, "BitBtnProfileSave")->click();
        settle(form);
        std::printf("settings_save_seconds %.4f s\n", seconds(start));
    } else if (mode == "append" && argc == 3) {
        // Each line as a draw adds it (the list lays out what is new and asks
        // for a repaint), then the same again with the repaint that the pause
        // after each line gives it.
        auto* memo = control<tombolix::TLinesView>(form, "MemoWinners");
        const int n = std::atoi(argv[2]);
        for (const std::size_t length : {std::size_t{10}, std::size_t{1000}, std::size_t{10000}, std::size_t{100000}}) {
            std::string name;
            for (std::size_t i = 0; i < length; ++i)
                name += i % 9 == 8 ? ' ' : static_cast<char>('a' + i % 26);
            for (const bool paint : {false, true}) {
                memo->clear();
                memo->appendLine("Extraction : 2024-01-02 03:04:05.006");
                paintNow(form);
                const auto start = std::chrono::steady_clock::now();
                for (int k = 1; k <= n; ++k) {
                    memo->appendLine(std::to_string(k) + " " + name);
                    if (paint)
                        memo->viewport()->repaint();
                }
                std::printf("append_%s%zu_bytes %.3f ms\n", paint ? "paint_" : "", length, seconds(start) * 1e3 / n);
            }
        }
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    std::fflush(stdout);
    std::_Exit(0); // skip FormClose: a benchmark writes no settings
}
