#include "competitors/competitorfile.h"

#include <charconv>

namespace tombolix {

bool acceptPlayer(TPlayers& players, const TPlayers& excluded, std::string_view name)
{
    if (excluded.contains(name))
        return false;
    return players.appendUnique(name);
}

void writePlayersFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
                      const TPlayers& players)
{
    TextFileWriter writer(path);
    for (std::size_t i = 0; i < players.size(); ++i)
        writer.writeLine({startMarker, players[i], endMarker});
    writer.close();
}

std::string numberedPlayerList(const TPlayers& players)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < players.size(); ++i)
        total += players[i].size() + 22; // number, blank, line break
    std::string text;
    text.reserve(total);
    char digits[20];
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (i != 0)
            text += '\n';
        const auto done = std::to_chars(digits, digits + sizeof digits, i + 1);
        text.append(digits, done.ptr);
        text += ' ';
        text += players[i];
    }
    return text;
}

} // namespace tombolix
