#include "competitors/lookalike.h"
#include "competitors/players.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace tombolix;
using namespace std::string_literals;

namespace {

using Groups = std::vector<std::vector<std::size_t>>;

Groups groupsOf(const std::vector<std::string>& names)
{
    TPlayers players;
    for (const auto& name : names)
        players.append(name);
    Groups groups;
    for (const auto& group : lookAlikeGroups(players))
        groups.push_back(group.members);
    return groups;
}

// ICU's own skeleton of the whole text in one call, to hold the shortcuts
// against.
std::string icuSkeleton(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* checker = uspoof_open(&status);
    const auto length = static_cast<std::int32_t>(text.size());
    const std::int32_t needed = uspoof_getSkeletonUTF8(checker, 0, text.data(), length, nullptr, 0, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        status = U_ZERO_ERROR;
    std::string skeleton(static_cast<std::size_t>(needed), '\0');
    uspoof_getSkeletonUTF8(checker, 0, text.data(), length, skeleton.data(), needed, &status);
    uspoof_close(checker);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return skeleton;
}

// Whether `ours` is ICU's skeleton of `text`; where they part otherwise,
// without printing names of megabytes.
testing::AssertionResult isIcuSkeleton(const std::optional<std::string>& ours, const std::string& text)
{
    if (!ours)
        return testing::AssertionFailure() << "no skeleton";
    const std::string theirs = icuSkeleton(text);
    if (*ours == theirs)
        return testing::AssertionSuccess();
    const std::size_t shorter = std::min(ours->size(), theirs.size());
    std::size_t at = 0;
    while (at < shorter && (*ours)[at] == theirs[at])
        ++at;
    return testing::AssertionFailure() << "skeletons of " << ours->size() << " and " << theirs.size()
                                       << " bytes part at byte " << at << ": \"" << ours->substr(at, 16)
                                       << "\" against ICU's \"" << theirs.substr(at, 16) << '"';
}

} // namespace

TEST(LookAlike, GroupsTheSpellingsOfOneNameInTheOrderOfTheirFirstMembers)
{
    const std::vector<std::string> names = {
        "Bob", // 0
        "Zo\u00E9", // 1: é as one code point
        "rn", // 2
        "Zoe\u0301", // 3: e and a combining acute accent
        "Zoe", // 4: no accent, another name
        "Z\u043E\u00E9", // 5: a Cyrillic о
        "m", // 6: looks like "rn"
        "Zo\u00E9 ", // 7: a blank after it
        "\u00A0\tZo\u00E9\u3000", // 8: blanks of other kinds at both edges
        "Zo \u00E9", // 9: a blank inside is kept
    };
    EXPECT_EQ(groupsOf(names), (Groups{{1, 3, 5, 7, 8}, {2, 6}}));
    EXPECT_EQ(groupsOf({"Bob", "Zoe", "Zo \u00E9", "Alice"}), Groups{});
    EXPECT_EQ(groupsOf({}), Groups{});
}

TEST(LookAlike, NamesThatAreNotUtf8JoinNoGroup)
{
    const std::vector<std::string> names = {
        "Zo\xC3", // a character cut short
        "Zo\xC3 ", // the same with a blank after it
        "Zo\xE9", // Latin-1
        "Zo\xC3\xA9", // the one valid spelling
        "Zo\xC3\xA9\xFF", // a byte that is never UTF-8
        "Zo\xE0\x81\xA9", // é again, in an overlong form
        "Zo\xED\xA0\x80", // a surrogate
        "Zoe\xCC\x81", // looks like the valid one
    };
    EXPECT_EQ(groupsOf(names), (Groups{{3, 7}}));
    for (const std::size_t i : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(lookAlikeSkeleton(names[i]), std::nullopt) << i;
}

TEST(LookAlike, EmptyAndBlankNamesLookAlike)
{
    // U+200B, a zero-width space, is no White_Space character: ICU keeps it
    // in the skeleton, so it is a name of its own.
    const std::vector<std::string> names = {"", "Ann", " ", "\t\t", "\u00A0", "\u200B", " \u3000\u2028 ", "\u0085"};
    EXPECT_EQ(groupsOf(names), (Groups{{0, 2, 3, 4, 6, 7}}));
    EXPECT_EQ(lookAlikeSkeleton("\u2000\u205F"), "");
}

TEST(LookAlike, SkeletonsOfAsciiNamesAreIcusOwn)
{
    // ICU maps some ASCII characters to other ASCII ("0" to "O", "m" to
    // "rn") and "%" even outside ASCII. Every pair of ASCII characters, with
    // a letter on each side so that no blank is dropped, and longer names.
    std::vector<std::string> texts = {"rn", "m", "l", "I", "1", "|", "0", "O", "user_123456", "%%", "a\"`b"};
    for (int first = 0; first < 128; ++first)
        for (int second = 0; second < 128; ++second)
            texts.push_back("x"s + static_cast<char>(first) + static_cast<char>(second) + "x");
    std::string printable;
    for (char c = ' '; c <= '~'; ++c)
        printable += c;
    texts.push_back("[" + printable + "]");
    for (const auto& text : texts)
        ASSERT_TRUE(isIcuSkeleton(lookAlikeSkeleton(text), text)) << text;
    EXPECT_EQ(lookAlikeSkeleton("rn"), lookAlikeSkeleton("m"));
    EXPECT_EQ(lookAlikeSkeleton("l"), lookAlikeSkeleton("I"));
    EXPECT_EQ(lookAlikeSkeleton("l"), lookAlikeSkeleton("1"));
    EXPECT_EQ(lookAlikeSkeleton("0"), lookAlikeSkeleton("O"));
}

TEST(LookAlike, LongNamesGoToIcuInPiecesWithTheSameSkeleton)
{
    // Pieces of a mebibyte are cut before a character that starts afresh;
    // marks that would join the character before them, or be reordered
    // with it, are never cut off.
    const std::string mixed = "Zoe\u0301 \u0418\u0432\u0430\u043D\u0327a\u0323\u0301\u1F82%\uFDFA\U0001F600\uAC00_";
    std::string longMixed;
    while (longMixed.size() < (std::size_t(5) << 19))
        longMixed += mixed;
    // Cut at the mebibyte, the marks here would not be reordered.
    const std::string longCyrillic = "\u0418" + std::string((1 << 20) - 4, 'x') + "\u0301\u0323\u0418\u0432";
    for (const auto& text : {longMixed, longCyrillic})
        EXPECT_TRUE(isIcuSkeleton(lookAlikeSkeleton(text), text)) << text.substr(0, 40);
}

TEST(LookAlike, EveryCharacterIsCutOnlyWhereIcuAllows)
{
    // Every character after a mark of the highest class, cut into the
    // smallest pieces: a character cut off that should not be, or any
    // that ICU maps to a mark, would not be put before that mark.
    std::string text;
    for (std::uint32_t code = 0; code < 0x110000; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        text += "a\u0345";
        const icu::UnicodeString character(static_cast<UChar32>(code));
        character.toUTF8String(text);
    }
    EXPECT_TRUE(isIcuSkeleton(lookAlikeSkeleton(text, 1), text));
}

TEST(LookAlike, NamesWithTooManyMarksInARowJoinNoGroup)
{
    // Marks of two classes, which ICU puts in order, and Devanagari
    // candrabindu, a letter of its own that ICU maps to a mark.
    std::string marks = "x";
    for (int i = 0; i < 64; ++i)
        marks += i % 2 ? "\u0301" : "\u0323";
    EXPECT_TRUE(isIcuSkeleton(lookAlikeSkeleton(marks + "y"), marks + "y"));
    EXPECT_EQ(lookAlikeSkeleton(marks + "\u0301y"), std::nullopt);
    std::string candrabindus = "x";
    for (int i = 0; i < 65; ++i)
        candrabindus += "\u0901";
    EXPECT_EQ(lookAlikeSkeleton(candrabindus), std::nullopt);
    const std::string fewer = candrabindus.substr(0, candrabindus.size() - 3);
    EXPECT_TRUE(isIcuSkeleton(lookAlikeSkeleton(fewer), fewer));
    EXPECT_EQ(groupsOf({marks + "\u0301", marks + "\u0301 ", marks, marks + " "}), (Groups{{2, 3}}));
}

TEST(LookAlike, NameDifferenceGivesTheCharactersBetweenTheCommonEdges)
{
    struct Case {
        std::string name, other, mine, theirs;
    };
    const std::vector<Case> cases = {
        {"Zoe\u0301", "Zo\u00E9", "U+0065 U+0301", "U+00E9"},
        {"Zo\u00E9 ", "Zo\u00E9", "U+0020", ""},
        {"Z\u043E\u00E9", "Zo\u00E9", "U+043E", "U+006F"},
        {"\u00A0Zo\u00E9", "Zo\u00E9", "U+00A0", ""},
        {"Zo\u00E9", "Zo\u00E9", "", ""},
        {"aa", "a", "U+0061", ""},
        {"x\U0001F600y", "xy", "U+1F600", ""},
        // Bytes that are not UTF-8, one by one.
        {"Zo\xC3", "Zo\xC3\xA9", "0xC3", "U+00E9"},
        {"Zo\xFF\xFE", "Zo", "0xFF 0xFE", ""},
        // The shared bytes go back to where characters begin in both names:
        // the beginning "\xC3" is é in one and a stray byte in the other...
        {"\xC3\xA9", "\xC3x", "U+00E9", "0xC3 U+0078"},
        // ... and so is the end "\xA9".
        {"\xC3\xA9", "a\xA9", "U+00E9", "U+0061 0xA9"},
        // A shared character in the middle counts once only.
        {"\u00E9\u00E9", "\u00E9", "U+00E9", ""},
        {"\u0410\u0411\u0412", "\u0410\u0412\u0412", "U+0411", "U+0412"},
    };
    for (const auto& c : cases) {
        const NameDifference difference = nameDifference(c.name, c.other);
        EXPECT_EQ(difference.mine, c.mine) << c.name << " / " << c.other;
        EXPECT_EQ(difference.theirs, c.theirs) << c.name << " / " << c.other;
    }
}
