/*
 * Checks the seeded drawing of winners and backups against a second, independent computation of
 * the same draws. Two helpers, one for winners alone and one that adds backups, rerun the MT19937
 * stream with the standard library and build the output that the drawing must match exactly, so
 * one random output too many or too few shifts what follows. Table-driven tests cover the scaling
 * of an output to an index, refused counts with their messages, and the time stamp in the heading.
 * The seeds are fixed, so results repeat from run to run.
 */
#include "extraction/drawing.h"
#include "extraction/randomsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace tombolix;

namespace {

using Names = std::vector<std::string_view>;

// What a drawing does, in order: "pause" before a draw, the line when a
// winner is appended.
std::vector<std::string> drawEvents(const Names& players, long long size, bool allowDuplicates, std::uint32_t seed)
{
    std::vector<std::string> events;
    TRandomSource random(seed);
    // Both callbacks append to the same vector, so the order of pauses and lines is checked as
    // well as their content. A rejected draw shows as a "pause" with no line after it.
    drawWinners(
        players, size, allowDuplicates, random, [&] { events.emplace_back("pause"); },
        [&](std::string_view line) { events.emplace_back(line); });
    return events;
}

// The same drawing worked out independently: a fresh MT19937, the index as
// the high half of u * n, and duplicates found by scanning the names
// accepted so far from the first on.
std::vector<std::string> expectedEvents(const Names& players, long long size, bool allowDuplicates, std::uint32_t seed)
{
    std::vector<std::string> events;
    std::mt19937 engine(seed);
    const std::uint64_t n = players.size();
    Names drawn;
    long long count = 0;
    // Ends only if enough distinct names exist: without repetition, size must not exceed the
    // number of different names. A size of zero or less gives no events.
    while (count < size) {
        events.emplace_back("pause");
        // The output is widened to 64 bits before multiplying, or the high half would be lost.
        // With n = 3, an output of 0x80000000 gives 0x180000000, whose high half is index 1.
        const std::string_view name = players[static_cast<std::size_t>((std::uint64_t{engine()} * n) >> 32)];
        // A rejected name has already used up its pause and its random output, but count stays, so
        // the next accepted winner gets the number this one would have had.
        if (!allowDuplicates && std::find(drawn.begin(), drawn.end(), name) != drawn.end())
            continue;
        drawn.push_back(name);
        ++count;
        events.push_back(std::to_string(count) + " " + std::string(name));
    }
    return events;
}

std::size_t countOf(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

} // namespace

TEST(RandomSource, IndexIsTheHighHalfOfTheProduct)
{
    struct Case {
        std::uint32_t u;
        std::uint64_t n;
        std::uint64_t index;
    };
    // The pairs around a boundary pin the rounding down: 0x7FFFFFFF * 2 = 0xFFFFFFFE has a high
    // half of 0, while 0x80000000 * 2 = 0x100000000 has 1. The largest output must still stay
    // below n.
    const Case cases[] = {
        {0, 1, 0},
        {0xFFFFFFFFu, 1, 0},
        {0, 10, 0},
        {0xFFFFFFFFu, 10, 9},
        {0x7FFFFFFFu, 2, 0},
        {0x80000000u, 2, 1},
        {0x80000000u, 3, 1},
        {0xAAAAAAABu, 3, 2}, // just past two thirds
        {0xAAAAAAAAu, 3, 1},
        {123456789u, 1000000, 28744}, // floor(123456789e6 / 2^32)
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu},
        // Beyond 32 bits the product would overflow 64 bits if taken whole.
        {0xFFFFFFFFu, std::uint64_t{1} << 33, (std::uint64_t{1} << 33) - 2},
        {0x12345678u, std::uint64_t{1} << 32, 0x12345678u},
        {0x80000000u, (std::uint64_t{1} << 32) + 3, (std::uint64_t{1} << 31) + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleToRange(c.u, static_cast<std::size_t>(c.n)), c.index) << c.u << " * " << c.n;
}

TEST(RandomSource, IsMt19937WithItsClassicSeeding)
{
    static_assert(sizeof(std::size_t) == 8, "a range of 2^32 returns the raw output");
    // With a range of 2^32 the scaling cancels out, (u * 2^32) >> 32 = u, so drawIndex hands back
    // the generator's output unchanged.
    const std::size_t raw = std::size_t{1} << 32;
    // Published reference outputs of MT19937 seeded with 5489.
    TRandomSource random(5489);
    EXPECT_EQ(random.drawIndex(raw), 3499211612u);
    EXPECT_EQ(random.drawIndex(raw), 581869302u);
    // Re-seeding starts the stream over: nothing carries over between seeds.
    random.seed(1);
    random.seed(5489);
    EXPECT_EQ(random.drawIndex(raw), 3499211612u);
}

TEST(DrawWinners, FollowsTheSeedDrawByDraw)
{
    // Names that differ only in case or blanks are distinct competitors.
    const Names players{"alice", "Bob", "bob", "bob ", "carol",
        "d\xC3\xA9"
        "sir\xC3\xA9"
        "e",
        "eve"};
    const Names one{"solo"};
    struct Case {
        const Names* list;
        long long size;
        bool allowDuplicates;
    };
    // The counts without repetition stay within the number of names, as expectedEvents would
    // otherwise never return. Drawing all 7 of 7 makes rejections likely, since near the end most
    // indexes hit a name already drawn.
    const Case cases[] = {
        {&players, 5, true},
        {&players, 20, true}, // more winners than competitors
        {&one, 3, true},
        {&players, 3, false},
        {&players, 7, false},
        {&one, 1, false},
    };
    std::size_t rejections = 0;
    for (const std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", size " << c.size << ", n " << c.list->size()
                                            << (c.allowDuplicates ? ", with" : ", without") << " repetition");
            const auto events = drawEvents(*c.list, c.size, c.allowDuplicates, seed);
            EXPECT_EQ(events, expectedEvents(*c.list, c.size, c.allowDuplicates, seed));
            EXPECT_EQ(events.size() - countOf(events, "pause"), static_cast<std::size_t>(c.size));
            // Pauses beyond the number of winners are rejected draws: 5 pauses for 3 winners add
            // 2. They are summed over all cases because a single short draw may have none.
            rejections += countOf(events, "pause") - static_cast<std::size_t>(c.size);
        }
    }
    // Rejected draws took a pause and a random output of their own.
    EXPECT_GT(rejections, 0u);
}

