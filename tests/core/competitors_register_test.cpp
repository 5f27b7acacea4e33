/*
 * Tests the register of competitors from its storage up to the lines a window shows. TPlayers
 * keeps names in order and answers lookups, PageBlock is memory that grows while keeping its
 * contents, and acceptPlayer decides which names enter. The file functions read names between two
 * markers and write them back, and the list views turn entries into numbered or shortened lines.
 * Names are plain bytes, so NUL and invalid UTF-8 appear in many cases. Small helpers copy between
 * TPlayers and ordinary vectors, which the tests then compare.
 */
#include "competitors/competitorfile.h"
#include "competitors/shownlist.h"
#include "core/testfiles.h"
#include "runtime/ioerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tombolix;
using namespace std::string_literals;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

using Names = std::vector<std::string>;

Names entriesOf(const TPlayers& players)
{
    Names names;
    for (std::size_t i = 0; i < players.size(); ++i)
        names.emplace_back(players[i]);
    return names;
}

// Uses append, not appendUnique, so repeats in `names` stay, as the case with repeated exclusions
// needs.
TPlayers listOf(const Names& names)
{
    TPlayers players;
    for (const auto& name : names)
        players.append(name);
    return players;
}

// Offers each name in the file to acceptPlayer, which drops repeats and exclusions; the expected
// lists of the file tests therefore hold each name once.
void load(const std::string& path, std::string_view start, std::string_view end, TPlayers& players,
    const TPlayers& excluded = {})
{
    forEachPlayerNameInFile(path, start, end, [&](std::string_view name) { acceptPlayer(players, excluded, name); });
}

} // namespace

TEST(TPlayers, AnswersAsALinearScanOfItsEntriesWould)
{
    // Random work on a small alphabet, so that names repeat, differ by one
    // byte or by length, and the index grows and is dropped several times.
    std::mt19937 random(20131007);
    const char alphabet[] = {'a', 'A', ' ', '\0'};
    // Up to six characters out of four make only 5461 different names, so repeats are frequent,
    // and the NUL catches code that stops at the end of a C string.
    const auto randomName = [&] {
        std::string name(random() % 7, ' ');
        for (char& c : name)
            c = alphabet[random() % 4];
        return name;
    };
    TPlayers players;
    // The plain vector is the reference: each step does the same to both, and scanning the vector
    // gives the answer the list must give.
    Names model;
    const auto scan = [&](const std::string& name) {
        return std::find(model.begin(), model.end(), name) != model.end();
    };
    for (int step = 0; step < 40000; ++step) {
        const std::string name = randomName();
        // Of a hundred steps about one empties the list, three append without a check, three only
        // look up, and the other 93 add a name if it is new.
        switch (random() % 100) {
        case 0:
            players.clear();
            model.clear();
            break;
        case 1:
        case 2:
            players.append(name); // duplicates allowed here
            model.push_back(name);
            break;
        case 3:
            if (!model.empty()) {
                // An entry appended from the list's own storage.
                const std::size_t i = random() % model.size();
                players.append(players[i]);
                model.push_back(model[i]);
            }
            break;
        case 4:
        case 5:
        case 6: ASSERT_EQ(players.contains(name), scan(name)) << step; break;
        default: {
            const bool fresh = !scan(name);
            ASSERT_EQ(players.appendUnique(name), fresh) << step;
            if (fresh)
                model.push_back(name);
        }
        }
        ASSERT_EQ(players.size(), model.size());
        ASSERT_EQ(players.empty(), model.empty());
    }
    EXPECT_EQ(entriesOf(players), model);
    for (const auto& name : model)
        EXPECT_TRUE(players.contains(name));
}

