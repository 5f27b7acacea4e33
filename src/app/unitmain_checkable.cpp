// Checkable draws in the main window: a commitment over the competitors, a
// draw from a seed, the record of each draw (kept in the draw history) and
// the check of a record, all through the same routines as the command line.
#include "app/unitmain.h"

#include "app/checkabledraws.h"
#include "app/linesview.h"
#include "buildinfo.h"
#include "record/drawhistory.h"
#include "record/recordcheck.h"
#include "record/sha256.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"
#include "ui/qtbytes.h"
#include "ui/services.h"
#include "ui_unitmain.h"

#include <QAction>
#include <QKeySequence>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace tombolix {

namespace {

std::string programName()
{
    return std::string("Tombolix ") + build::version;
}

std::string nowText()
{
    return recordTimeOf(static_cast<std::int64_t>(std::time(nullptr)));
}

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out(real);
    std::free(real);
    return out;
}

// "posts.txt" beside "/a/posts-commitment.txt" for "-competitors.txt": the
// name of a file kept beside `path`, its extension replaced.
std::string besideName(const std::string& path, const char* suffix)
{
    const auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base + suffix;
}

// Whether `a` and `b` are one existing file.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first { };
    struct stat second { };
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string folderPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

const char* const kNoCommitment = "No commitment";
const char* const kOpenCommitment = "Open a commitment...";

} // namespace

void TFormMain::setUpCheckableDraws()
{
    checkable_ = std::make_unique<CheckableDraws>();
    struct Item {
        const char* name;
        const char* text;
        const char* keys;
        const char* help;
        void (TFormMain::*slot)();
    };
    const Item items[] = {
        {"ActionSaveCommitment", "Save commitment...", "Ctrl+Shift+C",
            "Saves the competitors and a commitment to draw from them with a seed known later",
            &TFormMain::SaveCommitmentClick},
        {"ActionDrawWithSeed", "Make extractions with a seed...", "Ctrl+Shift+E",
            "Makes extractions from a seed given, for a commitment or without one", &TFormMain::DrawWithSeedClick},
        {"ActionSaveDrawRecord", "Save draw record...", "Ctrl+Shift+R",
            "Saves the record of the last extractions, which anyone can check", &TFormMain::SaveDrawRecordClick},
        {"ActionVerifyRecord", "Check a draw record...", "Ctrl+Shift+V",
            "Draws again from a draw record and tells whether it checks out", &TFormMain::VerifyRecordClick},
    };
    for (const Item& item : items) {
        auto* action = new QAction(QString::fromLatin1(item.text), this);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(item.keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(QString::fromLatin1(item.help));
        action->setStatusTip(QString::fromLatin1(item.help));
        connect(action, &QAction::triggered, this, item.slot);
        addAction(action);
    }
    // The window's own context menu (a right click on its background)
    // lists them.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAccessibleDescription(QStringLiteral("Checkable draws: Ctrl+Shift+C saves a commitment, Ctrl+Shift+E makes "
                                            "extractions with a seed, Ctrl+Shift+R saves the draw record, "
                                            "Ctrl+Shift+V checks a draw record; also in the window's context menu"));
}

void TFormMain::keepDraw(const DrawSeed& seed)
{
    CheckableDraws& state = *checkable_;
    const bool fromCommitment = std::exchange(state.drawingFromCommitment, false) && state.commitment;
    DrawRecord record;
    record.program = programName();
    record.time = nowText();
    record.request.winners = ui->SpinEditHowManyWinners->value();
    record.request.allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();
    record.request.seed = seed;
    record.outcome.seed = seed;
    const TLinesView* memo = ui->MemoWinners;
    for (std::size_t i = 0; i < memo->lineCount(); ++i)
        record.outcome.lines.emplace_back(memo->line(i));
    record.outcome.competitors = Players.size();
    record.outcome.competitorsSha256 = competitorsDigest(Players);
    if (fromCommitment) {
        // Named as found from anywhere: the record may be saved elsewhere.
        const Commitment& commitment = state.commitment->commitment;
        record.commitment = absolutePath(state.commitmentPath);
        record.commitmentSha256 = state.commitment->fingerprint;
        record.request.startMarker = commitment.request.startMarker;
        record.request.endMarker = commitment.request.endMarker;
        record.request.excluded = commitment.request.excluded;
        record.outcome.files = commitment.files;
        for (FileFacts& file : record.outcome.files) {
            file.name = absolutePath(findBesideRecord(file.name, folderOf(state.commitmentPath)));
            record.request.files.push_back(file.name);
        }
    }
    state.last = record;
    state.listPath.clear();
    // The history is a safety net: a draw is never refused for it.
    try {
        if (const std::string folder = drawHistoryFolder(); !folder.empty()) {
            KeptDraw kept = keepDrawInHistory(folder, std::move(record), Players);
            state.last = std::move(kept.record);
            state.listPath = std::move(kept.listPath);
        }
    } catch (const std::exception&) {
    }
}

