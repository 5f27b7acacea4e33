// Who is in, and why: the load report, read while the lines are read, and
// the finder that reads the files again for one name.
#include "competitors/competitorfile.h"
#include "competitors/competitorsreport.h"
#include "core/testfiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tombolix;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

using Lines = std::vector<std::string>;

// A contest thread: a repeat, an exclusion, a post without the marker's
// asterisk, the empty name, four spellings of "Zoé", a plain name, and a
// line that holds a name's text without giving a name.
const char* const kPosts = "Post 1 >by *Bob\n"
                           "Post 2 >by *Zo\xC3\xA9\n"
                           "Post 3 >by Alice\n"
                           "Post 4 >by *Bob\n"
                           "Post 5 >by *staff\n"
                           "Post 6 >by *Zoe\xCC\x81\n"
                           "Post 7 >by *Z\xD0\xBE\xC3\xA9\n"
                           "Post 8 >by *Zo\xC3\xA9 \n"
                           "Post 9 >by *\n"
                           "Post 10 >by *Carol\n"
                           "hello Bob there\n";

struct Loaded {
    TPlayers players;
    TPlayers excluded;
    LoadReport report;
};

// The files loaded one after another into one register, as --draw loads.
void loadAll(Loaded& loaded, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        loadCompetitorFile(path, ">by *", "", loaded.players, nullptr, loaded.excluded, loaded.report);
}

Lines find(const Loaded& loaded, std::string_view name)
{
    return findCompetitor(name, loaded.report, loaded.players,
        [&](std::size_t, std::string_view excluded) { return loaded.excluded.contains(excluded); });
}

} // namespace

TEST(CompetitorsReport, CountsEveryLineAndSaysWhyTheOthersAreOut)
{
    TempDir dir;
    writeBytes(dir.file("posts.txt"), kPosts);
    Loaded loaded;
    loaded.excluded.append("staff");
    loadAll(loaded, {dir.file("posts.txt")});

    const LineCounts total = loaded.report.total();
    EXPECT_EQ(total.lines, total.noName + total.repeats + total.excluded + total.competitors);
    const Lines report = competitorsReport(loaded.report, loaded.players);
    const std::string posts = dir.file("posts.txt");
    EXPECT_THAT(report,
        ElementsAreArray(
            Lines{"lines: 11", "no name: 2", "repeats: 1", "excluded: 1", "competitors: 7", "empty names: 1",
                "look-alike groups: 1", "file " + posts + ": 11 lines, 2 no name, 1 repeats, 1 excluded, 7 competitors",
                "look-alike names: 2, 3, 4, 5", "  2 Zo\xC3\xA9 (" + posts + ")",
                "  3 Zoe\xCC\x81 (" + posts + "): U+0065 U+0301 where 2 has U+00E9",
                "  4 Z\xD0\xBE\xC3\xA9 (" + posts + "): U+043E where 2 has U+006F",
                "  5 Zo\xC3\xA9\\x20 (" + posts + "): U+0020 where 2 has nothing",
                "empty name: competitor 6, " + posts + " line 9",
                posts + " line 3: no name (no start marker): Post 3 >by Alice",
                posts + " line 5: excluded (\"staff\"): Post 5 >by *staff",
                posts + " line 11: no name (no start marker): hello Bob there"}));
}

