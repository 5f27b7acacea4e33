/*
 * Fills a register of names from a marked-up text file and writes one back in the same form. Each
 * name read goes through offer(), which tests for repeats before exclusions; acceptPlayer()
 * reduces its answer to yes or no, while loadCompetitorFile() turns it into a note in the report.
 * A load can go straight into the register, or into a list of its own on top of a register that is
 * only read, which addAllPlayers() joins on afterwards.
 */
#include "competitors/competitorfile.h"

namespace tombolix {

namespace {

// Offers `name` to `into`, on top of `loaded` when given.
LineFate offer(TPlayers& into, const TPlayers* loaded, const TPlayers& excluded, std::string_view name)
{
    // A competitor already is a repeat, even when an exclusion typed since
    // it was loaded names it. The name just taken is taken already.
    const TPlayers& last = into.empty() && loaded != nullptr ? *loaded : into;
    // With `loaded` ending in "B" and `into` still empty, another "B" ends here, before a key is
    // made.
    if (last.endsWith(name))
        return LineFate::Repeat;
    const TPlayers::Key key(name);
    if (loaded != nullptr && loaded->contains(key))
        return LineFate::Repeat;
    // `into` holds no excluded name: they were tested against the same
    // exclusions.
    if (excluded.contains(key))
        return LineFate::Excluded;
    // appendUnique() tests and adds in one step, so a repeat within `into` shows as false.
    return into.appendUnique(key) ? LineFate::Competitor : LineFate::Repeat;
}

bool accept(TPlayers& into, const TPlayers* loaded, const TPlayers& excluded, std::string_view name)
{
    return offer(into, loaded, excluded, name) == LineFate::Competitor;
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

void loadCompetitorFile(const std::string& path, std::string_view startMarker, std::string_view endMarker,
    TPlayers& into, const TPlayers* loaded, const TPlayers& excluded, LoadReport& report,
    std::function<void(std::string_view)> onBytes)
{
    TextFileReader reader(path);
    // Asked before the move below, because a moved-from std::function no longer tells whether it
    // held a target.
    const bool drain = static_cast<bool>(onBytes);
    if (drain)
        reader.onEachBytes(std::move(onBytes));
    // Comes before any note, since notes go to the file begun last.
    report.beginFile(path, startMarker, endMarker);
    std::string_view line;
    while (reader.nextLine(line)) {
        // The name views `line`, so it is used up before the next line is read.
        const auto name = ExtractPlayerName(line, startMarker, endMarker);
        if (!name) {
            report.noteNoName(line, noNameReason(line, startMarker));
            continue;
        }
        switch (offer(into, loaded, excluded, *name)) {
        case LineFate::Competitor: report.noteCompetitor(*name); break;
        case LineFate::Excluded: report.noteExcluded(line, *name); break;
        default: report.noteRepeat(); break;
        }
    }
    // Lines can end at a byte 26 with bytes still to come; this hands those to `onBytes` too.
    if (drain)
        reader.drain();
    reader.close();
}

void addAllPlayers(TPlayers& players, TPlayers&& added)
{
    if (players.empty()) {
        players = std::move(added);
        return;
    }
    // A name the register has gained since `added` was read is skipped here.
    for (std::size_t i = 0; i < added.size(); ++i)
        players.appendUnique(added[i]);
    added.clear();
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