void TFormMain::SaveCommitmentClick()
{
    // Nothing while a draw, a load or a save runs, as for the buttons.
    if (isBusy())
        return;
    runGuarded(services_, this, [this] {
        QString source;
        if (!services_.askText(this, QStringLiteral("Seed source"),
                QStringLiteral("Where the seed will come from, and when (it must not be known yet):"), source))
            return;
        QString form = QStringLiteral("numbers");
        if (!services_.askItem(this, QStringLiteral("Seed form"),
                QStringLiteral(
                    "How the seed is read: \"numbers\" takes its numbers sorted, \"text\" takes it as given:"),
                {QStringLiteral("numbers"), QStringLiteral("text")}, form))
            return;
        QString file;
        if (!services_.askFileName(this, QStringLiteral("Save commitment"), true, file))
            return;
        const std::string path = bytesFromQString(file);
        const std::string listName = besideName(path, "-competitors.txt");
        // The list holds the names as drawn, already cut and excluded: the
        // commitment has no markers and no exclusions.
        DrawRequest request;
        request.files = {listName};
        request.winners = ui->SpinEditHowManyWinners->value();
        request.allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();
        const SeedForm seedForm = seedFormNamed(bytesFromQString(form)).value_or(SeedForm::Numbers);
        // The list and the commitment are written on a worker: a long list,
        // or a file that takes its bytes slowly, leaves the window answering.
        auto saved = std::make_shared<std::optional<ReadCommitment>>();
        inBackground(
            [this, path, listName, request, seedForm, source = bytesFromQString(source), saved] {
                std::vector<FileFacts> facts{
                    writeCompetitorsList(folderPath(path) + "/" + listName, listName, Players)};
                const Commitment commitment = commitmentOf(programName(), nowText(), source, seedForm, request,
                    std::move(facts), Players.size(), competitorsDigest(Players));
                const std::string text = writeCommitment(commitment);
                writeWholeFile(path, text);
                *saved = parseCommitment(text);
            },
            [this, path, saved](std::exception_ptr failure) {
                if (failure) {
                    report(failure);
                    return;
                }
                checkable_->commitment = std::move(*saved);
                checkable_->commitmentPath = path;
                const std::string note = "The commitment is saved. Publish it before the seed is known; its "
                                         "fingerprint is "
                    + checkable_->commitment->fingerprint;
                services_.showMessage(this, qStringFromBytes(note));
            });
    });
}

