/*
 * Builds the lines of text that tell the host what a load did and what became of one name.
 * competitorsReport() works from the report and the register alone, while findInFiles() reads the
 * files again and replays the load for a single name. findCompetitor() joins that answer with the
 * look-alikes found through LookAlikeIndex. Competitors are indexes from 0 inside and numbers from
 * 1 in the text, and the report and the register must belong together, because the same index is
 * used in both.
 */
#include "competitors/competitorsreport.h"

#include "competitors/extractplayername.h"
#include "competitors/lookalike.h"
#include "competitors/players.h"
#include "competitors/shownlist.h"
#include "runtime/showntext.h"
#include "runtime/textfile.h"

#include <algorithm>
#include <functional>

namespace tombolix {

namespace {

// A name, a line or a file name as the display rule shows it; a name too
// long to show is cut as the list cuts it.
std::string shown(std::string_view bytes)
{
    const std::string_view part = shownPart(bytes);
    std::string text = escapedText(part);
    // These bytes are U+2026, an ellipsis, in UTF-8. It is added after escapedText(), so the
    // display rule does not touch it, and only when something was cut.
    if (part.size() < bytes.size())
        text += "\xE2\x80\xA6";
    return text;
}

std::string quoted(std::string_view bytes)
{
    return "\"" + shown(bytes) + "\"";
}

std::string numbered(std::size_t competitor, const TPlayers& players)
{
    // Index 4 is shown as 5.
    return std::to_string(competitor + 1) + " " + shown(players[competitor]);
}

std::string where(const std::vector<LoadedFile>& files, std::size_t file, std::uint64_t line)
{
    return shown(files[file].name) + " line " + std::to_string(line);
}

const char* reasonText(NoNameReason reason)
{
    return reason == NoNameReason::NoStartMarker ? "no name (no start marker)" : "no name (no end marker after it)";
}

std::string countsText(const LineCounts& counts)
{
    return std::to_string(counts.lines) + " lines, " + std::to_string(counts.noName) + " no name, "
        + std::to_string(counts.repeats) + " repeats, " + std::to_string(counts.excluded) + " excluded, "
        + std::to_string(counts.competitors) + " competitors";
}

// "U+0065 U+0301 where 6 has U+00E9"
std::string differenceText(std::string_view name, std::string_view other, const std::string& otherLabel)
{
    // One side is empty when a name merely has more characters: "ab" against competitor 1, "a",
    // gives "U+0062 where 1 has nothing".
    const NameDifference difference = nameDifference(name, other);
    return (difference.mine.empty() ? std::string("nothing") : difference.mine) + " where " + otherLabel + " has "
        + (difference.theirs.empty() ? "nothing" : difference.theirs);
}

void addBeyond(std::vector<std::string>& lines, std::uint64_t beyond, const char* what)
{
    if (beyond > 0)
        lines.push_back("and " + std::to_string(beyond) + " more " + what);
}

} // namespace

std::vector<std::string> competitorsReport(const LoadReport& report, const TPlayers& players)
{
    const LineCounts total = report.total();
    // Works out a skeleton for each name of the register, so the time this takes grows with the
    // register.
    const std::vector<LookAlikeGroup> groups = lookAlikeGroups(players);
    // A register holds a name once, so the count of empty names is 0 or 1.
    std::vector<std::string> lines{
        "lines: " + std::to_string(total.lines),
        "no name: " + std::to_string(total.noName),
        "repeats: " + std::to_string(total.repeats),
        "excluded: " + std::to_string(total.excluded),
        "competitors: " + std::to_string(total.competitors),
        "empty names: " + std::to_string(report.emptyName() ? 1 : 0),
        "look-alike groups: " + std::to_string(groups.size()),
    };
    for (const LoadedFile& file : report.files())
        lines.push_back("file " + shown(file.name) + ": " + countsText(file.counts));
    for (const LookAlikeGroup& group : groups) {
        std::string members;
        for (const std::size_t member : group.members)
            members += (members.empty() ? "" : ", ") + std::to_string(member + 1);
        lines.push_back("look-alike names: " + members);
        // Members stand in register order, so this is the earliest competitor of the group. The
        // others are each compared with it, not with their neighbour.
        const std::size_t first = group.members.front();
        for (const std::size_t member : group.members) {
            // fileOf() goes by the competitor's index alone: a register changed without its report
            // would show the wrong file here.
            std::string line = "  " + numbered(member, players) + " ("
                + shown(report.files()[report.fileOf(member)].name) + ")";
            if (member != first)
                line += ": " + differenceText(players[member], players[first], std::to_string(first + 1));
            lines.push_back(std::move(line));
        }
    }
    // The test is whether a number is held, not whether it is zero: an empty name at index 0 is
    // reported as competitor 1.
    if (const auto& empty = report.emptyName())
        lines.push_back("empty name: competitor " + std::to_string(*empty + 1) + ", "
            + where(report.files(), report.fileOf(*empty), report.emptyNameLine()));
    for (const DroppedLine& dropped : report.dropped()) {
        // Only excluded lines and lines without a name are kept, so one that is not excluded has a
        // reason to show.
        const std::string fate = dropped.fate == LineFate::Excluded ? "excluded (" + quoted(dropped.name) + ")"
                                                                    : std::string(reasonText(dropped.reason));
        lines.push_back(where(report.files(), dropped.file, dropped.line) + ": " + fate + ": " + shown(dropped.text));
    }
    addBeyond(lines, report.droppedBeyond(), "lines that gave no name or were excluded");
    return lines;
}

// Replays the load for one name, with `made` in place of the register. `files` must therefore be
// in load order and begin with the first file loaded, or a repeat would be listed as the line that
// made the competitor.
std::vector<std::string> findInFiles(
    std::string_view name, std::size_t competitor, const std::vector<LoadedFile>& files, const ExcludedAt& excluded)
{
    const bool found = competitor != TPlayers::kNotFound;
    // The "?" shows up in a line when a file now gives the name although the register does not
    // hold it.
    const std::string number = found ? std::to_string(competitor + 1) : std::string("?");
    std::vector<std::string> lines{
        (found ? "competitor " + number + ": " : std::string("not a competitor: ")) + quoted(name)};
    std::uint64_t beyond = 0;
    const auto list = [&](std::size_t file, std::uint64_t line, const std::string& fate, std::string_view text) {
        // The opening line is in the list already, so this lets 1000 more in. Notes about a file
        // as a whole take up room too, but are added even when the list is full.
        if (lines.size() > kLinesListed) {
            ++beyond;
            return;
        }
        lines.push_back(where(files, file, line) + ": " + fate + ": " + shown(text));
    };
    // Kept across the files: a name made in the first one is a repeat in the second.
    bool made = false;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const LoadedFile& file = files[f];
        std::uint64_t count = 0;
        bool changed = false;
        try {
            TextFileReader reader(file.name);
            std::string_view line;
            while (reader.nextLine(line)) {
                // Goes no further than the load did: if 10 lines were loaded, an eleventh marks
                // the file as changed and is not searched.
                if (++count > file.counts.lines) {
                    changed = true;
                    break;
                }
                const auto got = ExtractPlayerName(line, file.startMarker, file.endMarker);
                if (got && *got == name) {
                    // The first line that was not excluded made the
                    // competitor; a competitor already is a repeat.
                    if (made)
                        list(f, count, "a repeat of competitor " + number, line);
                    else if (excluded(f, name))
                        list(f, count, "excluded (the exclusion " + quoted(name) + ")", line);
                    else {
                        // Set whether or not list() has room, so that later lines still come out
                        // as repeats.
                        made = true;
                        list(f, count, "competitor " + number, line);
                    }
                } else if (!name.empty() && line.find(name) != std::string_view::npos) {
                    // The text is in the line but is not the name cut from it. An empty name is
                    // kept out of this branch because find() would match it in every line.
                    list(f, count,
                        got ? "another name (" + quoted(*got) + ")" : reasonText(noNameReason(line, file.startMarker)),
                        line);
                }
            }
            // Inside the try, so that a failure to close is told like a failure to read.
            reader.close();
        } catch (const std::exception& failure) {
            // What was listed from this file stays, and the search goes on with the next. The
            // count is incomplete here, so the check for a change is skipped.
            lines.push_back(shown(file.name) + " cannot be read again: " + shown(failure.what()));
            continue;
        }
        // A longer file has set `changed`; a shorter one, say 8 lines where 10 were loaded, is
        // caught by the count.
        if (changed || count != file.counts.lines)
            lines.push_back(shown(file.name) + " has changed since it was loaded: its lines above are as it reads now");
    }
    addBeyond(lines, beyond, "lines");
    return lines;
}