TEST(CompetitorsReport, FindsWhatBecameOfOneName)
{
    TempDir dir;
    writeBytes(dir.file("posts.txt"), kPosts);
    Loaded loaded;
    loaded.excluded.append("staff");
    loadAll(loaded, {dir.file("posts.txt")});
    const std::string posts = dir.file("posts.txt");

    // A competitor with its repeat, and a line that only mentions it.
    EXPECT_THAT(find(loaded, "Bob"),
        ElementsAre("competitor 1: \"Bob\"", posts + " line 1: competitor 1: Post 1 >by *Bob",
            posts + " line 4: a repeat of competitor 1: Post 4 >by *Bob",
            posts + " line 11: no name (no start marker): hello Bob there"));
    // Excluded, and by which exclusion.
    EXPECT_THAT(find(loaded, "staff"),
        ElementsAre(
            "not a competitor: \"staff\"", posts + " line 5: excluded (the exclusion \"staff\"): Post 5 >by *staff"));
    // A post without the marker's asterisk.
    EXPECT_THAT(find(loaded, "Alice"),
        ElementsAre("not a competitor: \"Alice\"", posts + " line 3: no name (no start marker): Post 3 >by Alice"));
    // Another name that holds it, and the names that look like it.
    EXPECT_THAT(find(loaded, "Zo\xC3\xA9"),
        ElementsAre("competitor 2: \"Zo\xC3\xA9\"", posts + " line 2: competitor 2: Post 2 >by *Zo\xC3\xA9",
            posts + " line 8: another name (\"Zo\xC3\xA9\\x20\"): Post 8 >by *Zo\xC3\xA9\\x20",
            "looks like competitor 3 Zoe\xCC\x81: U+0065 U+0301 where \"Zo\xC3\xA9\" has U+00E9",
            "looks like competitor 4 Z\xD0\xBE\xC3\xA9: U+043E where \"Zo\xC3\xA9\" has U+006F",
            "looks like competitor 5 Zo\xC3\xA9\\x20: U+0020 where \"Zo\xC3\xA9\" has nothing"));

    // A file that reads otherwise now is said to have changed.
    writeBytes(posts, std::string(kPosts) + "Post 12 >by *Bob\n");
    EXPECT_THAT(find(loaded, "Bob").back(), HasSubstr("has changed since it was loaded"));
}

TEST(CompetitorsReport, TurnsReadApartAddUpToOneLoad)
{
    // The window reads its files in turns, each apart from the register,
    // and adds each turn's names and report after it: the same report as
    // one load of all the files, numbers, files and lines included.
    TempDir dir;
    writeBytes(dir.file("a.txt"), "x >by *Ann\nx >by *Zo\xC3\xA9\nnothing\n");
    writeBytes(dir.file("b.txt"), "x >by *Ann\nx >by *\nx >by *staff\n");
    writeBytes(dir.file("c.txt"), "x >by *Zo\xC3\xA9 \nx >by *Cy\nno marker\n");
    const std::vector<std::string> paths{dir.file("a.txt"), dir.file("b.txt"), dir.file("c.txt")};

    Loaded whole;
    whole.excluded.append("staff");
    loadAll(whole, paths);

    Loaded turns;
    turns.excluded.append("staff");
    for (const std::vector<std::string>& turn : {std::vector{paths[0]}, std::vector{paths[1], paths[2]}}) {
        TPlayers added;
        LoadReport report;
        for (const std::string& path : turn)
            loadCompetitorFile(path, ">by *", "", added, &turns.players, turns.excluded, report);
        addAllPlayers(turns.players, std::move(added));
        turns.report.append(std::move(report));
    }
    EXPECT_EQ(competitorsReport(turns.report, turns.players), competitorsReport(whole.report, whole.players));
    EXPECT_EQ(turns.report.emptyName(), std::optional<std::size_t>(2));
}

TEST(CompetitorsReport, KeepsTheFirstThousandDroppedLinesAndCountsTheRest)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 1005; ++i)
        text += "no marker " + std::to_string(i) + "\n";
    writeBytes(dir.file("many.txt"), text);
    Loaded loaded;
    loadAll(loaded, {dir.file("many.txt")});
    const Lines report = competitorsReport(loaded.report, loaded.players);
    EXPECT_EQ(loaded.report.dropped().size(), LoadReport::kDroppedLinesKept);
    EXPECT_EQ(report.back(), "and 5 more lines that gave no name or were excluded");
    EXPECT_THAT(report[report.size() - 2], HasSubstr("line 1000: no name (no start marker): no marker 999"));
}