void TFormMain::DrawWithSeedClick()
{
    // Nothing while a draw, a load or a save runs, as for the buttons.
    if (isBusy())
        return;
    runGuarded(services_, this, [this] {
        CheckableDraws& state = *checkable_;
        QStringList choices;
        if (state.commitment)
            choices << qStringFromBytes(state.commitmentPath);
        choices << QString::fromLatin1(kOpenCommitment) << QString::fromLatin1(kNoCommitment);
        QString choice = choices.front();
        if (!services_.askItem(this, QStringLiteral("Commitment"),
                QStringLiteral("The commitment the extractions are made for:"), choices, choice))
            return;
        if (choice == QString::fromLatin1(kOpenCommitment)) {
            QString file;
            if (!services_.askFileName(this, QStringLiteral("Open commitment"), false, file))
                return;
            const std::string path = bytesFromQString(file);
            try {
                state.commitment = parseCommitment(readRecordFile(path));
            } catch (const ERecordError& error) {
                throw EFileFailure(path, error.what());
            }
            state.commitmentPath = path;
        } else if (choice == QString::fromLatin1(kNoCommitment)) {
            state.commitment.reset();
            state.commitmentPath.clear();
        }
        QString given;
        if (!services_.askText(this, QStringLiteral("Seed"), QStringLiteral("The seed:"), given))
            return;
        const std::string text = bytesFromQString(given);
        if (const std::string problem = seedProblem(text); !problem.empty()) {
            services_.showMessage(this, qStringFromBytes("The seed is refused: " + problem + "."));
            return;
        }
        DrawSeed seed = state.commitment ? committedSeed(text, state.commitment->commitment.seedForm) : givenSeed(text);
        if (seed.hashed().empty()) {
            services_.showMessage(
                this, QStringLiteral("The seed holds no number, and the commitment's seed form is \"numbers\"."));
            return;
        }
        if (state.commitment) {
            // The draw must be the one committed to: the same competitors,
            // count and repetition flag.
            DrawRecord planned;
            planned.request = state.commitment->commitment.request;
            planned.request.winners = ui->SpinEditHowManyWinners->value();
            planned.request.allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();
            planned.outcome.seed = seed;
            planned.outcome.competitors = Players.size();
            planned.outcome.competitorsSha256 = competitorsDigest(Players);
            if (const std::string difference = commitmentDifference(state.commitment->commitment, planned);
                !difference.empty()) {
                services_.showMessage(
                    this, qStringFromBytes("These extractions are not the committed ones: " + escapedText(difference)));
                return;
            }
        }
        state.drawingFromCommitment = state.commitment.has_value();
        MakeExtractions(&seed);
        // Kept by the draw's end, or there was no draw.
        if (!draw_)
            state.drawingFromCommitment = false;
    });
}

void TFormMain::SaveDrawRecordClick()
{
    // Nothing while a draw, a load or a save runs, as for the buttons.
    if (isBusy())
        return;
    runGuarded(services_, this, [this] {
        CheckableDraws& state = *checkable_;
        if (!state.last) {
            services_.showMessage(this, QStringLiteral("No extractions have been made yet."));
            return;
        }
        QString file;
        if (!services_.askFileName(this, QStringLiteral("Save draw record"), true, file))
            return;
        const std::string path = bytesFromQString(file);
        // Written on a worker, as every save is.
        inBackground([this, path, record = *state.last, keptList = state.listPath]() mutable {
            // A record saved over the files it names would lose them.
            for (const std::string& named : record.request.files)
                if (sameFile(path, named) || sameFile(path, record.commitment))
                    throw EFileFailure(path, "The draw record would replace a file it names.");
            if (record.commitment.empty()) {
                // The competitors list goes beside the record, as its file.
                const std::string listName = besideName(path, "-competitors.txt");
                const std::string listPath = folderPath(path) + "/" + listName;
                std::string bytes;
                FileFacts facts;
                if (!keptList.empty() && readWholeFile(keptList, bytes)) {
                    writeWholeFile(listPath, bytes);
                    facts = {listName, bytes.size(), hexDigest(Sha256::of(bytes))};
                } else if (competitorsDigest(Players) == record.outcome.competitorsSha256) {
                    facts = writeCompetitorsList(listPath, listName, Players);
                } else {
                    throw Failure("The competitors of the last extractions are no longer loaded, and the draw "
                                  "history could not keep them.");
                }
                record.request.files = {listName};
                record.outcome.files = {facts};
            }
            writeWholeFile(path, writeDrawRecord(record));
        });
    });
}

void TFormMain::VerifyRecordClick()
{
    // Nothing while a draw, a load or a save runs, as for the buttons.
    if (isBusy())
        return;
    runGuarded(services_, this, [this] {
        QString file;
        if (!services_.askFileName(this, QStringLiteral("Check a draw record"), false, file))
            return;
        // The check loads the competitor files again: on a worker, so that
        // the window answers while a long list is read.
        auto verdict = std::make_shared<Verdict>();
        inBackground([path = bytesFromQString(file), verdict] { *verdict = verifyDraw(path); },
            [this, verdict](std::exception_ptr failure) {
                if (failure) {
                    report(failure);
                    return;
                }
                std::string text = verdict->first;
                for (const std::string& line : verdict->details)
                    text += "\n" + line;
                services_.showMessage(this, qStringFromBytes(text));
            });
    });
}

} // namespace tombolix