std::vector<std::string> lookAlikeLines(
    std::string_view name, const std::vector<std::size_t>& alike, const TPlayers& players)
{
    std::vector<std::string> lines;
    // The name asked for may have no number, so it is quoted as the label, and the competitor's
    // characters come first.
    for (const std::size_t i : alike)
        lines.push_back(
            "looks like competitor " + numbered(i, players) + ": " + differenceText(players[i], name, quoted(name)));
    return lines;
}

// Key i belongs to competitor i. Names appended to the register later leave these positions right,
// but are not found until a new index is made.
LookAlikeIndex::LookAlikeIndex(const TPlayers& players)
{
    keys_.reserve(players.size());
    for (std::size_t i = 0; i < players.size(); ++i)
        keys_.push_back(keyOf(players[i]));
}

std::uint64_t LookAlikeIndex::keyOf(std::string_view name)
{
    // 0 for a name that looks like no other.
    const auto skeleton = lookAlikeSkeleton(name);
    // Setting the lowest bit keeps the key of a real skeleton from being 0. Hashes 6 and 7 both
    // become 7; alikeOf() settles such clashes by comparing the skeletons.
    return skeleton ? std::hash<std::string>{}(*skeleton) | 1 : 0;
}

std::vector<std::size_t> LookAlikeIndex::alikeOf(std::string_view name, const TPlayers& players) const
{
    std::vector<std::size_t> alike;
    const auto skeleton = lookAlikeSkeleton(name);
    if (!skeleton)
        return alike;
    // Must be worked out just as keyOf() does, or no stored key would match.
    const std::uint64_t key = std::hash<std::string>{}(*skeleton) | 1;
    // The register may have grown or shrunk since the index was made, hence both bounds. The
    // stored key is compared first, so that a skeleton is worked out again only for names whose
    // key matches.
    for (std::size_t i = 0; i < keys_.size() && i < players.size(); ++i)
        if (keys_[i] == key && players[i] != name && lookAlikeSkeleton(players[i]) == skeleton)
            alike.push_back(i);
    return alike;
}

std::vector<std::string> findCompetitor(
    std::string_view name, const LoadReport& report, const TPlayers& players, const ExcludedAt& excluded)
{
    std::vector<std::string> lines = findInFiles(name, players.indexOf(name), report.files(), excluded);
    // The index is gone once the loop begins; the lines are strings of their own and can be moved
    // out.
    for (std::string& line : lookAlikeLines(name, LookAlikeIndex(players).alikeOf(name, players), players))
        lines.push_back(std::move(line));
    return lines;
}

} // namespace tombolix