TEST(TPlayers, KeepsEveryEntryWholeAsItGrowsFarBeyondItsFirstSize)
{
    // A quarter of a million names, some of them 100 KB long, so that the
    // byte arena and the index each grow many times and move to huge pages.
    TPlayers players;
    Names model;
    for (int i = 0; i < 250000; ++i) {
        std::string name = "user_" + std::to_string(i);
        // Fifty of the names get 100000 further bytes, about 5 MB in all; the number in front
        // keeps them different.
        if (i % 5000 == 0)
            name.append(100000, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(players.appendUnique(name));
        model.push_back(std::move(name));
    }
    ASSERT_EQ(players.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(players[i], model[i]) << i;
        ASSERT_TRUE(players.contains(model[i])) << i;
        ASSERT_FALSE(players.appendUnique(model[i])) << i;
    }
    // The number just past the last one added, and a name that is present but for one blank more.
    EXPECT_FALSE(players.contains("user_250000"));
    EXPECT_FALSE(players.contains("user_1 "));
    players.clear();
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(players.contains("user_1"));
    // Clearing has to reach the lookup as well, or the name would still count as a repeat.
    EXPECT_TRUE(players.appendUnique("user_1"));
    EXPECT_EQ(players[0], "user_1");
}

TEST(TPlayers, AppendsItsOwnEntriesWhileItsStorageGrows)
{
    // Each append copies the last entry back in; the arena has to grow (and
    // may move) during many of them, and the copy must come out whole.
    TPlayers players;
    const std::string first(3000, 'x');
    players.append(first);
    for (int i = 0; i < 2000; ++i)
        players.append(players[players.size() - 1]);
    ASSERT_EQ(players.size(), 2001u);
    for (std::size_t i = 0; i < players.size(); ++i)
        ASSERT_EQ(players[i], first) << i;
    EXPECT_TRUE(players.contains(first));
    EXPECT_FALSE(players.appendUnique(players[7]));
}

TEST(TPlayers, MovesLeaveTheSourceEmptyAndUsable)
{
    TPlayers source;
    for (const char* name : {"a", "b", ""})
        source.append(name);
    TPlayers target(std::move(source));
    EXPECT_EQ(entriesOf(target), (Names{"a", "b", ""}));
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move): moved-from lists are empty
    EXPECT_FALSE(source.contains("a"));
    EXPECT_TRUE(source.appendUnique("a"));
    // The target still holds three entries here; the assignment must replace them, not add to
    // them.
    target = std::move(source);
    EXPECT_EQ(entriesOf(target), (Names{"a"}));
}

TEST(PageBlock, GrowingKeepsTheContentsAndZeroesTheRest)
{
    // Small sizes, the step onto huge-page size and far beyond it.
    PageBlock block;
    std::size_t filled = 0;
    // Each round checks the bytes written in earlier rounds, then that the others are zero, and
    // only then fills up to `size`. Bytes between `size` and the capacity are left alone, so they
    // must still be zero in the next round.
    for (const std::size_t size : {std::size_t{1}, std::size_t{5000}, std::size_t{3} << 20, std::size_t{40} << 20}) {
        block.grow(size);
        ASSERT_GE(block.capacity(), size);
        // The pattern repeats every 251 bytes, which does not divide 4096, so contents shifted by
        // a page of that size would show: the place in the pattern moves by 80.
        for (std::size_t i = 0; i < filled; ++i)
            ASSERT_EQ(block.data()[i], static_cast<char>(i * 7 % 251)) << size << " at " << i;
        // Looks at every 997th byte, which keeps the check of 40 MiB short.
        for (std::size_t i = filled; i < block.capacity(); i += 997)
            ASSERT_EQ(block.data()[i], 0) << size << " at " << i;
        for (std::size_t i = filled; i < size; ++i)
            block.data()[i] = static_cast<char>(i * 7 % 251);
        filled = size;
    }
    block.release();
    EXPECT_EQ(block.capacity(), 0u);
    EXPECT_EQ(block.data(), nullptr);
}

