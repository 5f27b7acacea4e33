#include "competitors/competitorfile.h"

namespace tombolix {

bool acceptPlayer(TPlayers& players, const TPlayers& excluded, std::string_view name)
{
    // The name just taken is taken already, whether excluded or not.
    if (players.endsWith(name))
        return false;
    const TPlayers::Key key(name);
    if (excluded.contains(key))
        return false;
    return players.appendUnique(key);
}

bool acceptPlayer(TPlayers& added, const TPlayers& players, const TPlayers& excluded, std::string_view name)
{
    if (added.endsWith(name) || (added.empty() && players.endsWith(name)))
        return false;
    const TPlayers::Key key(name);
    if (excluded.contains(key) || players.contains(key))
        return false;
    return added.appendUnique(key);
}

void addAllPlayers(TPlayers& players, TPlayers&& added)
{
    if (players.empty()) {
        players = std::move(added);
        return;
    }
    for (std::size_t i = 0; i < added.size(); ++i)
        players.appendUnique(added[i]);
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
