// Checkable draws in the main window: a commitment over the competitors, a
// draw from a seed, the record of each draw (kept in the draw history) and
// the check of a record, all through the same routines as the command line.
#include "app/unitmain.h"

#include "app/checkabledraws.h"
#include "app/linesview.h"
#include "record/drawhistory.h"
#include "record/drawsession.h"
#include "record/recordcheck.h"
#include "record/sha256.h"
#include "runtime/fileio.h"
#include "runtime/ioerror.h"
#include "runtime/showntext.h"
#include "ui/qtbytes.h"
#include "ui/services.h"
#include "ui_unitmain.h"

#include <algorithm>
#include <memory>

namespace tombolix {

namespace {

// "posts.txt" beside "/a/posts-commitment.txt" for "-competitors.txt": the
// name of a file kept beside `path`, its extension replaced.
std::string besideName(const std::string& path, const char* suffix)
{
    std::string base = fileNameOf(path);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base + suffix;
}

// DrawWithSeedClick both offers these texts and recognises the answer by comparing with them, so
// they must differ from each other.
const char* const kNoCommitment = "No commitment";
const char* const kOpenCommitment = "Open a commitment...";

} // namespace

void TFormMain::keepDraw(const DrawSeed& seed)
{
    CheckableDraws& state = *checkable_;
    const bool fromCommitment = std::exchange(state.drawingFromCommitment, false) && state.commitment;
    DrawRequest request;
    request.winners = ui->SpinEditHowManyWinners->value();
    request.allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();
    DrawOutcome outcome;
    outcome.seed = seed;
    const TLinesView* memo = ui->MemoWinners;
    for (std::size_t i = 0; i < memo->lineCount(); ++i)
        outcome.lines.emplace_back(memo->line(i));
    // What the worker needs, as its own copies.
    struct Kept {
        std::optional<ReadCommitment> commitment;
        DrawnFrom from;
        DrawRecord record;
        std::string listPath;
        std::string historyPath;
        std::string failure;
    };
    auto kept = std::make_shared<Kept>();
    if (fromCommitment) {
        kept->commitment = state.commitment;
        // The committed files, where the commitment finds them.
        kept->from.commitmentPath = state.commitmentPath;
        kept->from.files = state.commitment->commitment.files;
        for (FileFacts& file : kept->from.files)
            file.name = findBesideRecord(file.name, folderOf(state.commitmentPath));
        kept->from.earlierSeeds = std::move(state.earlierSeeds);
    }
    state.earlierSeeds.clear();
    // The record hashes the competitors, and the history writes it and the
    // list: on the worker, so that a long list leaves the window answering.
    keepingDraw_ = true;
    inBackground(
        [this, kept, request, outcome = std::move(outcome)]() mutable {
            kept->from.commitment = kept->commitment ? &*kept->commitment : nullptr;
            kept->record = drawRecordOf(request, std::move(outcome), Players, kept->from);
            // The history is a safety net: a draw is never refused for it,
            // but a draw it could not keep is said.
            try {
                if (const std::string folder = drawHistoryFolder(); !folder.empty()) {
                    const KeptDraw written = keepDrawInHistory(
                        folder, kept->record, Players, kept->commitment ? &kept->commitment->commitment : nullptr);
                    kept->listPath = written.listPath;
                    kept->historyPath = written.recordPath;
                }
            } catch (const EFileFailure& failure) {
                kept->failure = failure.file() + ": " + failure.what();
            } catch (const std::exception& failure) {
                kept->failure = failure.what();
            }
        },
        [this, kept](std::exception_ptr failure) {
            keepingDraw_ = false;
            if (failure) {
                report(failure);
                return;
            }
            checkable_->last = std::move(kept->record);
            checkable_->listPath = std::move(kept->listPath);
            checkable_->historyPath = std::move(kept->historyPath);
            if (!kept->failure.empty())
                services_.showMessage(this,
                    qStringFromBytes(
                        "The draw history could not keep these extractions: " + escapedText(kept->failure)));
        });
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
                QStringLiteral("How the seed is read: \"numbers\" takes its numbers sorted, \"hex\" one run of "
                               "hexadecimal digits (a beacon's output, a block hash):"),
                {QStringLiteral("numbers"), QStringLiteral("hex")}, form))
            return;
        const bool hex = form == QLatin1String("hex");
        QString count;
        if (!services_.askText(this, hex ? QStringLiteral("Seed length") : QStringLiteral("Seed numbers"),
                hex ? QStringLiteral("How many hexadecimal digits the seed will be (1 to 1000):")
                    : QStringLiteral("How many numbers the seed will give (1 to 1000):"),
                count))
            return;
        bool isNumber = false;
        const uint given = count.trimmed().toUInt(&isNumber);
        const SeedPin pin{hex ? SeedForm::Hex : SeedForm::Numbers, isNumber ? given : 0};
        // The list holds the names as drawn, already cut and excluded: the
        // commitment has no markers and no exclusions.
        DrawRequest request;
        request.winners = ui->SpinEditHowManyWinners->value();
        request.allowDuplicates = ui->CheckBoxAllowDuplicateWinners->isChecked();
        // A commitment that cannot be drawn, or says nothing of its seed, is
        // refused before anything is written.
        if (const std::string problem = commitmentProblem(bytesFromQString(source), pin, Players.size(), request);
            !problem.empty()) {
            services_.showMessage(this, qStringFromBytes("The commitment is not saved: " + problem + "."));
            return;
        }
        // The empty name would be committed as a competitor: the host is
        // asked while it can still be excluded.
        if (const auto& empty = PlayersReport.emptyName()) {
            const std::string question = "Competitor " + std::to_string(*empty + 1) + " has an empty name ("
                + escapedText(PlayersReport.files()[PlayersReport.fileOf(*empty)].name) + " line "
                + std::to_string(PlayersReport.emptyNameLine())
                + "): it would be committed, and could win. An empty line in the excluded competitors leaves it out "
                  "at the next load. Commit to it anyway?";
            if (!services_.askYesNo(this, QStringLiteral("Empty name"), qStringFromBytes(question)))
                return;
        }
        QString file;
        if (!services_.askFileName(this, QStringLiteral("Save commitment"), true, file))
            return;
        const std::string path = bytesFromQString(file);
        // The list and the commitment are written on a worker: a long list,
        // or a file that takes its bytes slowly, leaves the window answering.
        auto saved = std::make_shared<std::optional<ReadCommitment>>();
        inBackground(
            [this, path, request, pin, source = bytesFromQString(source), saved] {
                // The list goes beside the commitment, which names it so.
                const std::string listPath = folderOf(path) + besideName(path, "-competitors.txt");
                std::vector<FileFacts> facts{writeCompetitorsList(listPath, listPath, Players)};
                const std::string text = commitmentTextAt(
                    path, commitmentOf(source, pin, request, std::move(facts), Players));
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
                const std::string note = "The commitment is saved to " + escapedText(path) + ". Publish it, its "
                    + "fingerprint and " + besideName(path, "-competitors.txt")
                    + " before the seed is known; its fingerprint is " + checkable_->commitment->fingerprint;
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
        // The commitment's source and what it fixed of the seed; a seed
        // refused is asked for again, as typed, with the reason under it.
        std::string label = "The seed:";
        if (state.commitment) {
            const SeedPin& pin = state.commitment->commitment.seed;
            label = "The seed, from " + escapedText(state.commitment->commitment.seedSource) + " ("
                + std::to_string(pin.count)
                + (pin.form == SeedForm::Hex ? " hexadecimal digits"
                        : pin.count == 1     ? " number"
                                             : " numbers")
                + "):";
        }
        QString given;
        QString note;
        std::string text;
        for (;;) {
            if (!services_.askText(this, QStringLiteral("Seed"), qStringFromBytes(label), given, note))
                return;
            text = bytesFromQString(given);
            const std::string problem = state.commitment ? committedSeedProblem(text, state.commitment->commitment)
                                                         : seedProblem(text);
            if (problem.empty())
                break;
            note = qStringFromBytes("The seed is refused: " + problem + ".");
        }
        DrawSeed seed = state.commitment ? committedSeed(text, state.commitment->commitment.seed.form)
                                         : givenSeed(text);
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
        state.earlierSeeds.clear();
        if (state.commitment) {
            // Another seed for a commitment already drawn: anyone checking
            // must be able to see the redraw, and the host must mean it.
            const std::string folder = drawHistoryFolder();
            std::vector<std::string> earlier = folder.empty() ? std::vector<std::string>{}
                                                              : seedsDrawnFor(folder, state.commitment->fingerprint);
            const std::string hashed = seed.hashed();
            earlier.erase(std::remove(earlier.begin(), earlier.end(), hashed), earlier.end());
            if (!earlier.empty()) {
                std::string question = "This commitment has already been drawn with ";
                question += earlier.size() == 1 ? "another seed" : std::to_string(earlier.size()) + " other seeds";
                question += ", " + escapedText(earlier.back())
                    + ". Drawing it again with another seed lets anyone suspect the draw was repeated until a "
                      "favourite won; the record of this draw will name every earlier seed. Draw again?";
                if (!services_.askYesNo(this, QStringLiteral("Draw again"), qStringFromBytes(question)))
                    return;
                state.earlierSeeds = std::move(earlier);
            }
        }
        state.drawingFromCommitment = state.commitment.has_value();
        MakeExtractions(&seed);
        // Kept by the draw's end, or there was no draw.
        if (!draw_)
            state.drawingFromCommitment = false;
    });
}