TEST(DrawWinners, WithoutRepetitionAllDrawnIsAPermutation)
{
    std::vector<std::string> storage;
    for (int i = 0; i < 50; ++i)
        storage.push_back("player " + std::to_string(i));
    // These are views into the strings of storage, which must therefore not grow or be reordered
    // until the draw is over; it is sorted only afterwards.
    const Names players(storage.begin(), storage.end());
    std::vector<std::string> lines;
    TRandomSource random(777);
    drawWinners(
        players, 50, false, random, [] {}, [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_EQ(lines.size(), 50u);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Numbers start at 1, so k = 0 expects "1 ". The assertion on the prefix stops the test
        // before a shorter line could make the second substr throw.
        const std::string prefix = std::to_string(k + 1) + " ";
        ASSERT_EQ(lines[k].substr(0, prefix.size()), prefix);
        names.push_back(lines[k].substr(prefix.size()));
    }
    // Must be compared before the sorting below, which removes the order. Once sorted, equality
    // with the register shows that no name is missing or repeated.
    EXPECT_NE(names, storage) << "fifty names drawn in register order";
    std::sort(names.begin(), names.end());
    std::sort(storage.begin(), storage.end());
    EXPECT_EQ(names, storage);
}

namespace {

// The lines of a draw of `size` winners then `backups` backups, worked out
// as expectedEvents works out a drawing: each backup is the next name that
// is not among those drawn before it, with repetition too.
std::vector<std::string> expectedWithBackups(
    const Names& players, long long size, bool allowDuplicates, long long backups, std::uint32_t seed)
{
    std::vector<std::string> lines;
    std::mt19937 engine(seed);
    const std::uint64_t n = players.size();
    Names drawn;
    // The number of lines doubles as the running count, so backups are numbered on from the
    // winners: after 3 winners the first backup is "4 ...". The total must be reachable with the
    // names there are.
    while (static_cast<long long>(lines.size()) < size + backups) {
        const std::string_view name = players[static_cast<std::size_t>((std::uint64_t{engine()} * n) >> 32)];
        const bool seen = std::find(drawn.begin(), drawn.end(), name) != drawn.end();
        // With repetition and size 4, a name seen before is accepted while 3 lines are held, as
        // the fourth winner, but rejected once 4 are held, because the next line is a backup.
        if (seen && (!allowDuplicates || static_cast<long long>(lines.size()) >= size))
            continue;
        if (!seen)
            drawn.push_back(name);
        lines.push_back(std::to_string(lines.size() + 1) + " " + std::string(name));
    }
    return lines;
}

} // namespace

TEST(DrawWinners, BackupsGoOnWithTheSameSequence)
{
    const Names players{"alice", "Bob", "bob", "bob ", "carol", "dave", "eve"};
    const Names one{"solo"};
    struct Case {
        const Names* list;
        long long size;
        bool allowDuplicates;
    };
    // With "solo" drawn three times no name is left, so that case skips the backup loop and goes
    // straight to the refusal.
    const Case cases[] = {
        {&players, 3, false},
        {&players, 1, false},
        {&players, 4, true},
        {&players, 12, true}, // the winners repeat; the backups never do
        {&one, 3, true},
    };
    for (const std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", size " << c.size
                                            << (c.allowDuplicates ? ", with" : ", without") << " repetition");
            TRandomSource random(seed);
            WinnerDraw<Names> draw(*c.list, c.size, c.allowDuplicates, random, Backups::Allowed);
            std::vector<std::string> lines;
            std::string line;
            while (!draw.finished()) {
                // No backup may be on offer until the last winner is drawn, even though the draw
                // was created with backups allowed.
                EXPECT_EQ(draw.backupsLeft(), 0u);
                // A step may yield no winner, so the loop runs until finished() instead of
                // counting steps, and only a true result adds a line.
                if (draw.drawOnce(line))
                    lines.push_back(line);
            }
            // The winners are those of the same draw without backups.
            std::vector<std::string> winners;
            for (const std::string& event : drawEvents(*c.list, c.size, c.allowDuplicates, seed))
                if (event != "pause")
                    winners.push_back(event);
            EXPECT_EQ(lines, winners);
            // Then one backup at a time, as long as names are left.
            std::set<std::string_view> names;
            // Cuts after the first blank, the one behind the number, so "4 bob " keeps its
            // trailing blank as "bob ". The set holds views into lines and must not be used once
            // more lines are pushed, since that may move the strings.
            for (const std::string& winner : lines)
                names.insert(std::string_view(winner).substr(winner.find(' ') + 1));
            // Repeated winners count once: four winners with three different names out of 7 leave
            // 4 backups. This relies on the list itself having no duplicates.
            std::size_t left = c.list->size() - names.size();
            ASSERT_EQ(draw.backupsLeft(), left);
            // (Bounded: a draw that repeated a name would go on for ever.)
            for (std::size_t i = 0; draw.backupsLeft() > 0 && i < c.list->size(); ++i) {
                // Unlike drawOnce, a single call must produce a name as long as one is left,
                // whatever repeated names come up on the way.
                ASSERT_TRUE(draw.drawBackup(line));
                lines.push_back(line);
                EXPECT_EQ(draw.backupsLeft(), --left);
            }
            EXPECT_EQ(lines,
                expectedWithBackups(
                    *c.list, c.size, c.allowDuplicates, static_cast<long long>(lines.size()) - c.size, seed));
            EXPECT_EQ(draw.count(), lines.size());
            // None left: refused without taking an output.
            TRandomSource before = random;
            // The copy taken just above keeps the generator's state from before this call. If both
            // then give the same next output, the refusal drew nothing; line must also still hold
            // the last successful draw.
            EXPECT_FALSE(draw.drawBackup(line));
            EXPECT_EQ(line, lines.back());
            EXPECT_EQ(random.drawIndex(std::size_t{1} << 32), before.drawIndex(std::size_t{1} << 32));
        }
    }
}

