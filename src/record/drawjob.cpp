#include "record/drawjob.h"

#include "competitors/competitorfile.h"
#include "competitors/players.h"
#include "extraction/drawing.h"
#include "record/sha256.h"
#include "runtime/ioerror.h"

namespace tombolix {

bool seedNumber(std::string_view text, std::uint32_t& number)
{
    if (text.empty())
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

DrawSeed givenSeed(std::string text)
{
    std::uint32_t number = 0;
    const SeedRule rule = seedNumber(text, number) ? SeedRule::Number : SeedRule::Text;
    return {std::move(text), rule};
}

DrawSeed tickCountSeed(std::uint32_t tick)
{
    return {std::to_string(tick), SeedRule::TickCount};
}

std::vector<std::uint32_t> textSeedKey(std::string_view text)
{
    const Sha256::Digest digest = Sha256::of(text);
    std::vector<std::uint32_t> key(8);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::uint8_t* b = digest.data() + 4 * i;
        key[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    while (key.size() > 1 && key.back() == 0)
        key.pop_back();
    return key;
}

TRandomSource randomSourceFor(const DrawSeed& seed)
{
    std::uint32_t number = 0;
    if (seed.rule != SeedRule::Text && seedNumber(seed.text, number))
        return TRandomSource(number);
    if (seed.rule != SeedRule::Text)
        throw Failure("The seed \"" + seed.text + "\" is not a number from 0 to 4294967295");
    const std::vector<std::uint32_t> key = textSeedKey(seed.text);
    return TRandomSource::fromKey(key);
}

std::string competitorsDigest(const TPlayers& players)
{
    Sha256 sha;
    for (std::size_t i = 0; i < players.size(); ++i) {
        sha.add(players[i]);
        sha.add("\n");
    }
    return hexDigest(sha.finish());
}

TPlayers loadCompetitors(const DrawRequest& request)
{
    TPlayers excluded;
    for (const std::string& name : request.excluded)
        excluded.append(name);
    TPlayers players;
    for (const std::string& file : request.files)
        forEachPlayerNameInFile(file, request.startMarker, request.endMarker,
            [&](std::string_view name) { acceptPlayer(players, excluded, name); });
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
    const TPlayers players = loadCompetitors(request);
    DrawOutcome outcome = drawFrom(players, request, moment);
    if (withFacts) {
        outcome.competitorsSha256 = competitorsDigest(players);
        for (const std::string& file : request.files) {
            const FileDigest digest = digestOfFile(file);
            outcome.files.push_back({file, digest.size, hexDigest(digest.digest)});
        }
    }
    return outcome;
}

} // namespace tombolix