void TFormMain::keepBackup()
{
    // The record of the last draw holds its backups too, in memory and in
    // the history, where its file is written again.
    CheckableDraws& state = *checkable_;
    if (!state.last)
        return;
    const TLinesView* memo = ui->MemoWinners;
    state.last->outcome.lines.emplace_back(memo->line(memo->lineCount() - 1));
    ++state.last->request.backups;
    if (state.historyPath.empty())
        return;
    keepingDraw_ = true;
    inBackground(
        [path = state.historyPath, line = state.last->outcome.lines.back()] {
            // As the history wrote it, with the files it keeps, and the line.
            DrawRecord kept = readKeptDraw(path);
            kept.outcome.lines.push_back(line);
            ++kept.request.backups;
            writeWholeFile(path, drawRecordTextAt(path, std::move(kept)));
        },
        [this](std::exception_ptr failure) {
            keepingDraw_ = false;
            if (failure)
                report(failure);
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
        saveDrawRecord(*state.last, state.listPath);
    });
}

void TFormMain::saveDrawRecord(const DrawRecord& drawn, const std::string& keptList)
{
    // The history's window asks too, and stays usable while this one is
    // busy: one worker at a time.
    if (isBusy())
        return;
    runGuarded(services_, this, [&] {
        QString file;
        if (!services_.askFileName(this, QStringLiteral("Save draw record"), true, file))
            return;
        const std::string path = bytesFromQString(file);
        // Written on a worker, as every save is.
        auto outside = std::make_shared<std::vector<std::string>>();
        inBackground(
            [this, path, record = drawn, keptList, outside]() mutable {
                // A record saved over the files it names would lose them.
                for (const std::string& named : record.request.files)
                    if (wouldReplace(path, named) || wouldReplace(path, record.commitment))
                        throw EFileFailure(path, "The draw record would replace a file it names.");
                if (record.commitmentSha256.empty()) {
                    // The competitors list goes beside the record, as its file.
                    const std::string listPath = folderOf(path) + besideName(path, "-competitors.txt");
                    std::string bytes;
                    FileFacts facts;
                    if (!keptList.empty() && readWholeFile(keptList, bytes)) {
                        writeWholeFile(listPath, bytes);
                        facts = {listPath, bytes.size(), hexDigest(Sha256::of(bytes))};
                    } else if (competitorsDigest(Players) == record.outcome.competitorsSha256) {
                        facts = writeCompetitorsList(listPath, listPath, Players);
                    } else {
                        throw Failure("The competitors of the last extractions are no longer loaded, and the draw "
                                      "history could not keep them.");
                    }
                    record.request.files = {listPath};
                    record.outcome.files = {facts};
                }
                writeWholeFile(path, drawRecordTextAt(path, std::move(record), outside.get()));
            },
            [this, path, outside](std::exception_ptr failure) {
                if (failure) {
                    report(failure);
                    return;
                }
                // Where it went, and the files it names by their last part,
                // which must go beside it.
                std::string note = "The draw record is saved to " + escapedText(path) + ".";
                if (!outside->empty())
                    note += " " + outsideNote(path, *outside);
                services_.showMessage(this, qStringFromBytes(note));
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