TEST(DrawWinners, NoBackupsUnlessAllowedOrAfterARefusedCount)
{
    const Names players{"a", "b", "c"};
    std::string line = "untouched";
    for (const bool allowDuplicates : {false, true}) {
        TRandomSource random(3);
        // Two winners out of three names leave at least one undrawn, so the zero below comes from
        // the omitted Backups argument and not from a lack of names.
        WinnerDraw<Names> draw(players, 2, allowDuplicates, random);
        while (!draw.finished())
            draw.drawOnce(line);
        EXPECT_EQ(draw.backupsLeft(), 0u);
        EXPECT_FALSE(draw.drawBackup(line));
    }
    // Four winners from three names without repetition are too many, and zero asks for none;
    // either way the draw starts out finished and offers no backups, although three names are
    // unused.
    for (const long long size : {4LL, 0LL}) {
        TRandomSource random(3);
        WinnerDraw<Names> refused(players, size, false, random, Backups::Allowed);
        EXPECT_TRUE(refused.finished());
        EXPECT_EQ(refused.backupsLeft(), 0u) << size;
        line = "untouched";
        EXPECT_FALSE(refused.drawBackup(line));
        EXPECT_EQ(line, "untouched");
    }
    struct Case {
        std::size_t left;
        long long backups;
        std::string_view message;
    };
    // An empty message means the count is accepted. Asking for exactly what is left passes, one
    // more is refused, and a negative count raises no message.
    const Case cases[] = {
        {0, 0, {}},
        {0, 1, kTooManyBackupsMessage},
        {3, 3, {}},
        {3, 4, kTooManyBackupsMessage},
        {5, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupsCountProblem(c.left, c.backups), c.message) << c.left << " left, " << c.backups;
}

TEST(DrawWinners, RefusedOrEmptyCountsDrawNothing)
{
    const Names players{"a", "b"};
    const Names none;
    struct Case {
        const Names* list;
        long long size;
        bool allowDuplicates;
    };
    // Not even a pause may occur. Going ahead would index an empty list in the fourth case and
    // search for ever for a third name in the last.
    const Case cases[] = {
        {&players, 0, true},
        {&players, -5, false},
        {&none, 0, false},
        {&none, 3, true},
        {&players, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(drawEvents(*c.list, c.size, c.allowDuplicates, 1).empty())
            << "size " << c.size << ", n " << c.list->size();
}

TEST(DrawWinners, CountTest)
{
    struct Case {
        std::size_t n;
        long long size;
        bool allowDuplicates;
        std::string_view message;
    };
    // With repetition only an empty list is a problem, even for size 0. Without it the size is
    // compared with n, so an empty list gets the "too many" message. The -1 case needs a signed
    // comparison: as an unsigned number it would exceed any n.
    const Case cases[] = {
        {0, 1, true, kNoCompetitorsMessage},
        {0, 0, true, kNoCompetitorsMessage},
        {1, 99999, true, {}},
        {0, 1, false, kTooManyWinnersMessage},
        {1, 2, false, kTooManyWinnersMessage},
        {1, 1, false, {}},
        {5, 5, false, {}},
        {0, 0, false, {}}, // nothing to draw, but the heading is still written
        {0, -1, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractionCountProblem(c.n, c.size, c.allowDuplicates), c.message)
            << "n " << c.n << ", size " << c.size << (c.allowDuplicates ? ", with" : ", without") << " repetition";
    // The table compares with the constants and would follow a change in them; these two lines pin
    // the text itself, spelling included.
    EXPECT_EQ(kNoCompetitorsMessage, "Please add some competitors");
    EXPECT_EQ(kTooManyWinnersMessage, "The winners are more than the partecipant players");
}

TEST(ExtractionHeading, TimeStampPattern)
{
    struct Case {
        LocalDateTime time;
        std::string separator;
        std::string heading;
    };
    // The separator replaces only the colons of the time, not the dashes or the dot before the
    // milliseconds, and an empty one falls back to ":". Fields are zero-padded: year 999 gives
    // "0999", 42 ms gives "042". The literals are split because a hex escape would take in the
    // digits that follow it.
    const Case cases[] = {
        {{2013, 10, 7, 18, 5, 31, 42}, ":", "Extraction : 2013-10-07 18:05:31.042"},
        {{2013, 10, 7, 18, 5, 31, 42}, ".", "Extraction : 2013-10-07 18.05.31.042"},
        {{2013, 10, 7, 18, 5, 31, 42}, "", "Extraction : 2013-10-07 18:05:31.042"},
        {{2024, 1, 2, 3, 4, 5, 6}, "\xEA\x9E\x89",
            "Extraction : 2024-01-02 03\xEA\x9E\x89"
            "04\xEA\x9E\x89"
            "05.006"},
        {{999, 12, 31, 23, 59, 59, 999}, ":", "Extraction : 0999-12-31 23:59:59.999"},
        {{2000, 1, 1, 0, 0, 0, 0}, ":", "Extraction : 2000-01-01 00:00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractionHeading(c.time, c.separator), c.heading);
}
