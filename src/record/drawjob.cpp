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
            throw;
        } catch (const Failure& failure) {
            throw EFileFailure(file, failure.what());
        }
    }
    return players;
}

DrawOutcome drawFrom(const TPlayers& players, const DrawRequest& request, const DrawMoment& moment)
{
    if (const auto problem = extractionCountProblem(players.size(), request.winners, request.allowDuplicates);
        !problem.empty())
        throw Failure(std::string(problem));

    DrawOutcome outcome;
    outcome.competitors = players.size();
    outcome.lines.reserve(static_cast<std::size_t>(request.winners > 0 ? request.winners : 0) + 1);
    outcome.lines.push_back(moment.heading());
    outcome.seed = request.seed ? *request.seed : tickCountSeed(moment.tickCount());
    TRandomSource random = randomSourceFor(outcome.seed);
    drawWinners(
        players, request.winners, request.allowDuplicates, random, [] {},
        [&](std::string_view line) { outcome.lines.emplace_back(line); });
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
