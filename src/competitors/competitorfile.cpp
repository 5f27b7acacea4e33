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

void writePlayersFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
    const TPlayers& players, const std::function<void()>& progress)
{
    TextFileWriter writer(path);
    for (std::size_t i = 0; i < players.size(); ++i) {
        writer.writeLine({startMarker, players[i], endMarker});
        if (progress && (i + 1) % kLinesPerProgress == 0)
            progress();
    }
    writer.close();
}

} // namespace tombolix
