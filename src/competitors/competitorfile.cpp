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

void writePlayersFile(
    const std::string& path, std::string_view startMarker, std::string_view endMarker, const TPlayers& players)
{
    TextFileWriter writer(path);
    for (std::size_t i = 0; i < players.size(); ++i)
        writer.writeLine({startMarker, players[i], endMarker});
    writer.close();
}

} // namespace tombolix
