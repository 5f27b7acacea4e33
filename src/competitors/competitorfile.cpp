/*
 * Filters competitor names against the exclusions and the names already held, merges a batch
 * gathered apart into the register, and writes the register out with each name between the
 * markers.
 */
#include "competitors/competitorfile.h"

namespace tombolix {

namespace {

// Offers `name` to `into`, on top of `loaded` when given.
bool accept(TPlayers& into, const TPlayers* loaded, const TPlayers& excluded, std::string_view name)
{
    // The name just taken is taken already, whether excluded or not.
    const TPlayers& last = into.empty() && loaded != nullptr ? *loaded : into;
    if (last.endsWith(name))
        return false;
    // Hashed once, after the cheaper check for a repeat, and reused for up to three lookups:
    // exclusions, `loaded` and `into`.
    const TPlayers::Key key(name);
    if (excluded.contains(key) || (loaded != nullptr && loaded->contains(key)))
        return false;
    return into.appendUnique(key);
}

} // namespace

bool acceptPlayer(TPlayers& players, const TPlayers& excluded, std::string_view name)
{
    return accept(players, nullptr, excluded, name);
}

bool acceptPlayer(TPlayers& added, const TPlayers& players, const TPlayers& excluded, std::string_view name)
{
    return accept(added, &players, excluded, name);
}

void addAllPlayers(TPlayers& players, TPlayers&& added)
{
    // An empty register takes over the batch whole, index included, so no name is hashed or copied
    // again.
    if (players.empty()) {
        players = std::move(added);
        return;
    }
    for (std::size_t i = 0; i < added.size(); ++i)
        players.appendUnique(added[i]);
    // The move above already empties `added`; clearing it here makes both paths end alike.
    added.clear();
}

void writePlayersFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
    const TPlayers& players)
{
    TextFileWriter writer(path);
    for (std::size_t i = 0; i < players.size(); ++i)
        writer.writeLine({startMarker, players[i], endMarker});
    writer.close();
}

} // namespace tombolix
