/*
 * Turns a draw request into a winners list: the files are loaded into one register, winners and
 * then backups are drawn from it, and the facts for a record are hashed on request. runDraw chains
 * the steps, and after loading the register is only read, so the digest covers the names the draw
 * used.
 */
#include "record/drawjob.h"

#include "competitors/competitorfile.h"
#include "competitors/players.h"
#include "extraction/drawing.h"
#include "record/sha256.h"
#include "runtime/ioerror.h"

#include <new>

namespace tombolix {

std::string competitorsDigest(const TPlayers& players)
{
    Sha256 sha;
    for (std::size_t i = 0; i < players.size(); ++i) {
        // "Ann" and "Bob" are hashed as "Ann\nBob\n"; the LF keeps "AB", "C" apart from "A", "BC".
        sha.add(players[i]);
        sha.add("\n");
    }
    return hexDigest(sha.finish());
}

TPlayers loadCompetitors(const DrawRequest& request, std::vector<FileFacts>* facts, LoadReport* report)
{
    TPlayers excluded;
    for (const std::string& name : request.excluded)
        excluded.append(name);
    TPlayers players;
    LoadReport ownReport;
    for (const std::string& file : request.files) {
        try {
            // New for each file, as `onBytes` refers to them and one digest must not run into the
            // next.
            Sha256 sha;
            std::uint64_t size = 0;
            std::function<void(std::string_view)> onBytes;
            if (facts)
                onBytes = [&](std::string_view bytes) {
                    sha.add(bytes);
                    size += bytes.size();
                };
            loadCompetitorFile(file, request.startMarker, request.endMarker, players, nullptr, excluded,
                report ? *report : ownReport, std::move(onBytes));
            if (facts)
                facts->push_back({file, size, hexDigest(sha.finish())});
        } catch (const EFileFailure&) {
            // Passed on as it is, so that an error that names its file is not wrapped again.
            throw;
        } catch (const Failure& failure) {
            throw EFileFailure(file, failure.what());
        }
    }
    return players;
}

DrawOutcome drawFrom(const TPlayers& players, const DrawRequest& request, const DrawMoment& moment)
{
    // Checked first, so a refused draw asks `moment` for neither heading nor tick count.
    if (const auto problem = extractionCountProblem(players.size(), request.winners, request.allowDuplicates);
        !problem.empty())
        throw Failure(std::string(problem));

    DrawOutcome outcome;
    outcome.competitors = players.size();
    const long long backups = request.backups > 0 ? request.backups : 0;
    // Negative counts become 0 before the cast, which would make them huge. 3 winners and 2
    // backups reserve 6 lines, one for the heading.
    outcome.lines.reserve(static_cast<std::size_t>((request.winners > 0 ? request.winners : 0) + backups) + 1);
    outcome.lines.push_back(moment.heading());
    outcome.seed = request.seed ? *request.seed : tickCountSeed(moment.tickCount());
    TRandomSource random = randomSourceFor(outcome.seed);
    WinnerDraw<TPlayers> draw(
        players, request.winners, request.allowDuplicates, random, backups > 0 ? Backups::Allowed : Backups::No);
    std::string line;
    // A call that gives no line adds nothing; the draw itself says when it is finished.
    while (!draw.finished())
        if (draw.drawOnce(line))
            outcome.lines.push_back(line);
    // Asked after the winners are out, as they decide how many names are left for backups.
    if (const auto problem = backupsCountProblem(draw.backupsLeft(), backups); !problem.empty())
        throw Failure(std::string(problem));
    for (long long i = 0; i < backups && draw.drawBackup(line); ++i)
        outcome.lines.push_back(line);
    return outcome;
}

DrawOutcome runDraw(const DrawRequest& request, const DrawMoment& moment, bool withFacts)
{
    std::vector<FileFacts> files;
    const TPlayers players = loadCompetitors(request, withFacts ? &files : nullptr);
    DrawOutcome outcome = drawFrom(players, request, moment);
    if (withFacts) {
        outcome.competitorsSha256 = competitorsDigest(players);
        outcome.files = std::move(files);
    }
    return outcome;
}

} // namespace tombolix