TEST(AcceptPlayer, RejectsExclusionsAndRepeatsByExactBytes)
{
    struct Case {
        const char* what;
        Names excluded;
        Names offered;
        Names accepted;
    };
    // The names a, ab and abc begin alike, so a comparison by the shorter length would lose some
    // of them.
    const Case cases[] = {
        {"repeats keep the first place", {}, {"b", "a", "b", "c", "a"}, {"b", "a", "c"}},
        {"case and blanks make other names", {"Bob"}, {"Bob", "bob", " Bob", "Bob ", "BOB", "Bob"},
            {"bob", " Bob", "Bob ", "BOB"}},
        {"the empty name enters once", {}, {"", "a", ""}, {"", "a"}},
        {"runs of one name, taken or excluded", {"x"}, {"a", "a", "a", "x", "x", "ab", "a", "abc", "ab", "ab"},
            {"a", "ab", "abc"}},
        {"an empty exclusion drops the empty name", {"x", ""}, {"", "a", "x"}, {"a"}},
        {"repeated exclusions", {"a", "a"}, {"a", "b"}, {"b"}},
        {"bytes beyond ASCII", {"Zo\xc3\xab"}, {"Zo\xc3\xab", "Zoe\xcc\x88", "\xff", "\xff"}, {"Zoe\xcc\x88", "\xff"}},
        {"NUL is a byte like any other", {"a"}, {"a\0"s, "a", "\0a"s}, {"a\0"s, "\0a"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPlayers excluded = listOf(c.excluded);
        TPlayers players;
        Names accepted;
        for (const auto& name : c.offered) {
            if (acceptPlayer(players, excluded, name))
                accepted.push_back(name);
        }
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(entriesOf(players), c.accepted);
        EXPECT_EQ(entriesOf(excluded), c.excluded);
    }
}

TEST(CompetitorFile, SplitsLinesAtEveryKindOfLineEnd)
{
    struct Case {
        const char* what;
        std::string bytes;
        Names names;
    };
    // With the bytes 0 to 255 in a row, LF at 10, CR at 13 and the end mark at 26 cut out three
    // names: bytes 0 to 9, 11 and 12, and 14 to 25. Nothing after 26 gives a name.
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    // Three blank lines give one empty name because load drops repeats. Strings with \x1a are
    // written in two parts, as a following a or c would be taken for another hex digit.
    const Case cases[] = {
        {"LF", "a\nb\nc\n", {"a", "b", "c"}},
        {"CR LF", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"CR", "a\rb\rc\r", {"a", "b", "c"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"byte 26 in the middle",
            "a\nb\x1a"
            "c\nd\n",
            {"a", "b"}},
        {"byte 26 first",
            "\x1a"
            "a\n",
            {}},
        {"empty file", "", {}},
        {"blank lines", "\n\n\n", {""}},
        {"BOM stays in the first name",
            "\xef\xbb\xbf"
            "a\r\nb",
            {"\xef\xbb\xbf"
             "a",
                "b"}},
        {"every byte value", everyByte,
            {std::string(everyByte, 0, 10), std::string(everyByte, 11, 2), std::string(everyByte, 14, 12)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.file("c.txt"), c.bytes);
        TPlayers players;
        load(dir.file("c.txt"), "", "", players);
        EXPECT_EQ(entriesOf(players), c.names);
    }
}

TEST(CompetitorFile, LoadsALineLongerThanAnyReadBlock)
{
    TempDir dir;
    // The name is 5 MiB long, with a NUL every 4096 bytes and END as its last bytes, so a piece
    // lost, doubled or cut at a NUL changes it. The lines a and b lack the markers and give no
    // name.
    std::string huge(5 << 20, 'x');
    for (std::size_t i = 0; i < huge.size(); i += 4096)
        huge[i] = '\0';
    huge.replace(huge.size() - 3, 3, "END");
    writeBytes(dir.file("big.txt"), "a\n[" + huge + "]\r\nb\n");
    TPlayers players;
    load(dir.file("big.txt"), "[", "]", players);
    ASSERT_EQ(players.size(), 1u);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the huge strings on a failure.
    EXPECT_TRUE(players[0] == huge);
}

TEST(CompetitorFile, SavedRegisterLoadsBackUnchanged)
{
    // No name may contain "]", "|" or a line end, since reading ends a name at the first end
    // marker or at the end of its line. "[x" may stand: saved as "[[x]", it is cut after the first
    // "[" and before "]" and comes back whole.
    const Names names = {"player1", "", " Zo\xc3\xab ", "\xff\xfe not UTF-8 \xc3", "a\0b"s, "[x"};
    struct Case {
        const char* start;
        const char* end;
    };
    const Case cases[] = {{">by *", ""}, {"[", "]"}, {"", ""}, {"", "|"}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end);
        const TPlayers saved = listOf(names);
        writePlayersFile(dir.file("saved.txt"), c.start, c.end, saved);
        std::string expected;
        for (const auto& name : names)
            expected += c.start + name + c.end + "\r\n";
        EXPECT_EQ(readBytes(dir.file("saved.txt")), expected);
        TPlayers loaded;
        load(dir.file("saved.txt"), c.start, c.end, loaded);
        EXPECT_EQ(entriesOf(loaded), names);
        EXPECT_EQ(entriesOf(saved), names);
    }
}

TEST(CompetitorFile, SavingAnEmptyRegisterLeavesZeroBytes)
{
    TempDir dir;
    // The earlier content shows whether saving empties the file or merely leaves it alone.
    writeBytes(dir.file("old.txt"), "earlier content\r\n");
    writePlayersFile(dir.file("old.txt"), ">by *", "", TPlayers{});
    EXPECT_EQ(readBytes(dir.file("old.txt")), "");
}

TEST(CompetitorFile, NumbersTheShownListFromOne)
{
    EXPECT_EQ(numberedPlayerList(TPlayers{}), "");
    // An empty name still takes a number, and its line ends with the blank. No line break follows
    // the last line.
    const TPlayers players = listOf({"a", "", "b c", "d", "e", "f", "g", "h", "i", "j", "\xff"});
    EXPECT_EQ(numberedPlayerList(players), "1 a\n2 \n3 b c\n4 d\n5 e\n6 f\n7 g\n8 h\n9 i\n10 j\n11 \xff");
}

TEST(CompetitorFile, ShowsOverlongNamesCutAtACharacter)
{
    const std::string longest(kLongestShownName, 'x');
    const std::string ellipsis = "\xe2\x80\xa6";
    // The limit counts bytes: é takes two and would begin at the last one allowed, so the cut
    // falls before it and one byte less is shown.
    const std::string straddling = std::string(kLongestShownName - 1, 'x') + "\xc3\xa9yy"; // é across the limit
    const TPlayers players = listOf({longest, longest + "y", straddling, std::string(5 << 20, '\0')});
    EXPECT_EQ(numberedPlayerList(players),
        "1 " + longest + "\n2 " + longest + ellipsis + "\n3 " + straddling.substr(0, kLongestShownName - 1) + ellipsis
            + "\n4 " + std::string(kLongestShownName, '\0') + ellipsis);
    // The cut is for show; the register keeps the name whole.
    EXPECT_EQ(players[1].size(), kLongestShownName + 1);
}

TEST(ShownList, ShowsControlsAndInvisibleCharactersAsCodes)
{
    // The characters that could reorder a name's neighbours, split a line or
    // hide inside a name, with the edges of each range.
    const char32_t coded[] = {0x0000, 0x0008, 0x0009, 0x000A, 0x000D, 0x001F, 0x007F, 0x0085, 0x009F, 0x00AD, 0x034F, 0x061C,
        0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202E, 0x2060, 0x2064, 0x2066, 0x2069,
        0x206F, 0xFDD0, 0xFDD1, 0xFDEF, 0xFEFF, 0xFFF9, 0xFFFB, 0xFFFE, 0xFFFF, 0x1FFFE, 0x10FFFF};
    // The failure message gives the code point, as many of these characters could not be seen in
    // it.
    for (const char32_t c : coded)
        EXPECT_TRUE(shownAsCode(c)) << characterCode(c);
    // Ordinary text and the neighbours of those ranges are shown as
    // themselves.
    const char32_t plain[] = {U' ', U'a', U'~', 0x00A0, 0x00AC, 0x00AE, 0x00E9, 0x05D0, 0x0627, 0x200A, 0x2010,
        0x2027, 0x202F, 0x205F, 0x2070, 0xFDCF, 0xFDF0, 0xFEFE, 0xFF00, 0xFFFD, 0x1F600, 0x10FFFD};
    for (const char32_t c : plain)
        EXPECT_FALSE(shownAsCode(c)) << characterCode(c);
}

// Hexadecimal in capitals, filled with zeros to four digits and longer where the value needs it: 7
// gives U+0007, 0x1FFFE gives U+1FFFE.
TEST(ShownList, NamesACharacterByItsCodePoint)
{
    EXPECT_EQ(characterCode(0x202E), "U+202E");
    EXPECT_EQ(characterCode(0x0007), "U+0007");
    EXPECT_EQ(characterCode(0xFEFF), "U+FEFF");
    EXPECT_EQ(characterCode(0x1FFFE), "U+1FFFE");
    EXPECT_EQ(characterCode(0x10FFFF), "U+10FFFF");
}

TEST(ShownList, WinnerLinesKeepTheirBytesAndShowLongOnesCut)
{
    LineList lines;
    const std::string separator = "a\xe2\x80\xa9z"; // U+2029 inside
    const std::string noncharacter = "\xef\xb7\x90x\xef\xb7\x91"; // U+FDD0, U+FDD1
    const std::string invalid = "\xff\xfe";
    const std::string long_(kLongestShownName + 5, 'w');
    for (const std::string& line : {separator, noncharacter, invalid, long_, std::string()})
        lines.append(line);
    ASSERT_EQ(lines.lineCount(), 5u);
    EXPECT_EQ(lines[0], separator);
    EXPECT_EQ(lines[1], noncharacter);
    EXPECT_EQ(lines[2], invalid);
    EXPECT_EQ(lines[3], long_);
    EXPECT_EQ(lines[4], "");
    std::string shown;
    lines.appendShownLine(shown, 3);
    EXPECT_EQ(shown, std::string(kLongestShownName, 'w') + "\xe2\x80\xa6");
    // appendShownLine adds to the string it is given, so the string has to be emptied between
    // lines.
    shown.clear();
    lines.appendShownLine(shown, 0);
    EXPECT_EQ(shown, separator);
    lines.clear();
    EXPECT_EQ(lines.lineCount(), 0u);
}

TEST(ShownList, NumberedPlayersShowsTheRegisterAsFarAsItsCount)
{
    TPlayers players = listOf({"a", "b"});
    NumberedPlayers shown(players);
    EXPECT_EQ(shown.lineCount(), 0u);
    shown.setCount(2);
    // The view reads the register itself but stops at the count it was given, so a name added
    // afterwards is not shown yet.
    players.append("c");
    EXPECT_EQ(shown.lineCount(), 2u);
    std::string text;
    shown.appendShownLine(text, 1);
    EXPECT_EQ(text, "2 b");
}

TEST(ShownList, SizeBoundsHoldTheShownLines)
{
    const TPlayers players = listOf({"", "abc", std::string(kLongestShownName + 7, 'x'), "\xff\xfe"});
    NumberedPlayers numbered(players);
    numbered.setCount(players.size());
    LineList lines;
    for (std::size_t i = 0; i < players.size(); ++i)
        lines.append(players[i]);
    // Both views are tested through their common base. A bound may be too large but not too small,
    // and for the numbered view it has to include the number: the empty name is shown as "1 ", two
    // bytes.
    for (const LineSource* source :
        {static_cast<const LineSource*>(&numbered), static_cast<const LineSource*>(&lines)}) {
        for (std::size_t i = 0; i < source->lineCount(); ++i) {
            std::string shown;
            source->appendShownLine(shown, i);
            EXPECT_GE(source->shownSizeBound(i), shown.size()) << i;
        }
    }
}

TEST(CompetitorRegister, NamesReadApartAndAddedGiveTheSameRegister)
{
    // The window reads a file apart from the register it shows and adds its
    // names once the file has ended: the same names as taking them in one
    // by one, in the same order, for a register empty or not.
    struct Case {
        Names before;
        Names read;
        Names excluded;
    };
    const Case cases[] = {
        {{}, {"Ann", "Bob", "Ann", "Cid"}, {}},
        {{}, {"Ann", "Ann", "Bob"}, {"Bob"}},
        {{"Ann", "Bob"}, {"Bob", "Bob", "Cid", "Ann", "Dee", "Cid"}, {}},
        {{"Ann"}, {"Ann", "Eve", "Bob", "Eve", "ann", "Ann "}, {"Eve"}},
        {{"Ann"}, {}, {}},
    };
    for (const Case& c : cases) {
        const TPlayers excluded = listOf(c.excluded);
        TPlayers inPlace = listOf(c.before);
        TPlayers shown = listOf(c.before);
        TPlayers added;
        for (const std::string& name : c.read) {
            acceptPlayer(inPlace, excluded, name);
            // This form checks a name against the shown register, the exclusions and the names
            // collected so far, without changing the register. With Ann and Bob there before,
            // reading Bob, Bob, Cid, Ann, Dee, Cid collects Cid and Dee.
            acceptPlayer(added, shown, excluded, name);
        }
        EXPECT_EQ(entriesOf(shown), c.before); // untouched until the end
        addAllPlayers(shown, std::move(added));
        EXPECT_EQ(entriesOf(shown), entriesOf(inPlace));
        // Lookups are compared as well as order, so a name that was added but cannot be found
        // again would be noticed.
        for (const std::string& name : c.read)
            EXPECT_EQ(shown.contains(name), inPlace.contains(name)) << name;
    }
}
